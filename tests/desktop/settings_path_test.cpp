#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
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
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv data("XDG_DATA_HOME", value);
        EXPECT_EQ(desktop::defaultSettingsPath(), "/home/player/.local/share/morvathelquint/settings")
            << (value ? value : "(unset)");
    }
}
