#include "paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace desktop {

namespace {

// The folder an XDG variable names when it is set and absolute, else HOME/fallback.
std::filesystem::path xdgHome(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && *value && std::filesystem::path(value).is_absolute()) return value;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* entry = getpwuid(getuid());
        home = entry && entry->pw_dir ? entry->pw_dir : ".";
    }
    return std::filesystem::path(home) / fallback;
}

}  // namespace

std::filesystem::path defaultSettingsPath() {
    return xdgHome("XDG_DATA_HOME", ".local/share") / "morvathelquint" / "settings";
}

std::filesystem::path defaultConfigPath() { return xdgHome("XDG_CONFIG_HOME", ".config") / "morvathelquint" / "config.toml"; }

std::filesystem::path statesFolder() { return xdgHome("XDG_DATA_HOME", ".local/share") / "morvathelquint" / "states"; }

std::filesystem::path lookPath() { return xdgHome("XDG_STATE_HOME", ".local/state") / "morvathelquint" / "look.toml"; }

}  // namespace desktop
