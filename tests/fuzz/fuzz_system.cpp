// Arbitrary bytes as a settings file, followed by a stream of key events and
// ticks, run through the whole system on the device: boot, the stream, and
// teardown. After every paint each display and back-buffer pixel is 0 to 3 and
// the heap is as the boot left it; after teardown nothing of the system's is
// left on the heap and the settings file is a store holding what was saved.
//
// Input: byte 0 and 1, little-endian, the settings file's length L (cut to
// what is there); then L bytes of it; then the stream, one step a byte:
//   0x00-0x7F  advance (b & 0x3F) + 1 ticks, times 16 when b & 0x40
//   0x80-0xFF  a key event: kind from bits 0-1 (press 257, press 262, release
//              263, or the next byte as any kind), code from bits 2-6 (the
//              keypad's codes, or the next byte as any code)
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "device/device.h"
#include "frontend/frontend.h"
#include "fuzz_common.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/recordfile.h"
#include "store/settings.h"

using fuzz::Bytes;

namespace {

constexpr uint16_t Kinds[] = {KeyEventPress, KeyEventPressAlt, KeyEventRelease};
constexpr uint16_t Codes[] = {49, 50, 51, 52, 53, 54, 55, 56, 57, 3, 5, 11, 86};
// Enough for the intro and about scrolls to end and a game to go a while.
constexpr uint32_t MaxTicks = 6000;

struct Stream {
    const uint8_t* at;
    const uint8_t* end;
    bool more() const { return at < end; }
    uint8_t next() { return at < end ? *at++ : 0; }
};

// Run after every paint, so kept out of the coverage: eight pixels at a time.
__attribute__((no_sanitize("coverage"))) void checkPixels(const uint8_t* pixels, const char* what) {
    static_assert(DisplayBytes % 8 == 0);
    uint64_t high = 0;
    for (int k = 0; k < DisplayBytes; k += 8) {
        uint64_t word;
        std::memcpy(&word, pixels + k, 8);
        high |= word;
    }
    if ((high & 0xFCFCFCFCFCFCFCFCull) == 0) return;
    for (int k = 0; k < DisplayBytes; ++k)
        if (pixels[k] > 3) {
            std::fprintf(stderr, "%s pixel %d is %d\n", what, k, pixels[k]);
            std::abort();
        }
}

// The record 0 the system will rewrite in place lies wholly before the
// trailer: then the file must read back as the Settings it held.
bool sane(const Bytes& f) {
    const fuzz::Found r0 = fuzz::modelFind(f, 0);
    return r0.result != 0 || uint64_t(r0.offset) + 4 + r0.capacity <= f.size() - 8;
}

// What the store leaves: the record start-up read (its leading bytes over the
// defaults) with every score the run's game overs entered added, the best three
// where every entry counts (a table that no entry ranks in keeps its order),
// and the options as the run ends with them: with no states here only its
// player changes them.
SettingsRecord storedAfter(const SettingsRecord& loaded, const std::vector<int32_t>& entered,
                           const SettingsRecord& run) {
    SettingsRecord expected = loaded;
    expected.ufoCount = run.ufoCount;
    expected.shipSpeed = run.shipSpeed;
    std::vector<uint32_t> all(loaded.hiscores, loaded.hiscores + 3);
    std::sort(all.begin(), all.end(), std::greater<>());
    bool added = false;
    for (const int32_t score : entered) {
        added = added || uint32_t(score) > all[2];
        all.push_back(uint32_t(score));
        std::sort(all.begin(), all.end(), std::greater<>());
        all.resize(3);
    }
    if (added) std::copy(all.begin(), all.end(), expected.hiscores);
    return expected;
}

// Frames painted over the whole run, reported when the fuzzer stops.
uint64_t Frames = 0;

void reportFrames() { std::fprintf(stderr, "fuzz_system: %llu frames painted\n", (unsigned long long)Frames); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(reportFrames);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 16) return -1;
    Stream in{data, data + size};
    const std::size_t wanted = std::size_t(in.next()) | std::size_t(in.next()) << 8;
    const std::size_t length = std::min<std::size_t>(wanted, std::size_t(in.end - in.at));
    const auto path = fuzz::scratch() / "settings";
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (wanted > 0) fuzz::writeFile(path, in.at, length);  // 0: no settings file at all
    const Bytes before = fuzz::readFile(path);
    in.at += length;

    device::Options options;
    options.settingsPath = path;
    options.tickSeed = uint32_t(size);
    device::Device dev(options);
    dev.boot();
    const SettingsRecord loaded = Settings;
    const device::HeapStats booted = dev.heap();
    // Each game over's score, as the screen changes to it.
    std::vector<int32_t> entered;
    uint8_t shown = screenState;
    dev.onPaint([&](device::Display display) {
        if (screenState == GameOver && shown != GameOver) entered.push_back(Player.score);
        shown = screenState;
        ++Frames;
        checkPixels(display.data(), "display");
        checkPixels(BackBuffer, "back buffer");
        FUZZ_CHECK(screenState < ScreenStateCount, screenState, 0);
        const device::HeapStats now = dev.heap();
        FUZZ_CHECK(now.liveBlocks == booted.liveBlocks, now.liveBlocks, booted.liveBlocks);
        FUZZ_CHECK(now.allocations == booted.allocations, now.allocations, booted.allocations);
    });

    uint32_t ticks = 0;
    while (in.more() && ticks < MaxTicks) {
        const uint8_t b = in.next();
        if (b < 0x80) {
            uint32_t n = (b & 0x3Fu) + 1;
            if (b & 0x40) n *= 16;
            n = std::min(n, MaxTicks - ticks);
            for (uint32_t k = 0; k < n; ++k) dev.tick();
            ticks += n;
            continue;
        }
        const unsigned kind = b & 3u, code = (b >> 2) & 0x1Fu;
        const uint16_t k = kind < 3 ? Kinds[kind] : uint16_t(in.next() | in.next() << 8);
        const uint16_t c = code < std::size(Codes) ? Codes[code] : uint16_t(in.next() | (code & 1 ? in.next() << 8 : 0));
        dev.key(k, c);
        shown = screenState;
    }
    dev.tick();

    SettingsRecord saved;
    std::memcpy(&saved, &Settings, sizeof saved);
    dev.teardown();
    FUZZ_CHECK(dev.heap().liveBlocks == 0, dev.heap().liveBlocks, 0);

    const Bytes after = fuzz::readFile(path);
    FUZZ_CHECK(fuzz::validStore(after), after.size(), before.size());
    FUZZ_CHECK(countRecords(path.c_str()) >= 1, countRecords(path.c_str()), 0);
    if (sane(before)) {
        const SettingsRecord expected = storedAfter(loaded, entered, saved);
        uint8_t back[16];
        std::memset(back, 0xA5, sizeof back);
        const int32_t n = readRecord(path.c_str(), 0, 16, back);
        FUZZ_CHECK(n >= 0 && n <= 16, n, 16);
        FUZZ_CHECK(std::memcmp(back, &expected, std::size_t(n)) == 0, n, 0);
    }
    return 0;
}
