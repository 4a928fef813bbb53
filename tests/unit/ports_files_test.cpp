// The ports' file door against what a user may name: FIFOs nobody reads,
// devices, folders, loops; the rules the window writes by; the live logs; and
// messages that carry a file's control characters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ports/common/files.h"
#include "ports/common/printable.h"
#include "support.h"

namespace {

std::string contents(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string and raises no error, so compare the
    // result with text that is not empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cases run in order in one workspace, and the alarm is cancelled at the end so that it cannot
// kill a later test.
TEST(PortsFiles, OutputsRefuseWhatTheirRulesRefuseAndNeverWaitOnAFifo) {
    ::alarm(60);  // a write that waits on the FIFO fails here instead of hanging the suite
    test::Workspace w;
    const auto at = [&](const char* name) { return w.path() / name; };
    ::mkfifo(at("fifo").c_str(), 0600);
    std::filesystem::create_directory(at("folder"));
    std::filesystem::create_symlink("/dev/null", at("to-null"));
    // The link points at itself, so following it fails.
    std::filesystem::create_symlink(at("loop"), at("loop"));
    const ports::OutputRules anything{}, window{.regularOnly = true}, durable{.regularOnly = true, .durable = true};
    const struct {
        const char* name;
        ports::OutputRules rules;
        const char* problem;  // empty: written
    } cases[] = {
        {"fifo", anything, "is a FIFO that nobody reads"},
        {"fifo", window, "is not a regular file"},
        {"to-null", anything, ""},
        {"to-null", window, "is not a regular file"},
        {"folder", anything, "is a folder"},
        {"folder", durable, "is a folder"},
        {"loop", window, ""},  // the loop itself is replaced, as the settings save does
        {"new", window, ""},
        {"flushed", durable, ""},
    };
    for (const auto& c : cases) {
        // The result is empty on success and otherwise a whole message: the path between "cannot
        // write " and the problem from the table.
        const auto problem = ports::writeOutput(at(c.name), "bytes", c.rules);
        if (!*c.problem) {
            EXPECT_EQ(problem, std::nullopt) << c.name;
        } else {
            EXPECT_EQ(problem, "cannot write " + at(c.name).string() + ": " + c.problem) << c.name;
        }
    }
    EXPECT_EQ(contents(at("flushed")), "bytes");
    // lstat looks at the name itself without following a link, so a FIFO replaced by a file or a
    // link would be noticed.
    struct stat info {};
    EXPECT_TRUE(::lstat(at("fifo").c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << "the FIFO is left as it was";
    // Writing to the device went through the link. Putting a new file in its place would have
    // removed the link.
    EXPECT_TRUE(std::filesystem::is_symlink(at("to-null")));
    ::alarm(0);
}

TEST(PortsFiles, ALogIsWrittenInPlaceLineByLineAndRefusesAnythingButAFile) {
    ::alarm(60);
    test::Workspace w;
    ::mkfifo((w.path() / "fifo").c_str(), 0600);
    std::filesystem::create_directory(w.path() / "folder");
    for (const char* name : {"fifo", "folder"}) {
        ports::LogFile log;
        // open returns a problem or nothing, so true here means that it refused.
        EXPECT_TRUE(log.open(w.path() / name)) << name;
        EXPECT_FALSE(log.isOpen());
    }
    EXPECT_EQ(ports::LogFile().open("/dev/null"), "cannot write /dev/null: is not a regular file");
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the log opens.
    std::ofstream(w.path() / "log") << "an older, longer log\n";
    ports::LogFile log;
    ASSERT_EQ(log.open(w.path() / "log"), std::nullopt);
    EXPECT_TRUE(log.line("1 abc"));
    // The log is still open while it is read back, so the line cannot be waiting in a buffer. The
    // old text was longer than the new, so any remainder would show.
    EXPECT_EQ(contents(w.path() / "log"), "1 abc\n") << "each line is there at once, the old log gone";
    ::alarm(0);
}

TEST(PortsFiles, MissingIsOnlyNothingThere) {
    test::Workspace w;
    std::filesystem::create_symlink(w.path() / "loop", w.path() / "loop");
    std::ofstream(w.path() / "file") << "x";
    EXPECT_TRUE(ports::missing(w.path() / "absent"));
    // A path below a plain file cannot exist, so it counts as missing too.
    EXPECT_TRUE(ports::missing(w.path() / "file" / "below"));
    EXPECT_FALSE(ports::missing(w.path() / "file"));
    EXPECT_FALSE(ports::missing(w.path() / "loop"));
    EXPECT_FALSE(ports::missing(w.path() / "loop" / "below")) << "a loop is a problem to tell, not an absence";
    // A name too long for the file system is an error of its own and does not show that nothing is
    // there.
    EXPECT_FALSE(ports::missing(w.path() / std::string(5000, 'x')));
}

TEST(PortsFiles, ControlCharactersAreEscapedForTheTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, é and ü", "plain text, é and ü"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\nline\r", "tab\\x09here\\x0aline\\x0d"},
        {"\x7f", "\\x7f"},
        {"\xc2\x9b" "31m", "\\u009b31m"},  // C1 CSI
        {"\xc2\xa0", "\xc2\xa0"},          // no-break space is text
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(ports::printable(raw), shown) << shown;
}

}  // namespace
