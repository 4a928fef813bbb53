// The replay file: its format, its reader's refusals, and the settings file it
// recreates before a replayed run.
#include <gtest/gtest.h>

#include "ports/common/replay.h"
#include "store/recordfile.h"
#include "support.h"

namespace {

// The sample sits on the format's edges: its seed is above 2147483647, so a signed 32-bit reader
// would lose it, two keys share tick 0, and the last key falls on tick 40, the run's own length,
// which is allowed.
ports::Replay sample() {
    ports::Replay r;
    r.seed = 4000000000u;
    r.settings = ports::SettingsImage{0x10, 0x27, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 11, 3, 0xAB, 0xCD};
    r.events = {{0, 257, 86}, {0, 263, 86}, {12, 257, 53}, {40, 263, 53}};
    r.ticks = 40;
    return r;
}

// The text is compared whole, so a change in word order, spacing or line ends fails here. Settings
// bytes are written as two lower-case hex digits with no separator: 11 becomes 0b and 3 becomes
// 03.
TEST(Replay, FormatsAsDocumentedAndReadsBack) {
    const ports::Replay r = sample();
    const std::string text = ports::formatReplay(r);
    EXPECT_EQ(text,
              "morvathelquint-replay 1\n"
              "seed 4000000000\n"
              "settings 1027000005000000000000000b03abcd\n"
              "key 0 257 86\n"
              "key 0 263 86\n"
              "key 12 257 53\n"
              "key 40 263 53\n"
              "ticks 40\n");
    ports::Replay back;
    ASSERT_EQ(ports::parseReplay(text, "r", back), std::nullopt);
    EXPECT_EQ(back, r);

    ports::Replay none;
    none.ticks = 0;
    // back still holds the sample's settings and four keys, so equality with none also shows that
    // parsing replaces what the target held before.
    ASSERT_EQ(ports::parseReplay(ports::formatReplay(none), "r", back), std::nullopt);
    EXPECT_EQ(back, none);
    EXPECT_NE(ports::formatReplay(none).find("settings none\n"), std::string::npos);
}

TEST(Replay, AcceptsCommentsBlankLinesAndUpperCaseHex) {
    ports::Replay r;
    ASSERT_EQ(ports::parseReplay("# made by hand\nmorvathelquint-replay 1\n\nseed 3\n"
                                 "settings 000000000000000000000000080200FF\n  # a comment\nkey 5 257 50\nticks 9",
                                 "r", r),
              std::nullopt);
    EXPECT_EQ(r.seed, 3u);
    EXPECT_EQ((*r.settings)[15], 0xFF);
    EXPECT_EQ(r.events, (std::vector<ports::ReplayEvent>{{5, 257, 50}}));
    EXPECT_EQ(r.ticks, 9u);
}

TEST(Replay, RefusesOtherVersionsBadLinesAndDisorderNamingTheLine) {
    const std::string head = "morvathelquint-replay 1\nseed 1\nsettings none\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "f:1: empty file"},
        {"morvathelquint-replay 2\nseed 1\nsettings none\nticks 0\n", "f:1: replay version 2 is not supported"},
        {"some other file\n", "f:1: not a replay"},
        {head + "key 10 257 53\nkey 9 263 53\nticks 20\n", "f:5: key at tick 9 is out of order"},
        {head + "key 10 257\nticks 20\n", "f:4: expected \"key TICK KIND CODE\""},
        {head + "key 10 press 53\nticks 20\n", "f:4: bad key kind \"press\""},
        {head + "key 10 257 70000\nticks 20\n", "f:4: bad key code \"70000\""},
        {head + "key -1 257 53\nticks 20\n", "f:4: bad tick \"-1\""},
        {head + "key 30 257 53\nticks 20\n", "f:5: the run ends at tick 20, before its last key"},
        {head + "ticks 20\nkey 30 257 53\n", "f:5: nothing may follow"},
        {head + "key 3 257 53\n", "f:5: the replay ends without its \"ticks\" line"},
        {"morvathelquint-replay 1\nseed 1\nkey 3 257 53\nticks 5\n", "f:3: a key before the \"seed\" and \"settings\""},
        {"morvathelquint-replay 1\nseed 1\nseed 2\nsettings none\nticks 5\n", "f:3: a second \"seed\" line"},
        {"morvathelquint-replay 1\nseed 99999999999\nsettings none\nticks 5\n", "f:2: bad seed"},
        {"morvathelquint-replay 1\nseed 1\nsettings 0102\nticks 5\n", "f:3: bad settings \"0102\""},
        {"morvathelquint-replay 1\nseed 1\nsettings 0000000000000000000000000802000g\nticks 5\n", "f:3: bad settings"},
        {head + "keys 3 257 53\nticks 5\n", "f:4: unknown line \"keys\""},
        {head + "key 1 257 53\nseed 4\nticks 5\n", "f:5: a second \"seed\" line"},
        {head + "ticks 4000000000\n", "f:4: the run lasts 4000000000 ticks, more than the 20160000 (a week)"},
        {head + "key 20160001 257 53\nticks 20160001\n", "f:5: the run lasts 20160001 ticks"},
    };
    for (const auto& c : cases) {
        ports::Replay r;
        const auto error = ports::parseReplay(c.text, "f", r);
        ASSERT_TRUE(error) << c.text;
        // rfind with position 0 tests for a prefix, so a case may give just the start of the
        // message, as "f:2: bad seed" does.
        EXPECT_EQ(error->rfind(c.message, 0), 0u) << *error;
    }
}

