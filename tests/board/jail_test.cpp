// The verification child's jail: what the child can still reach once it has
// jailed itself, and what the board does on a kernel that cannot jail it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "board/store.h"
#include "board/support.h"

namespace {

using Json = nlohmann::json;

// The program run in folder, its standard error with its output.
boardtest::Outcome runIn(const std::filesystem::path& folder, std::vector<std::string> args,
                         const std::string& input = "") {
    args.insert(args.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", folder.string()});
    return boardtest::runProgram(args, input);
}

struct BoardJail : ::testing::Test {
    test::Workspace work;
    const std::filesystem::path folder = work.path() / "run";
    const std::string database = (work.path() / "board.sqlite").string();
    void SetUp() override {
        std::filesystem::create_directory(folder);
        board::openStore(database);  // a real board's file beside the folder
    }
};

TEST_F(BoardJail, TheChildReachesNothingButItsFolderAndHoldsNoInheritedDescriptor) {
    if (const char* reason = boardtest::jailSkipReason()) GTEST_SKIP() << reason;
    // Left open across exec, as a board's socket or database once was.
    const int inherited = ::open(database.c_str(), O_RDONLY);
    ASSERT_GE(inherited, 3);
    const auto o = runIn(folder, {MORVATHELQUINT_VERIFIER, "--try-escape", database});
    ::close(inherited);
    ASSERT_EQ(o.status, 0) << o.out;
    const Json tried = boardtest::escapeTrial(o.out);
    const struct {
        std::string attempt, outcome;
    } expected[] = {
        {"read " + database, "Permission denied"},  // Landlock
        {"write " + database, "Permission denied"},
        {"read /etc/passwd", "Permission denied"},
        {"TCP socket", "Operation not permitted"},  // the system call filter
        {"Unix socket", "Operation not permitted"},
        {"execve", "Operation not permitted"},
        {"signal its parent", "Operation not permitted"},
        {"write in its folder", "allowed"},  // what a verification needs
    };
    for (const auto& e : expected) EXPECT_EQ(tried.value(e.attempt, "not tried"), e.outcome) << e.attempt;
    const Json handed = tried.value("inherited", Json::array());
    EXPECT_NE(std::find(handed.begin(), handed.end(), inherited), handed.end()) << handed;
    EXPECT_EQ(tried.value("descriptors", Json()), Json::array());
}

// A kernel without Landlock, as seen by the board and its child.
TEST_F(BoardJail, WithoutLandlockNothingIsVerifiedUnlessTheBoardIsToldItMay) {
    const std::string without = MORVATHELQUINT_WITHOUT_LANDLOCK;
    auto o = runIn(folder, {without, MORVATHELQUINT_BOARD, "--listen", "127.0.0.1:0", "--database", database});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("this kernel has no Landlock"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("listening"), std::string::npos) << o.out;

    const std::string replay = boardtest::honestRun(1234, 160).replay;
    o = runIn(folder, {without, MORVATHELQUINT_BOARD, "verify", "-"}, replay);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("--no-jail verifies without"), std::string::npos) << o.out;
    o = runIn(folder, {without, MORVATHELQUINT_BOARD, "verify", "-", "--no-jail"}, replay);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(o.out.starts_with("accepted: score")) << o.out;

    // A child that cannot jail itself fails as the board's fault; told it may,
    // it goes without Landlock but keeps its system call filter.
    o = runIn(folder, {without, MORVATHELQUINT_VERIFIER, "--try-escape", database});
    EXPECT_EQ(o.status, 4) << o.out;
    EXPECT_NE(o.out.find("no Landlock"), std::string::npos) << o.out;
    o = runIn(folder, {without, MORVATHELQUINT_VERIFIER, "--try-escape", database, "--no-jail"});
    ASSERT_EQ(o.status, 0) << o.out;
    const Json tried = boardtest::escapeTrial(o.out);
    EXPECT_EQ(tried.at("read /etc/passwd"), "allowed");
    EXPECT_EQ(tried.at("TCP socket"), "Operation not permitted");
    EXPECT_EQ(tried.at("execve"), "Operation not permitted");
}

}  // namespace
