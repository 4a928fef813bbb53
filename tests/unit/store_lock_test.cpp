// The settings lock the native ports store under: one holder at a time, a
// store that waited out its patience told as failed, and a lock file that is
// not a plain file refused rather than followed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "device/device.h"
#include "ports/common/store_lock.h"
#include "store/settings.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

TEST(StoreLock, OneHolderAtATimeAndAWaitThatRunsOutIsTold) {
    test::Workspace ws;
    const fs::path settings = ws.path() / "deeper" / "settings";
    ports::SettingsLock first, second(5ms);
    std::string why;
    ASSERT_TRUE(first.acquire(settings.c_str(), why)) << why;
    EXPECT_TRUE(fs::is_regular_file(ws.path() / "deeper" / "settings.lock")) << "its folder made, the file beside";
    EXPECT_FALSE(second.acquire(settings.c_str(), why));
    EXPECT_NE(why.find(settings.string() + ": another program's store held it"), std::string::npos) << why;
    first.release();
    why.clear();
    EXPECT_TRUE(second.acquire(settings.c_str(), why)) << why;
    second.release();
    second.release();  // a second release is nothing
    EXPECT_TRUE(first.acquire(settings.c_str(), why));
    first.release();
}

TEST(StoreLock, ALinkedSettingsFileIsLockedBesideItsTargetAndAStrangeLockFileIsRefused) {
    test::Workspace ws;
    fs::create_directory(ws.path() / "real");
    test::writeBytes(ws.path() / "real" / "settings", {1});
    fs::create_symlink(ws.path() / "real" / "settings", ws.settings());
    EXPECT_EQ(ports::storeLockPath(ws.settings()), ws.path() / "real" / "settings.lock");

    const fs::path plain = ws.path() / "plain";
    for (const char* kind : {"folder", "fifo", "link"}) {
        SCOPED_TRACE(kind);
        const fs::path at = ports::storeLockPath(plain);
        fs::remove_all(at);
        if (std::string(kind) == "folder") fs::create_directory(at);
        if (std::string(kind) == "fifo") {
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
        }
        if (std::string(kind) == "link") fs::create_symlink(ws.path() / "elsewhere", at);
        ports::SettingsLock lock(5ms);
        std::string why;
        EXPECT_FALSE(lock.acquire(plain.c_str(), why));
        EXPECT_NE(why.find("not stored"), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(ws.path() / "elsewhere")) << "never followed";
    }
}

// Through the device and the system: a store the lock refused writes nothing,
// lists the problem, and the next store adds what it kept.
TEST(StoreLock, ALockedFileIsStoredAtTheNextStore) {
    test::Workspace ws;
    ports::SettingsLock mine(5ms), other;
    device::Options options = ws.options();
    options.storeLock = &mine;
    device::Device dev(options);
    dev.boot();
    std::string why;
    ASSERT_TRUE(other.acquire(ws.settings().c_str(), why));
    noteEnteredScore(500);
    EXPECT_FALSE(dev.storeSettings());
    EXPECT_FALSE(fs::exists(ws.settings()));
    ASSERT_EQ(dev.fileProblems().size(), 1u);
    other.release();
    dev.teardown();
    device::Device reader(ws.options());
    reader.boot();
    EXPECT_EQ(Settings.hiscores[0], 500u);
    reader.teardown();
}

}  // namespace
