// Save states through the libretro calls: the same frames again after a
// restore, in the same session and in the next; refused states change nothing.
#include <tuple>

#include "device/bytes.h"
#include "drive.h"
#include "state_walk.h"

namespace {

using namespace lrtest;

const Pad Start{bit(RETRO_DEVICE_ID_JOYPAD_START)};
const uint16_t Fire = bit(RETRO_DEVICE_ID_JOYPAD_A), Right = bit(RETRO_DEVICE_ID_JOYPAD_RIGHT),
               Up = bit(RETRO_DEVICE_ID_JOYPAD_UP);

// Into a game, firing and steering right when the state is taken at frame 100.
const Script IntoAGame = {
    {5, Start, ""}, {8, {}, ""}, {20, Start, ""}, {23, {}, ""}, {40, Start, ""}, {43, {}, ""},
    {60, {Fire}, ""}, {80, {uint16_t(Fire | Right)}, ""},
};
constexpr int SavedAt = 100;
// After the state: what was held is let go one control at a time, and more comes.
const Script AfterTheState = {
    {3, {uint16_t(Fire | Right)}, "", {{RETROK_KP7, true}}},
    {10, {Right}, ""},
    {25, {uint16_t(Right | Up)}, "", {{RETROK_KP7, false}}},
    {40, {}, ""},
    {50, {0, 0, -32768}, ""},
    {70, {Fire}, ""},
};
constexpr int AfterFrames = 150;

struct Taken {
    std::vector<uint8_t> state;
    Played after;  // the frames that followed the state
};

Taken takeState(Frontend& f) {
    play(f, IntoAGame, SavedAt);
    Taken t;
    t.state = f.serialize();
    t.after = play(f, AfterTheState, AfterFrames);
    return t;
}

TEST_F(Seeded, AStateGivesTheSameFramesAgainInThisSessionAndTheNext) {
    Taken taken;
    {
        Frontend f(CorePath, options());
        ASSERT_TRUE(f.load());
        EXPECT_EQ(f.quirks, 0u) << "no serialization quirk";
        const std::size_t size = f.serializeSize();
        taken = takeState(f);
        ASSERT_EQ(taken.state.size(), size);
        EXPECT_EQ(f.serializeSize(), size) << "the size is fixed";
        // Back to the state: the same frames follow.
        ASSERT_TRUE(f.unserialize(taken.state));
        const Played again = play(f, AfterTheState, AfterFrames);
        ASSERT_FALSE(again.duped[0]) << "the restored picture is shown";
        EXPECT_EQ(again.pictures, taken.after.pictures);
        EXPECT_EQ(again.duped, taken.after.duped);
        f.reset();
        EXPECT_EQ(f.serializeSize(), size) << "the size is fixed";
    }
    // A new session, another seed: the state brings its own.
    setenv("MORVATHELQUINT_SEED", "99", 1);
    Frontend f(CorePath, options());
    ASSERT_TRUE(f.load());
    f.runFrames(17);
    ASSERT_TRUE(f.unserialize(taken.state));
    const Played again = play(f, AfterTheState, AfterFrames);
    EXPECT_EQ(again.pictures, taken.after.pictures);
}

// Each refused state leaves the game where it was: the frames that follow are
// those of a game that never saw it.
TEST_F(Seeded, AZeroedTruncatedOrForeignStateIsRefusedAndTheGameRunsOn) {
    Frontend f(CorePath, options());
    ASSERT_TRUE(f.load());
    const Taken taken = takeState(f);
    const std::size_t size = taken.state.size();
    auto changed = [&](std::size_t at) {
        auto s = taken.state;
        s[at] ^= 0x40;
        return s;
    };
    auto foreignCore = taken.state;
    std::copy_n("XYZW", 4, foreignCore.begin());
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> refused = {
        {"zeroed", std::vector<uint8_t>(size, 0)},
        {"empty", {}},
        {"truncated by a byte", std::vector<uint8_t>(taken.state.begin(), taken.state.end() - 1)},
        {"truncated to its half", std::vector<uint8_t>(taken.state.begin(), taken.state.begin() + long(size / 2))},
        {"a byte longer", [&] { auto s = taken.state; s.push_back(0); return s; }()},
        {"another core's", foreignCore},
        {"its frame count changed", changed(9)},
        {"a held control changed", changed(20 + 3)},
        {"the device's part changed", changed(64 + 2)},
        {"the game's part changed", changed(size - 100)},
    };
    for (const auto& [what, state] : refused) {
        ASSERT_TRUE(f.unserialize(taken.state));
        f.run();  // restored, then a frame in between
        const std::size_t logged = f.log.size();
        EXPECT_FALSE(f.unserialize(state)) << what;
        EXPECT_GT(f.log.size(), logged) << what << ": the frontend is told why";
        const Played rest = play(f, AfterTheState, AfterFrames);
        // The frames of a game that was restored and not disturbed, from its second frame on.
        ASSERT_TRUE(f.unserialize(taken.state));
        f.run();
        const Played undisturbed = play(f, AfterTheState, AfterFrames);
        EXPECT_EQ(rest.pictures, undisturbed.pictures) << what;
    }
}

// A refused state is told over the picture, not only in the log: through the
// message interface where the frontend has it, else the old message call.
TEST_F(Seeded, ARefusedStateIsShownToThePlayer) {
    for (unsigned version : {1u, 0u}) {
        lrtest::Options o = options();
        o.messageVersion = version;
        Frontend f(CorePath, o);
        ASSERT_TRUE(f.load());
        f.runFrames(3);
        const auto state = f.serialize();
        ASSERT_TRUE(f.unserialize(state));
        EXPECT_TRUE(f.messages.empty()) << "a state taken is no news";
        ASSERT_FALSE(f.unserialize({}));
        const std::string why =
            "Morvathelquint: state not loaded: a state of 0 bytes; this build's are " + std::to_string(state.size());
        EXPECT_EQ(f.messages, std::vector<std::string>{version ? "ext 2 3000: " + why : "msg 180: " + why});
    }
}

// The state's snapshot is the device's own: the headless runner restores it
// and plays on to the same frames as the core, the same controls held.
TEST_F(Seeded, TheHeadlessRunnerPlaysOnFromTheStatesSnapshot) {
    Frontend f(CorePath, options());
    ASSERT_TRUE(f.load());
    play(f, IntoAGame, SavedAt);
    const auto state = f.serialize();
    ASSERT_GT(state.size(), 64u);
    const auto snapshot = ws.path() / "snapshot";
    test::writeBytes(snapshot, std::vector<uint8_t>(state.begin() + 64, state.end()));
    Played after;
    const Pad held{uint16_t(Fire | Right)};
    for (int k = 0; k < 90; ++k) {
        f.run(held);
        after.pictures.push_back(f.picture);
        after.duped.push_back(f.lastDuped);
    }
    const uint64_t ticks = ticksAfter(f.av, SavedAt + 90) - ticksAfter(f.av, SavedAt);
    const Headless headless =
        runHeadless(ws, 1, ticks, ws.path() / "headless.settings", "", "--load-state '" + snapshot.string() + "'");
    for (int k = 0; k < 90; ++k) {
        const uint64_t t = ticksAfter(f.av, uint64_t(SavedAt + k + 1)) - ticksAfter(f.av, SavedAt);
        if (t == 0) continue;
        ASSERT_EQ(after.pictures[std::size_t(k)],
                  inColours(headless.everyTick.data() + (t - 1) * DisplayBytes, ports::defaultPalette()))
            << "frame " << SavedAt + k + 1;
    }
}

// A state may hold controls with no key down for them: after the restore the
// game holds what the frontend's controls hold, here nothing.
TEST_F(Seeded, AStatesControlsWithNoKeyDownAreLetGo) {
    Frontend f(CorePath, options());
    ASSERT_TRUE(f.load());
    const Script intoAGame = {{5, Start, ""}, {8, {}, ""},     {20, Start, ""},
                              {23, {}, ""},   {40, Start, ""}, {43, {}, ""}};
    play(f, intoAGame, 60);
    const std::vector<uint8_t> taken = f.serialize();
    const std::size_t inputMaskAt = 64 + *walk::placeOf("InputMask");
    for (const uint32_t mask : {16u, 5u}) {
        const walk::Case c{
            "InputMask", 0, walk::le(mask, 4), false, {{"held", 0, walk::le(0, 8)}, {"held", 8, walk::le(0, 8)}}};
        auto state = taken;
        const auto crafted = walk::craft(std::vector<uint8_t>(taken.begin() + 64, taken.end()), c);
        std::copy(crafted.begin(), crafted.end(), state.begin() + 64);
        ASSERT_TRUE(f.unserialize(state)) << mask;
        f.runFrames(40);
        EXPECT_EQ(device::getLittle<uint32_t>(f.serialize().data() + inputMaskAt), 0u) << "the state's mask " << mask;
    }
}

}  // namespace