TEST(Replay, FilesRoundTripAndAMissingFileIsNamed) {
    test::Workspace w;
    const auto path = w.path() / "run.replay";
    ASSERT_EQ(ports::writeReplay(path, sample()), std::nullopt);
    ports::Replay back;
    ASSERT_EQ(ports::readReplay(path, back), std::nullopt);
    EXPECT_EQ(back, sample());
    const auto error = ports::readReplay(w.path() / "missing.replay", back);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("missing.replay"), std::string::npos);
    EXPECT_TRUE(ports::writeReplay(w.path() / "no" / "such" / "folder.replay", sample()));
}

TEST(Replay, StartingSettingsAreWhatStartUpLoads) {
    test::Workspace w;
    EXPECT_EQ(ports::startingSettings(w.settings()), std::nullopt) << "no file";
    test::writeBytes(w.settings(), {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(ports::startingSettings(w.settings()), std::nullopt) << "not a record file";

    // A 12-byte record 0: the hiscores come from the file, the options keep their defaults.
    std::filesystem::remove(w.settings());
    const uint8_t twelve[12] = {7, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0};
    {
        device::Device scratch(w.options());
        // Index 0 is the next free one in an absent file, so this write creates the store; index 1
        // would be refused.
        writeRecord(w.settings().c_str(), 0, 12, twelve);
    }
    // Bytes 0 to 11 are the record's own and 8, 2, 0, 0 fill bytes 12 to 15, so a short record is
    // laid over the defaults and not rejected.
    EXPECT_EQ(ports::startingSettings(w.settings()),
              (ports::SettingsImage{7, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0, 8, 2, 0, 0}));
}

TEST(Replay, RestoringSettingsLeavesTheFileARunWouldLeave) {
    test::Workspace w;
    const ports::SettingsImage image{0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 3, 0xAB, 0xCD};
    // A first run creates this file; a replay over an unrelated file recreates it.
    test::writeBytes(w.settings(), std::vector<uint8_t>(100, 0x55));
    ASSERT_EQ(ports::restoreSettings(w.settings(), image), std::nullopt);
    const auto bytes = test::readBytes(w.settings());
    // 4 header bytes, 16 of data and 8 of trailer make 28, so none of the 100 old bytes remain. A
    // wrong size must stop the test here, since the iterators below reach to byte 20.
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 20), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(ports::startingSettings(w.settings()), image);

    // No record: an empty file, which start-up reads as no record.
    ASSERT_EQ(ports::restoreSettings(w.settings(), std::nullopt), std::nullopt);
    EXPECT_EQ(test::readBytes(w.settings()), std::vector<uint8_t>{});
    EXPECT_EQ(ports::startingSettings(w.settings()), std::nullopt);
    const auto absent = w.path() / "absent";
    EXPECT_EQ(ports::restoreSettings(absent, std::nullopt), std::nullopt);
    EXPECT_EQ(ports::startingSettings(absent), std::nullopt);

    // A folder in the way is reported and left alone, empty or not.
    for (const char* name : {"empty folder", "folder"}) {
        // Both folders matter: std::filesystem::remove deletes an empty folder but fails on a
        // filled one, so the empty one is what catches a restore that clears the path first.
        const auto folder = w.path() / name;
        std::filesystem::create_directories(folder);
        if (std::string(name) == "folder") test::writeBytes(folder / "inside", {1});
        EXPECT_TRUE(ports::restoreSettings(folder, image)) << name;
        EXPECT_TRUE(ports::restoreSettings(folder, std::nullopt)) << name;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << name;
    }
}

// The restore goes through the atomic save: a write that fails (a full disk)
// keeps the user's file as it was, and a link stays a link to it.
TEST(Replay, ARestoreThatFailsKeepsTheFileAndItsLink) {
    test::Workspace w;
    const ports::SettingsImage image{0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 3, 0xAB, 0xCD};
    const std::vector<uint8_t> mine(28, 0x42);
    const auto real = w.path() / "real", link = w.path() / "link";
    test::writeBytes(real, mine);
    std::filesystem::create_symlink(real, link);
    device::FileFaults full;
    full.atStep = [](device::CommitStep step, const std::filesystem::path&) {
        return step == device::CommitStep::WriteTemporary ? device::FaultAction::Fail : device::FaultAction::Proceed;
    };
    // The empty setting is held to the same rule as the image: clearing the file must also fail
    // without cutting what is there.
    for (const auto& settings : {std::optional<ports::SettingsImage>(image), std::optional<ports::SettingsImage>()}) {
        const auto problem = ports::restoreSettings(link, settings, full);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("No space left"), std::string::npos) << *problem;
        EXPECT_EQ(test::readBytes(real), mine);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        // The two entries are real and link, so a third would be a leftover of the failed save.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.path()), {}), 2) << "a temporary file left";
    }
    // Without faults the same call goes through, and it must update the target behind the link;
    // putting a plain file in the link's place would fail the next check.
    ASSERT_EQ(ports::restoreSettings(link, image), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ports::startingSettings(link), image);
}

