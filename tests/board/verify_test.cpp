// The verifier as the board and `morvathelquint-board verify` use it: each
// case plays in its own child process, as every untrusted run does.
#include <gtest/gtest.h>

#include "board/limits.h"
#include "board/name.h"
#include "board/page.h"
#include "board/sandbox.h"
#include "board/support.h"
#include "ports/common/board_rules.h"
#include "ports/common/submission.h"

namespace {

// The expected messages below spell out 1234 and 1235, so they change along with this.
constexpr uint32_t Seed = 1234;

// Changes the first match only. A missing text throws, since the case would otherwise go on with
// an unedited replay and test nothing.
std::string edit(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from + " in the replay");
    return text.replace(at, from.size(), to);
}

board::Verdict verify(const std::string& replay, uint32_t seed = Seed, const std::string& build = board::thisBuild()) {
    return board::verifyInSandbox(MORVATHELQUINT_VERIFIER, replay, {seed, build}, boardtest::sandboxLimits());
}

// The score is worked out twice, by the headless runner and by the verifier playing the replay
// again, and both must agree.
TEST(BoardVerify, HonestRunGivesTheScoreTheGameReached) {
    const auto run = boardtest::honestRun(Seed, 160);
    const board::Verdict v = verify(run.replay);
    ASSERT_TRUE(v.accepted) << v.reason;
    EXPECT_EQ(v.score, run.score);
    // Equal scores alone would also hold for two zeros, so the run must have earned something.
    EXPECT_GT(v.score, 0);
    EXPECT_EQ(v.ticks, 160u);
    // A tick is 30 ms of game time, so 160 ticks make 4800 ms, the figure the later tests use.
    EXPECT_EQ(v.gameMs, 160u * 30);
}

TEST(BoardVerify, TheScoreIsTheOneTheGameEntered) {
    // Here a UFO escapes after the final ram, in the same frame: the points it
    // takes off count, as the game over screen and the hiscore list show.
    const auto run = boardtest::honestRun(66, 250);
    // Seed 66 is useful just as long as its run ends at 0; if the game's play changes, this stops
    // the test before it checks a different situation.
    ASSERT_EQ(run.score, 0);
    const board::Verdict v = verify(run.replay, 66);
    ASSERT_TRUE(v.accepted) << v.reason;
    EXPECT_EQ(v.score, run.score);
}

// Cases take an honest run and break one rule, or bring a replay written or recorded for the
// purpose, so the reason found can be tied to that one change.
TEST(BoardVerify, RefusesRunsThatBreakTheRules) {
    const std::string honest = boardtest::honestRun(Seed, 160).replay;
    // With a limit of 5000 ms, as the expected "5 seconds" says, 5000 / 30 rounds down to 166 and
    // the run becomes 326 ticks long. The ticks between the game over and 160 make up for the
    // rounding and carry it past the limit.
    const std::string tail = std::to_string(160 + board::TailMilliseconds / 30);
    // Replays are plain text, so an edit adds records ahead of the closing ticks line or changes
    // its count. The reason is matched in part, which leaves out what varies, such as the rest of
    // this build's name.
    struct Case {
        const char* what;
        std::string replay;
        uint32_t seed;
        std::string build;
        const char* reason;  // a part of the reason
    } cases[] = {
        {"another seed", honest, Seed + 1, board::thisBuild(), "starts from seed 1234, not the ticket's 1235"},
        {"another build", honest, Seed, "2.70-00000000", "made by build 2.70-00000000; this board plays build 2.71-"},
        {"not a replay", "hello\n", Seed, board::thisBuild(), "not a valid replay: replay:1: not a replay"},
        {"a state load", edit(honest, "ticks 160", "load-state 40 slot-1.state\nticks 160"), Seed, board::thisBuild(),
         "not a valid replay"},
        {"no settings record", edit(honest, "settings 00000000000000000000000008020000", "settings none"), Seed,
         board::thisBuild(), "starts from settings none, not the board's"},
        {"other options", edit(honest, "settings 00000000000000000000000008020000", "settings 00000000000000000000000005030000"),
         Seed, board::thisBuild(), "starts from settings 00000000000000000000000005030000"},
        {"hiscores already set", edit(honest, "settings 00000000000000000000000008020000", "settings ffffff00000000000000000008020000"),
         Seed, board::thisBuild(), "starts from settings ffffff"},
        {"cut before the game over", edit(honest, "ticks 160", "ticks 60"), Seed, board::thisBuild(), "ends before its game over"},
        {"no game at all", "morvathelquint-replay 1\nseed 1234\nsettings 00000000000000000000000008020000\nticks 50\n", Seed,
         board::thisBuild(), "holds no game"},
        {"going on after the game over", edit(honest, "ticks 160", "ticks " + tail), Seed, board::thisBuild(),
         "goes on for more than 5 seconds after its game over"},
        {"the game left with back", edit(honest, "ticks 160", "key 40 257 11\nkey 41 263 11\nticks 160"), Seed,
         board::thisBuild(), "the game was left before its game over"},
        {"options changed before the game",
         boardtest::recordRun(Seed, 300,
                              "3 press select;4 release select;14 press down;15 release down;24 press select;"
                              "25 release select;34 press select;35 release select;44 press back;45 release back;"
                              "54 press up;55 release up;64 press select;65 release select;70 press digit5"),
         Seed, board::thisBuild(), "played with other options than the board's (UFOs 8, ship speed 3)"},
        {"a second game", edit(honest, "ticks 160", "key 165 257 86\nkey 166 263 86\nkey 175 257 86\nkey 176 263 86\nticks 200"),
         Seed, board::thisBuild(), "a second game was started after the game over"},
        {"padded with key events", edit(honest, "key 10 257 53\n", [] {
             // The honest run's single event at tick 10 becomes forty, over the limit of 32.
             std::string keys;
             for (int i = 0; i < 40; ++i) keys += "key 10 257 53\n";
             return keys;
         }()),
         Seed, board::thisBuild(), "more than 32 key events in one tick"},
        {"longer than a ticket lives", edit(honest, "ticks 160", "ticks 4000000"), Seed, board::thisBuild(),
         "longer than a ticket lives"},
    };
    for (const Case& c : cases) {
        const board::Verdict v = verify(c.replay, c.seed, c.build);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure; c.what tells
        // which one it was.
        EXPECT_FALSE(v.accepted) << c.what;
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.what << ": " << v.reason;
        // A refused run must not carry a score that a caller could take for a result.
        EXPECT_EQ(v.score, -1) << c.what;
    }
}