namespace {

// The same walk as the headless runner's, through retro_unserialize: every
// value the system cannot reach is refused, and so is a frame count that
// does not put the clock where the snapshot has it (an overflowing one too);
// an edge of a domain is taken and played on.
TEST_F(Seeded, EveryValueOutsideItsDomainIsRefusedAndTheGameRunsOn) {
    Frontend f(CorePath, options());
    ASSERT_TRUE(f.load());
    const Taken taken = takeState(f);
    const auto withSnapshot = [&](const walk::Case& c) {
        const std::vector<uint8_t> snapshot(taken.state.begin() + 64, taken.state.end());
        auto state = taken.state;
        const auto crafted = walk::craft(snapshot, c);
        std::copy(crafted.begin(), crafted.end(), state.begin() + 64);
        return state;
    };
    const auto withFrames = [&](uint64_t frames) {
        auto state = taken.state;
        device::putLittle(state.data() + 8, frames);
        device::putLittle(state.data() + 60, device::fnv1a32({state.data(), 60}));
        return state;
    };
    const uint64_t frames = device::getLittle<uint64_t>(taken.state.data() + 8);
    std::vector<std::tuple<std::string, std::vector<uint8_t>, bool>> cases = {
        {"frames 2^64-1", withFrames(~uint64_t(0)), true},
        {"frames one more", withFrames(frames + 1), true},
        {"frames as taken", withFrames(frames), false},
    };
    for (const walk::Case& c : walk::cases())
        // The core's clock follows its frame count, which these leave as taken.
        if (std::string(c.field) != "clock" || c.refused)
            cases.emplace_back(std::string(c.field) + " +" + std::to_string(c.offset), withSnapshot(c), c.refused);
    for (const auto& [what, state, refused] : cases) {
        ASSERT_TRUE(f.unserialize(taken.state));
        const auto before = f.serialize();
        EXPECT_EQ(f.unserialize(state), !refused) << what;
        if (refused) {
            EXPECT_EQ(f.serialize(), before) << what << ": the game is as it was";
        }
        f.runFrames(40);
    }
}

}  // namespace