TEST(Replay, PlayerDeliversEachEventOnceAtItsTick) {
    ports::ReplayPlayer player(sample());
    std::vector<std::pair<uint32_t, uint16_t>> seen;
    for (uint32_t t = 0; t <= 40; ++t) {
        // finished is asked before the delivery, so at tick 40 it is still false: the last key is
        // waiting even though the run's length is reached.
        EXPECT_FALSE(player.finished(t));
        // Kind and code are folded into one number by exclusive or, 257 and 86 giving 343, so an
        // entry checks the pair together with its tick.
        player.deliver(t, [&](uint16_t kind, uint16_t code) { seen.push_back({t, uint16_t(kind ^ code)}); });
        // A second call for the same tick must hand over nothing, which shows that the player uses
        // events up and does not just match them by tick.
        player.deliver(t, [&](uint16_t, uint16_t) { ADD_FAILURE() << "delivered twice"; });
    }
    // The same question at the same tick now gives true, because the key at 40 has been handed
    // over.
    EXPECT_TRUE(player.finished(40));
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint16_t>>{
                        {0, 257 ^ 86}, {0, 263 ^ 86}, {12, 257 ^ 53}, {40, 263 ^ 53}}));
}

}  // namespace

TEST(Replay, TheLongestRunAReplayHoldsReadsBackAndALongerOneIsNotWritten) {
    test::Workspace w;
    ports::Replay longest;
    // The limit is inclusive: a run of this length is parsed back, and one tick more is refused
    // before a file is made.
    longest.ticks = ports::MaxReplayTicks;
    ports::Replay read;
    EXPECT_EQ(ports::parseReplay(ports::formatReplay(longest), "f", read), std::nullopt);
    EXPECT_EQ(read, longest);
    ports::Replay tooLong;
    tooLong.ticks = ports::MaxReplayTicks + 1;
    EXPECT_TRUE(ports::writeRecording(w.path() / "long.replay", tooLong));
    EXPECT_FALSE(std::filesystem::exists(w.path() / "long.replay"));
    EXPECT_EQ(ports::writeRecording(w.path() / "long.replay", longest), std::nullopt);
}