TEST(BoardVerify, EditedInputsGiveTheScoreOfTheEditedRun) {
    // Claimed scores do not exist in a replay: an edit is simply another run,
    // and its score is the one the board's own game reaches with it.
    const auto honest = boardtest::honestRun(Seed, 160);
    // The line taken out is the press of digit5 at tick 10; 53 is the character code of '5'.
    const board::Verdict v = verify(edit(honest.replay, "key 10 257 53\n", ""));
    ASSERT_TRUE(v.accepted) << v.reason;
    // Shows that the edit reached the game: had it been ignored, the honest score would come back.
    EXPECT_NE(v.score, honest.score);
    EXPECT_EQ(v.score, 0);  // no shot was fired
}

TEST(BoardVerify, NoFasterThanRealTime) {
    board::Verdict v = verify(boardtest::honestRun(Seed, 160).replay);
    ASSERT_TRUE(v.accepted);
    // holdToRealTime changes the verdict it is given, so each side of the limit needs its own
    // copy.
    board::Verdict slow = v;
    // Exactly as much time as the game took is enough; one millisecond less is refused.
    board::holdToRealTime(slow, 4800);
    EXPECT_TRUE(slow.accepted);
    board::holdToRealTime(v, 4799);
    EXPECT_FALSE(v.accepted);
    EXPECT_EQ(v.reason, "the run's game time (4800 ms) is more than the time since its ticket (4799 ms)");
}

TEST(BoardVerify, AChildThatOverrunsOrCannotStartIsRefusedWithTheReason) {
    // A wall time no child can meet.
    const std::string replay = boardtest::honestRun(Seed, 160).replay;
    board::SandboxLimits limits = boardtest::sandboxLimits();
    limits.wallMilliseconds = 0;
    const board::Verdict v = board::verifyInSandbox(MORVATHELQUINT_VERIFIER, replay, {Seed, board::thisBuild()}, limits);
    EXPECT_FALSE(v.accepted);
    EXPECT_EQ(v.reason, "the verification took longer than 0 seconds");
    EXPECT_FALSE(v.boardFault);
    // Without its child program the board is at fault, not the run.
    const board::Verdict missing = board::verifyInSandbox("/nonexistent/morvathelquint-verify-run", replay, {Seed, board::thisBuild()});
    EXPECT_FALSE(missing.accepted);
    EXPECT_TRUE(missing.boardFault);
    EXPECT_NE(missing.reason.find("the board could not start the verification"), std::string::npos) << missing.reason;
}

