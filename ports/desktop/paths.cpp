#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "app.h"

namespace desktop {

std::filesystem::path defaultSettingsPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (data && *data && std::filesystem::path(data).is_absolute()) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* entry = getpwuid(getuid());
            home = entry && entry->pw_dir ? entry->pw_dir : ".";
        }
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / "morvathelquint" / "settings";
}

}  // namespace desktop
