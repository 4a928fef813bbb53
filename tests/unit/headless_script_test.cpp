// Key scripts of the headless runner: the line format, its names and its errors.
#include <gtest/gtest.h>

#include "ports/headless/script.h"

namespace {

using headless::KeyEvent;

TEST(HeadlessScript, KindsAndCodesByNumberOrName) {
    EXPECT_EQ(headless::parseKind("press"), KeyEventPress);
    EXPECT_EQ(headless::parseKind("Repeat"), KeyEventPressAlt);
    EXPECT_EQ(headless::parseKind("RELEASE"), KeyEventRelease);
    EXPECT_EQ(headless::parseKind("262"), KeyEventPressAlt);
    // 258 is a well-formed number but no event kind, so a number is checked against the known
    // kinds too.
    for (const char* bad : {"258", "", "presss", "-257"}) EXPECT_FALSE(headless::parseKind(bad)) << bad;

    struct Case {
        const char* word;
        int code;  // -1: refused
    };
    // A bare number is the key code itself, so "5" is code 5, the same as "down", while "digit5"
    // is 53, the character code of '5'. A leading zero does not mean octal, signs are refused, and
    // 65535 is the largest code.
    const Case cases[] = {{"digit1", 49}, {"Digit5", 53}, {"digit9", 57}, {"select", 86}, {"back", 11},
                          {"Up", 3},      {"down", 5},    {"5", 5},       {"53", 53},     {"03", 3},
                          {"65535", 65535}, {"65536", -1}, {"-3", -1},     {"+3", -1},     {"nine", -1},
                          {"digit", -1},  {"digit10", -1}, {"5x", -1},    {"", -1}};
    for (const Case& c : cases) {
        const auto code = headless::parseCode(c.word);
        if (c.code < 0) EXPECT_FALSE(code) << c.word;
        else EXPECT_EQ(code, c.code) << c.word;
    }
}

TEST(HeadlessScript, LinesCommentsAndSeveralEventsALine) {
    std::vector<KeyEvent> events;
    const char* text =
        "# warm up\n"
        "0 press select\n"
        "\n"
        "  12\trelease  86   # trailing comment\n"
        "30 press digit6; 31 release 54;\n"
        "4 262 53";  // no final newline
    // No error object means success. Events are appended in the order written, so tick 4 is still
    // last here, and the semicolon ending a line adds no empty event.
    ASSERT_FALSE(headless::parseScript(text, "keys", events));
    const std::vector<KeyEvent> expected = {
        {0, KeyEventPress, 86}, {12, KeyEventRelease, 86}, {30, KeyEventPress, 54}, {31, KeyEventRelease, 54}, {4, KeyEventPressAlt, 53}};
    EXPECT_EQ(events, expected);
    headless::orderEvents(events);
    // Sorting moves tick 4 from the end to just after tick 0.
    EXPECT_EQ(events[1], (KeyEvent{4, KeyEventPressAlt, 53}));
}

TEST(HeadlessScript, ErrorsNameTheSourceAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"0 press 5\n1 prss 5\n", "k.txt:2: unknown key kind \"prss\""},
        {"\n\n# c\n4 release\n", "k.txt:4: expected TICK KIND CODE, found 2 words"},
        {"x press 5", "k.txt:1: bad tick \"x\""},
        {"-1 press 5", "k.txt:1: bad tick \"-1\""},
        {"4294967296 press 5", "k.txt:1: bad tick"},
        {"1 press 5 6", "k.txt:1: expected TICK KIND CODE, found 4 words"},
        {"1 press 5; 2 press fire", "k.txt:1: unknown key code \"fire\""},
    };
    for (const Case& c : cases) {
        std::vector<KeyEvent> events;
        const auto error = headless::parseScript(c.text, "k.txt", events);
        ASSERT_TRUE(error) << c.text;
        // rfind from position 0 tests for a prefix, so a case may give just the start of a
        // message, as the one with the oversized tick does.
        EXPECT_EQ(error->message.rfind(c.message, 0), 0u) << error->message;
    }
}

// The codes 1 to 5 record the order of writing. Within tick 5 they must stay 1, 3, 5: if a press
// and its release at the same tick changed places, the key would end up held down.
TEST(HeadlessScript, OrderingIsStableWithinATick) {
    std::vector<KeyEvent> events = {{5, KeyEventPress, 1}, {0, KeyEventPress, 2}, {5, KeyEventRelease, 3}, {0, KeyEventRelease, 4}, {5, KeyEventPressAlt, 5}};
    headless::orderEvents(events);
    const std::vector<KeyEvent> expected = {{0, KeyEventPress, 2}, {0, KeyEventRelease, 4}, {5, KeyEventPress, 1}, {5, KeyEventRelease, 3}, {5, KeyEventPressAlt, 5}};
    EXPECT_EQ(events, expected);
}

}  // namespace
