// The desktop's TOML files against hostile input: the bounds scan that runs
// before the parser, and the config and look readers on files that are not
// what they should be (each told with its path and reason, none hanging).
#include <gtest/gtest.h>

// GCC 12 at -O3 sees an overlapping copy in "literal" + std::string where there
// is none (its bug 105651), depending on what else the test inlines.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config_file.h"
#include "look.h"
#include "toml_bounds.h"

using namespace desktop;

namespace {

// Builds the oversized inputs below; zero times gives an empty string.
std::string repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// A folder of its own for the test's files, removed with the object. The process ID in the name
// keeps test runs at the same time apart.
struct Scratch {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("morvathelquint-files-" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do. Symbolic links are removed themselves and not followed, so the
        // link to /dev/zero is harmless here.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

TEST(DesktopToml, KeysAndNestingPastTheBoundsAreRefusedBeforeParsing) {
    // Expected problems start with line and column, and the column is that of the first character
    // past the bound. In "a.a.a." the dots stand at columns 2, 4, 6, so the 32nd dot, which opens
    // a 33rd part, is at 64. An opening bracket moves it to 65, and "x = {" to 69. For arrays, the
    // 33rd bracket follows the four characters of "x = " and stands at 37. Cases with 32 parts or
    // levels sit exactly on the bound and pass.
    const struct {
        const char* what;
        std::string text;
        const char* problem;  // empty: within the bounds
    } cases[] = {
        {"a key of 40,000 parts", repeat("a.", 40000) + "a = 1\n", "1:64: a key of more than 32 dotted parts"},
        {"a header of 100,000 parts", "[" + repeat("a.", 100000) + "a]\n", "1:65: a key of more than 32 dotted parts"},
        {"a deep key on a later line", "scale = 2\n\n[keyboard." + repeat("b.", 40) + "c]\n", "3:72: a key of more"},
        {"a deep key in an inline table", "x = {" + repeat("a.", 33) + "a = 1}\n", "1:69: a key of more"},
        {"arrays 33 deep", "x = " + repeat("[", 33) + repeat("]", 33) + "\n", "1:37: more than 32 brackets or braces"},
        {"inline tables 33 deep", "x = " + repeat("{a = ", 33) + "1" + repeat("}", 33) + "\n", "more than 32 brackets"},
        {"a key of 32 parts", repeat("a.", 31) + "a = 1\n", ""},
        {"arrays 32 deep", "x = " + repeat("[", 32) + repeat("]", 32) + "\n", ""},
        {"dots in strings", "x = \"" + repeat(".", 100) + "\"\ny = '" + repeat(".", 100) + "'\n", ""},
        {"dots in an escaped string", "x = \"\\\"" + repeat(".", 100) + "\\\\\"\n", ""},
        {"dots in multi-line strings", "x = \"\"\"\n" + repeat(".\n", 100) + "\"\"\"\ny = '''" + repeat(".", 100) + "'''\n", ""},
        {"brackets in strings", "x = \"" + repeat("[{", 100) + "\"\n", ""},
        {"dots in a comment", "# " + repeat(".", 100) + "\nscale = 2\n", ""},
        {"a quoted key with dots", "\"" + repeat("a.", 100) + "\" = 1\n", ""},
        {"floats in a list", "x = [" + repeat("1.5, ", 100) + "2.5]\n", ""},
        {"the printed config", formatConfig(Preferences{}), ""},
    };
    for (const auto& c : cases) {
        const auto problem = tomlBeyondBounds(c.text);
        // Tests the first character: an empty text means the input must be accepted. Otherwise the
        // text need only occur somewhere in the problem, so a case may give just part of the
        // message.
        if (!*c.problem)
            EXPECT_EQ(problem, std::nullopt) << c.what;
        else
            EXPECT_TRUE(problem && problem->find(c.problem) != std::string::npos) << c.what << ": " << problem.value_or("accepted");
    }
}

TEST(DesktopToml, HostileConfigAndLookFilesAreToldWithTheirPathAndReason) {
    ::alarm(60);  // a reader that waits on a FIFO fails here instead of hanging the suite
    Scratch scratch;
    const auto at = [&](const char* name) { return scratch.path / name; };
    ::mkfifo(at("fifo").c_str(), 0600);
    // A link to itself, so resolving it fails with the system's error for too many links.
    std::filesystem::create_symlink(at("loop"), at("loop"));
    std::filesystem::create_directory(at("folder"));
    // A device that never ends: a reader that tried to read it whole would not finish.
    std::filesystem::create_symlink("/dev/zero", at("zero"));
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the readers open it.
    std::ofstream(at("deep")) << repeat("a.", 40000) << "a = 1\n";
    std::ofstream(at("header")) << "[" << repeat("a.", 100000) << "a]\n";
    // 50 folders of 101 characters with the slash make over 5,000, past Linux's limit of 4,096 for
    // a path, while each single name stays under the limit of 255. Nothing is created at this
    // path.
    const std::filesystem::path tooLong = scratch.path / repeat(repeat("x", 100) + "/", 50) / "look.toml";
    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {at("fifo"), "is not a regular file"},
        {at("loop"), "Too many levels of symbolic links"},
        {at("folder"), "is a folder"},
        {at("zero"), "is not a regular file"},
        {at("deep"), ":1:64: a key of more than 32 dotted parts (the file is not read)"},
        {at("header"), ":1:65: a key of more than 32 dotted parts (the file is not read)"},
        {tooLong, "File name too long"},
    };
    for (const auto& c : cases) {
        // A reason that starts with a colon is a position and follows the path directly, as in
        // "deep:1:64: a key"; the others are set off by a colon and a space.
        const std::string expected = c.path.string() + (c.reason[0] == ':' ? "" : ": ") + c.reason;
        Preferences prefs;
        const auto problems = readConfig(c.path, false, prefs);
        // Stops the test unless there is exactly one problem, so that the index below is valid.
        ASSERT_EQ(problems.size(), 1u) << c.path;
        EXPECT_EQ(problems[0], expected);
        // Both readers must word the same failure identically, although one returns a list and the
        // other a single text.
        EXPECT_EQ(readLook(c.path).problem, expected);
    }
    EXPECT_EQ(readLook(at("absent")).problem, "") << "no look remembered yet is no problem";
    Preferences untouched;
    EXPECT_TRUE(readConfig(at("absent"), false, untouched).empty());
    ::alarm(0);
}
