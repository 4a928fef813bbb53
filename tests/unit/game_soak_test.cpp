// Millions of frames with random held keys: the ship stays in its box, every pixel
// stays 0..3, nothing is written past the tables or the display, nothing is
// allocated, and level and liveUfoCount are carried past 255.
//
// MORVATHELQUINT_SOAK_FRAMES sets a longer (or shorter) run for each soak.
#include <cstdlib>
#include <random>

#include "game_fixture.h"

namespace {

using gametest::GameTest;

long soakFrames(long fallback) {
    const char* text = std::getenv("MORVATHELQUINT_SOAK_FRAMES");
    const long frames = text ? std::strtol(text, nullptr, 10) : 0;
    return frames > 0 ? frames : fallback;
}

// Per run; the plain soak runs twice, with two seeds, so ctest can run both at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr long DefaultFrames = 1'000'000;
#else
constexpr long DefaultFrames = 2'500'000;
#endif

constexpr uint8_t Canary = 0xA5;
constexpr std::size_t Guard = 64;

// A block with canary bytes on both sides.
struct Guarded {
    std::vector<uint8_t> bytes;
    explicit Guarded(std::size_t size) : bytes(size + 2 * Guard, Canary) {}
    uint8_t* data() { return bytes.data() + Guard; }
    bool intact() const {
        for (std::size_t i = 0; i < Guard; ++i)
            if (bytes[i] != Canary || bytes[bytes.size() - 1 - i] != Canary) return false;
        return true;
    }
};

bool pixelsValid(const uint8_t* pixels) {
    uint8_t high = 0;
    for (int i = 0; i < DisplayBytes; ++i) high |= pixels[i];
    return high <= 3;
}

class SoakBase : public GameTest {
protected:
    Guarded shots{ShotTableBytes}, ufos{UfoTableBytes}, display{DisplayBytes};
    Shot* realShots = nullptr;
    Ufo* realUfos = nullptr;
    uint8_t* realDisplay = nullptr;
    std::mt19937 random;
    bool held[9] = {};

    virtual uint32_t seed() const = 0;

    void SetUp() override {
        GameTest::SetUp();
        random.seed(seed());
        RandomState = seed() * 0x9E3779B9u;
        realShots = ShotTable;
        realUfos = UfoTable;
        realDisplay = DisplayBuffer;
        hostMemcpy(ufos.data(), UfoTable, UfoTableBytes);
        ShotTable = reinterpret_cast<Shot*>(shots.data());
        UfoTable = reinterpret_cast<Ufo*>(ufos.data());
        DisplayBuffer = display.data();
        hostMemset(ShotTable, 0, ShotTableBytes);
    }
    void TearDown() override {
        ShotTable = realShots;
        UfoTable = realUfos;
        DisplayBuffer = realDisplay;
        GameTest::TearDown();
    }

    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); }

    // Presses or releases one digit through the real key handler, as a player would.
    void touchKeys() {
        if (below(4) != 0) return;
        const int digit = int(below(9));
        handleKey(uint16_t('1' + digit), held[digit] ? KeyEventRelease : KeyEventPress);
        held[digit] = !held[digit];
    }

    // What the main menu does before the next game: one set-up, then the switch.
    void nextGame() {
        setUpGame();
        screenState = Game;
    }

    void playFrame() {
        touchKeys();
        std::fill_n(DisplayBuffer, DisplayBytes, uint8_t(3));
        paintScreen(nullptr);
        if (screenState == Game) difficultyTick();
    }

    void checkFrame(long f) {
        ASSERT_GE(Player.x, ShipMinX) << "frame " << f;
        ASSERT_LE(Player.x, ShipMaxX) << "frame " << f;
        ASSERT_GE(Player.y, ShipMinY) << "frame " << f;
        ASSERT_LE(Player.y, ShipMaxY) << "frame " << f;
        ASSERT_GE(Player.score, 0) << "frame " << f;
        ASSERT_GE(level, MinimumLevel) << "frame " << f;
        ASSERT_TRUE(pixelsValid(BackBuffer)) << "frame " << f;
        ASSERT_TRUE(pixelsValid(DisplayBuffer)) << "frame " << f;
        ASSERT_TRUE(shots.intact() && ufos.intact() && display.intact()) << "frame " << f;
        ASSERT_GE(Settings.hiscores[0], Settings.hiscores[1]);
        ASSERT_GE(Settings.hiscores[1], Settings.hiscores[2]);
    }
};

class GameSoak : public SoakBase, public ::testing::WithParamInterface<uint32_t> {
    uint32_t seed() const override { return GetParam(); }
};

class DamagedSoak : public SoakBase {
    uint32_t seed() const override { return 77; }
};

TEST_P(GameSoak, RandomPlayKeepsEveryInvariant) {
    const long frames = soakFrames(DefaultFrames);
    const std::size_t allocations = dev.heap().allocations;
    const std::size_t blocks = dev.heap().liveBlocks;
    bool levelHeld = false, countWrapped = false;
    long games = 0;
    nextGame();
    for (long f = 0; f < frames; ++f) {
        if (screenState == GameOver) {
            nextGame();
            // Every fourth game starts close to the 8-bit limits, with lives to spare.
            if (++games % 4 == 0) {
                level = uint8_t(250 + below(6));
                liveUfoCount = uint8_t(250 + below(6));
                gameTicks = below(250);
                Player.lives = 100;
            }
        }
        const uint8_t countBefore = liveUfoCount, levelBefore = level;
        const uint32_t ticksBefore = gameTicks;
        playFrame();
        if (countBefore == 255 && liveUfoCount == 0) countWrapped = true;
        if (levelBefore == MaximumLevel && ticksBefore == 249 && level == MaximumLevel) levelHeld = true;
        checkFrame(f);
        if (HasFatalFailure()) return;
        ASSERT_EQ(dev.heap().allocations, allocations) << "frame " << f << " allocated";
    }
    EXPECT_EQ(dev.heap().liveBlocks, blocks);
    EXPECT_TRUE(countWrapped) << "liveUfoCount never passed 255";
    EXPECT_TRUE(levelHeld) << "level never reached its top";
    EXPECT_GT(games, 100);
}

TEST_F(DamagedSoak, OptionsUsedAsReadStayInsideTheTablesAndBuffers) {
    const long frames = soakFrames(DefaultFrames) / 4;
    const std::size_t allocations = dev.heap().allocations;
    nextGame();
    for (long f = 0; f < frames; ++f) {
        if (screenState == GameOver || below(5000) == 0) {
            Settings.shipSpeed = uint8_t(below(256));
            Settings.ufoCount = uint8_t(below(256));
            nextGame();
        }
        playFrame();
        checkFrame(f);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(dev.heap().allocations, allocations);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GameSoak, ::testing::Values(1u, 2u));

}  // namespace