TEST(BoardVerify, CommandLinePrintsTheDecision) {
    const auto run = boardtest::honestRun(Seed, 160);
    const auto command = [](std::vector<std::string> options) {
        options.insert(options.begin(), {MORVATHELQUINT_BOARD, "verify", "-"});
        if (boardtest::jailSkipReason()) options.push_back("--no-jail");
        return options;
    };
    auto o = boardtest::runProgram(command({}), run.replay);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "accepted: score " + std::to_string(run.score) + ", game time 0:04 (160 ticks)\n");
    o = boardtest::runProgram(command({"--seed", "7"}), run.replay);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "refused: the replay starts from seed 1234, not the ticket's 7\n");
    o = boardtest::runProgram(command({"--elapsed", "2"}), run.replay);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "refused: the run's game time (4800 ms) is more than the time since its ticket (2000 ms)\n");
}

TEST(BoardNames, TrimmedNfcPrintableUpToSixteen) {
    // A letter with n acute accents.
    const auto accented = [](int n) {
        std::string marks = "a";
        for (int i = 0; i < n; ++i) marks += "\xcc\x81";
        return marks;
    };
    struct Case {
        std::string in;
        std::string out;  // empty: refused
        const char* reason;
    } cases[] = {
        {"  Ann  ", "Ann", ""},
        {"\xd0\x90nn", "\xd0\x90nn", ""},  // Cyrillic A: a name of its own, unless one reads like it (BoardStore)
        {"<b>x</b>'; DROP TABLE entries;--", "", "longer than 16"},
        {"<b>'\";--", "<b>'\";--", ""},
        {"e\xcc\x81", "\xc3\xa9", ""},  // e + combining acute becomes one character
        {"0123456789abcdef", "0123456789abcdef", ""},
        {"0123456789abcdefg", "", "longer than 16"},
        {"   ", "", "empty"},
        {"", "", "empty"},
        {"a\x01z", "", "cannot be shown"},
        {"a\xe2\x80\x8bz", "", "cannot be shown"},  // a zero-width space is a format character
        {"a\xff", "", "not valid UTF-8"},
        {"\xed\xa0\x80", "", "not valid UTF-8"},  // a surrogate
        // Characters drawn as nothing, alone or beside letters.
        {"\xe3\x85\xa4", "", "cannot be shown"},              // Hangul filler U+3164
        {"\xe1\x85\x9f\xe1\x85\xa0", "", "cannot be shown"},  // Hangul fillers U+115F U+1160
        {"\xef\xbe\xa0", "", "cannot be shown"},              // halfwidth Hangul filler U+FFA0
        {"\xe2\xa0\x80\xe2\xa0\x80", "", "cannot be shown"},  // two blank Braille patterns
        {"Ann\xef\xb8\x8f", "", "cannot be shown"},           // a variation selector
        {"Ann\xf3\xa0\x84\x80", "", "cannot be shown"},       // a supplementary one, U+E0100
        {"A\xcd\x8fnn", "", "cannot be shown"},               // the grapheme joiner
        {"A\xc2\xadnn", "", "cannot be shown"},               // a soft hyphen
        {"\xe2\xa0\x81", "\xe2\xa0\x81", ""},                 // a Braille pattern with a dot shows
        // Marks: two on a letter are Vietnamese, more pile up over the row.
        {accented(15), "", "more than 2 marks"},
        {"Vi\xe1\xbb\x87t", "Vi\xe1\xbb\x87t", ""},      // e with circumflex and dot below
        {"q\xcc\x82\xcc\xa3", "q\xcc\xa3\xcc\x82", ""},  // two marks NFC cannot join (and puts in order)
        {"q\xcc\x82\xcc\xa3\xcc\x81", "", "more than 2 marks"},
        {"\xcc\x81z", "", "starts with a mark"},
        {"\xe0\xa4\x95\xe0\xa4\xbf\xe0\xa4\x82", "\xe0\xa4\x95\xe0\xa4\xbf\xe0\xa4\x82",
         ""},  // Devanagari ki with anusvara
    };
    for (const auto& c : cases) {
        const auto result = board::checkName(c.in);
        if (c.out.empty()) {
            ASSERT_TRUE(std::holds_alternative<board::NameRefusal>(result)) << c.in;
            EXPECT_NE(std::get<board::NameRefusal>(result).reason.find(c.reason), std::string::npos)
                << c.in << ": " << std::get<board::NameRefusal>(result).reason;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.in;
            EXPECT_EQ(std::get<std::string>(result), c.out);
        }
    }
}

