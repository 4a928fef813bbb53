/*
 * Checks which settings file and pictures folder the desktop program picks for a given
 * environment. Each test sets variables through ScopedEnv objects, calls the path function and
 * compares the result. Their destructors run in reverse order, so an inner scope can override a
 * variable and hand back the outer value. The environment belongs to the whole process, so these
 * tests must not run on parallel threads.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied, because a later setenv may invalidate getenv's pointer. An empty optional means
        // the variable was unset, which differs from set but empty.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(DesktopSettingsPath, FollowsXdgDataHome) {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(desktop::defaultSettingsPath(), "/srv/data/morvathelquint/settings");
}

TEST(DesktopSettingsPath, FallsBackToHomeWhenUnsetEmptyOrRelative) {
    ScopedEnv home("HOME", "/home/player");
    // Without the cast, nullptr and the literals would give the list no common type.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv data("XDG_DATA_HOME", value);
        EXPECT_EQ(desktop::defaultSettingsPath(), "/home/player/.local/share/morvathelquint/settings")
            << (value ? value : "(unset)");
    }
}

TEST(DesktopPicturesFolder, FollowsTheVariableThenUserDirsThenTheProgramsOwnFolder) {
    const std::filesystem::path config = std::filesystem::temp_directory_path() / ("mvq-userdirs-" + std::to_string(getpid()));
    std::filesystem::create_directories(config);
    ScopedEnv home("HOME", "/nonexistent/player");
    ScopedEnv xdgConfig("XDG_CONFIG_HOME", config.c_str());
    ScopedEnv pictures("XDG_PICTURES_DIR", nullptr);
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    const std::filesystem::path own = "/srv/data/morvathelquint/pictures";
    struct Case {
        const char* file;  // null: no user-dirs.dirs
        std::filesystem::path folder;
    };
    // The sixth case has three lines that must all be ignored: a comment, a relative path and an
    // unclosed quote.
    const Case cases[] = {
        {nullptr, own},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/nonexistent/player/Bilder"},
        {"  XDG_PICTURES_DIR=\"/srv/shots\"", "/srv/shots"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"", "/nonexistent/player/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"$HOME/\"", own},  // turned off
        {"# XDG_PICTURES_DIR=\"/srv/old\"\nXDG_PICTURES_DIR=\"relative\"\nXDG_PICTURES_DIR=\"/srv/open", own},
        {"XDG_PICTURES_DIR=\"/srv/first\"\nXDG_PICTURES_DIR=\"/srv/last\"", "/srv/last"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(config / "user-dirs.dirs");
        // The temporary stream closes at the end of this statement, so the text is on file before
        // picturesFolder() runs.
        if (c.file) std::ofstream(config / "user-dirs.dirs") << c.file;
        EXPECT_EQ(desktop::picturesFolder(), c.folder) << (c.file ? c.file : "(no file)");
    }
    {
        ScopedEnv named("XDG_PICTURES_DIR", "/srv/env");
        EXPECT_EQ(desktop::picturesFolder(), "/srv/env") << "the variable wins over the file";
    }
    {
        // Neither a relative variable nor a missing HOME/Pictures is the working folder.
        std::filesystem::remove(config / "user-dirs.dirs");
        ScopedEnv relative("XDG_PICTURES_DIR", "shots");
        EXPECT_EQ(desktop::picturesFolder(), own);
        ScopedEnv noData("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(desktop::picturesFolder(), "/nonexistent/player/.local/share/morvathelquint/pictures");
    }
    // Reached even after a mismatch, since EXPECT_EQ does not end the test.
    std::filesystem::remove_all(config);
}
