// The declared domains against play, both ways: every state a game leaves
// between two events is one its build restores (a domain too narrow refuses the
// game's own states), and every state drawn within the domains stays within
// them for a second of play with random keys (a domain that is not closed under
// the game's rules lets a restore start what the next snapshot refuses). Both
// run in the sanitizer build too, where a rule whose arithmetic is undefined
// for a value the domains allow stops the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "device/bytes.h"
#include "device/device.h"
#include "device/snapshot_layout.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "host/state_map.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace at = device::snapshot_layout;

constexpr uint16_t Digits[] = {'1', '2', '3', '4', '6', '7', '8', '9'};
constexpr uint16_t MenuKeys[] = {KeyCursorUp, KeyCursorDown, KeyBack, KeySelect, '2', '8', '5'};
constexpr uint16_t AnyKey[] = {'1', '2', '3',         '4',           '5',     '6',      '7',
                               '8', '9', KeyCursorUp, KeyCursorDown, KeyBack, KeySelect};

std::string hex(const uint8_t* p, std::size_t n) {
    std::ostringstream out;
    for (std::size_t i = 0; i < n; ++i) out << "0123456789abcdef"[p[i] >> 4] << "0123456789abcdef"[p[i] & 15];
    return out.str();
}

// A player of every screen: in a game it steers at random, mostly firing, and
// now and then gives up; on the other screens it finds its way back to a game
// at its own pace (a slow one lets the scrolling screens run out), with a
// random key among the menu keys now and then.
class Bot {
public:
    explicit Bot(uint32_t seed) : random_(seed), menuRate_(2 + below(150)) {}

    void play(device::Device& dev) {
        if (screenState == Game) {
            if (below(6) == 0) {
                if (direction_) dev.key(KeyEventRelease, direction_);
                direction_ = below(5) == 0 ? 0 : Digits[below(std::size(Digits))];
                if (direction_) dev.key(KeyEventPress, direction_);
            }
            if (below(20) == 0) dev.key(dev.keyHeld('5') ? KeyEventRelease : KeyEventPress, '5');
            if (below(500) == 0) dev.key(KeyEventPress, KeyBack);
            return;
        }
        if (below(menuRate_) != 0) return;
        if (below(6) == 0) {
            const uint16_t code = MenuKeys[below(std::size(MenuKeys))];
            dev.key(KeyEventPress, code);
            dev.key(KeyEventRelease, code);
            return;
        }
        const uint16_t way = screenState == MainMenu  ? (MenuCursor == 0 ? KeySelect : KeyCursorUp)
                             : screenState == Options ? KeyBack
                                                      : KeySelect;
        dev.key(KeyEventPress, way);
    }

private:
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    std::mt19937 random_;
    uint32_t menuRate_;
    uint16_t direction_ = 0;
};

// Empty when the device restores its own snapshot, else why not.
std::string refusal(device::Device& dev) { return dev.restoreSnapshot(dev.snapshot()); }

TEST(StateClosure, EveryStateABotGameLeavesIsRestored) {
    // Every ship speed and every UFO count a settings file can hold, each once,
    // paired by a permutation; and one first start, through the intro.
    constexpr int Ticks = 1200;
    for (int i = 0; i <= 256; ++i) {
        const bool firstStart = i == 256;
        const uint8_t speed = uint8_t(i), count = uint8_t(i * 167 + 5);
        SCOPED_TRACE(firstStart ? std::string("no settings file")
                                : "ship speed " + std::to_string(speed) + ", UFO count " + std::to_string(count));
        test::Workspace ws;
        if (!firstStart) {
            device::SettingsRecordImage record{};
            record[12] = count;
            record[13] = speed;
            ASSERT_TRUE(device::writeSettingsRecord(ws.settings(), record).empty());
        }
        device::Device dev(ws.options(uint32_t(i)));
        dev.boot();
        Bot bot(uint32_t(i) * 7919u);
        for (int t = 1; t <= Ticks; ++t) {
            bot.play(dev);
            dev.tick();
            const std::string problem = refusal(dev);
            if (!problem.empty()) {
                ADD_FAILURE() << "tick " << t << " on screen " << int(screenState) << ": " << problem;
                break;
            }
        }
        dev.teardown();
    }
}

// A random state within the declared domains, made from a real one: every
// field of the state map, element by element, is changed a byte at a time,
// each byte to a value its field's domain takes with the rest as it stands,
// often one at an edge of the values it takes; the device's own part within
// its rules.
class Drawer {
public:
    explicit Drawer(uint32_t seed) : random_(seed) {}

    void draw(Bytes& s, uint32_t period) {
        drawDevice(s, period);
        std::size_t place = at::ProgramAt;
        for (uint32_t i = 0; i < ProgramStateCount; ++i) {
            const HostStateField& f = ProgramState[i];
            if (f.kind == HostStateAddress) continue;
            uint8_t* field = s.data() + place;
            place += f.bytes;
            if (below(3) == 0) continue;  // as it was
            const uint32_t changes = f.bytes <= 16 ? 1 + below(f.bytes + 2) : 1 + below(f.bytes > 256 ? 40 : 8);
            for (uint32_t k = 0; k < changes; ++k) changeByte(f, field, below(f.bytes));
        }
    }

private:
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
    uint64_t any64() { return uint64_t(random_()) << 32 | random_(); }