TEST(BoardSubmissions, MalformedBodiesAreRefusedWithTheReason) {
    const std::string ticket(32, 'a');
    struct Case {
        std::string body;
        const char* reason;
    } cases[] = {
        {"{", "the body is not JSON"},
        {"[1]", "the body is not a JSON object"},
        {R"({"name":"a","build":"b","replay":"r"})", "the field \"ticket\" is missing"},
        {R"({"ticket":5,"name":"a","build":"b","replay":"r"})", "the field \"ticket\" is not a string"},
        {R"({"ticket":"ABC","name":"a","build":"b","replay":"r"})", "the ticket is not a ticket id"},
        {R"({"ticket":")" + ticket + R"(","name":"a","build":"b"})", "the field \"replay\" is missing"},
        {R"({"ticket":")" + ticket + R"(","name":"a","build":"b","replay":"morvathelquint-replay 1\n# a\u0000b\n"})",
         "the replay holds a NUL byte; a replay is text"},
        // Nesting is refused before the document is built: 5 MiB of brackets cost the parse gigabytes.
        {std::string(5u << 20, '['), "the body nests deeper than 32 levels"},
        {R"({"ticket":)" + std::string(32, '[') + std::string(32, ']') + "}", "the body nests deeper than 32 levels"},
        {std::string(32, '[') + std::string(32, ']'), "the body is not a JSON object"},
    };
    for (const auto& c : cases) {
        const auto result = board::parseSubmission(c.body);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.body;
        EXPECT_EQ(std::get<std::string>(result), c.reason);
    }
    const auto ok = board::parseSubmission(R"({"ticket":")" + ticket + R"(","name":"a","build":"b","replay":"r","score":99999})");
    ASSERT_TRUE(std::holds_alternative<board::Submission>(ok));
}

TEST(BoardRateLimit, CountsEachIpv4AddressAndEachIpv6Slash64OnItsOwn) {
    // After the first address's share, whether the second is let through.
    const struct {
        const char *first, *second;
        bool shared;
    } cases[] = {
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.2", false},
        {"2001:db8:0:1::1", "2001:db8:0:1:ffff:1:2:3", true},  // one subscriber's /64
        {"2001:db8:0:1::1", "2001:db8:0:2::1", false},
        {"::ffff:10.0.0.7", "10.0.0.7", true},  // the same IPv4 client on a dual-stack socket
    };
    for (const auto& c : cases) {
        board::RateLimit limit(2);
        EXPECT_TRUE(limit.allow(c.first));
        EXPECT_TRUE(limit.allow(c.first));
        EXPECT_EQ(limit.allow(c.second), !c.shared) << c.first << " then " << c.second;
    }
}

TEST(BoardRateLimit, AFullTableForgetsTheLeastRecentAndLocksNobodyOut) {
    board::RateLimit limit(1);
    // More addresses in a minute than the table holds: each new one is still let through.
    for (uint32_t i = 0; i <= 100000; ++i)
        ASSERT_TRUE(limit.allow(boost::asio::ip::address_v4(0x7f000000u + i).to_string())) << i;
    EXPECT_TRUE(limit.allow("192.0.2.1"));
    // The client seen most recently is the one remembered.
    board::RateLimit small(1, 2);
    EXPECT_TRUE(small.allow("10.0.0.1"));
    EXPECT_TRUE(small.allow("10.0.0.2"));
    EXPECT_FALSE(small.allow("10.0.0.1"));  // seen again: now the most recent
    EXPECT_TRUE(small.allow("10.0.0.3"));   // forgets 10.0.0.2
    EXPECT_FALSE(small.allow("10.0.0.1"));
    EXPECT_TRUE(small.allow("10.0.0.2"));
}

TEST(BoardPage, WithoutAWebPageItLinksToNone) {
    const std::vector<board::Entry> rows{{7, "Ann", 120, 3000, 100, 0, 1, "/play/#replay=abc"}};
    for (bool playable : {true, false}) {
        const std::string page = board::boardPage(rows, false, playable);
        EXPECT_EQ(page.find("#replay=") != std::string::npos, playable) << page;
        EXPECT_EQ(page.find("href=\"/play/\"") != std::string::npos, playable) << page;
        EXPECT_NE(page.find("/api/runs/7/replay"), std::string::npos);
    }
}

}  // namespace