    // The byte at offset to a value the field's domain takes.
    void changeByte(const HostStateField& f, uint8_t* field, uint32_t offset) {
        uint8_t& byte = field[offset];
        const uint8_t was = byte;
        if (f.bytes > 256) {
            // A buffer of bytes (the back buffer): the values its first byte
            // takes, found once, are those every byte takes.
            std::vector<uint8_t>& taken = bufferValues_[f.name];
            if (taken.empty()) {
                const uint8_t first = field[0];
                for (int v = 0; v < 256; ++v) {
                    field[0] = uint8_t(v);
                    if (f.reachable(field)) taken.push_back(uint8_t(v));
                }
                field[0] = first;
            }
            if (!taken.empty()) byte = taken[below(uint32_t(taken.size()))];
            return;
        }
        std::vector<uint8_t> taken, edges;
        bool ok[256];
        for (int v = 0; v < 256; ++v) {
            byte = uint8_t(v);
            ok[v] = f.reachable(field);
            if (ok[v]) taken.push_back(uint8_t(v));
        }
        for (int v = 0; v < 256; ++v)
            if (ok[v] && (!ok[(v + 255) % 256] || !ok[(v + 1) % 256] || v == 0 || v == 0x7F || v == 0x80 || v == 0xFF))
                edges.push_back(uint8_t(v));
        byte = was;
        if (taken.empty()) return;
        const std::vector<uint8_t>& from = !edges.empty() && below(2) ? edges : taken;
        byte = from[below(uint32_t(from.size()))];
    }

    // Between events the timer is armed at the system's period and due within
    // one period; the clock anywhere a snapshot may hold, often just below where
    // it wraps.
    void drawDevice(Bytes& s, uint32_t period) {
        uint64_t now;
        switch (below(4)) {
        case 0: now = below(1u << 20); break;
        case 1: now = device::MaximumClock - 1 - below(4000); break;
        default: now = any64() % device::MaximumClock; break;
        }
        device::putLittle(s.data() + at::NowAt, now);
        device::putLittle(s.data() + at::DueAt, now + 1 + below(period));
        device::putLittle(s.data() + at::TickValueAt, uint32_t(random_()));
        device::putLittle(s.data() + at::PaintsAt, below(2) ? any64() : uint64_t(below(1000)));
        for (int k = 0; k < 16; ++k) s[at::HeldAt + k] = below(4) ? 0 : uint8_t(random_());
        for (int k = 0; k < 200; ++k) s[at::DisplayAt + below(DisplayBytes)] = uint8_t(below(4));
    }

    std::mt19937 random_;
    std::map<std::string, std::vector<uint8_t>> bufferValues_;
};

// Where the state map's field lies in a snapshot.
std::size_t placeOf(const char* name) {
    std::size_t place = at::ProgramAt;
    for (uint32_t i = 0; i < ProgramStateCount; ++i) {
        const HostStateField& f = ProgramState[i];
        if (f.kind == HostStateAddress) continue;
        if (std::strcmp(f.name, name) == 0) return place;
        place += f.bytes;
    }
    return 0;
}

// The named field of a refusal ("... cannot reach (Player)"), in both states.
std::string whatChanged(const std::string& problem, const Bytes& from, const Bytes& to) {
    const auto open = problem.rfind('('), close = problem.rfind(')');
    if (open == std::string::npos || close < open) return {};
    const std::string name = problem.substr(open + 1, close - open - 1);
    for (uint32_t i = 0; i < ProgramStateCount; ++i)
        if (name == ProgramState[i].name) {
            const std::size_t place = placeOf(ProgramState[i].name),
                              n = std::min<std::size_t>(ProgramState[i].bytes, 256);
            return "\n  drawn:  " + hex(from.data() + place, n) + "\n  played: " + hex(to.data() + place, n);
        }
    if (name == "its clock")
        return "\n  drawn clock " + std::to_string(device::getLittle<uint64_t>(from.data() + at::NowAt));
    return {};
}

TEST(StateClosure, StatesWithinTheDomainsStayWithinThemThroughPlay) {
    constexpr int States = 1500, TicksAfter = 60;
    test::Workspace ws;
    device::Device dev(ws.options(3));
    dev.boot();
    // Real states to draw from: a bot's session, now and then.
    std::vector<Bytes> bases;
    {
        Bot bot(11);
        for (int t = 1; bases.size() < 40; ++t) {
            bot.play(dev);
            dev.tick();
            if (t % 53 == 0) bases.push_back(dev.snapshot());
        }
    }
    const uint32_t period = device::getLittle<uint32_t>(bases[0].data() + at::PeriodAt);
    Drawer drawer(5);
    std::mt19937 keys(9);
    int failures = 0;
    for (int n = 0; n < States && failures < 5; ++n) {
        Bytes drawn = bases[n % bases.size()];
        drawer.draw(drawn, period);
        device::sealSnapshot(drawn);
        ASSERT_EQ(dev.restoreSnapshot(drawn), "") << "state " << n << " is drawn within the domains";
        for (int t = 1; t <= TicksAfter; ++t) {
            if (keys() % 3 == 0)
                dev.key(keys() % 2 ? KeyEventPress : KeyEventRelease, AnyKey[keys() % std::size(AnyKey)]);
            dev.tick();
            const Bytes now = dev.snapshot();
            if (const std::string problem = dev.restoreSnapshot(now); !problem.empty()) {
                ADD_FAILURE() << "state " << n << ", tick " << t << ": " << problem << whatChanged(problem, drawn, now);
                ++failures;
                break;
            }
        }
    }
    dev.teardown();
}

}  // namespace
