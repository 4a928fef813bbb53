#include "paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "ports/common/files.h"

namespace desktop {

namespace {

// The folder an XDG variable names when it is set and absolute, else HOME/fallback.
std::filesystem::path home() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* entry = getpwuid(getuid());
        home = entry && entry->pw_dir ? entry->pw_dir : ".";
    }
    return home;
}

std::filesystem::path xdgHome(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && *value && std::filesystem::path(value).is_absolute()) return value;
    return home() / fallback;
}

// The pictures folder that user-dirs.dirs names, if it names one: a line
// XDG_PICTURES_DIR="$HOME/Pictures" or ="/absolute/path", as the desktop's
// xdg-user-dirs writes it (shell quoting, $HOME the only variable). "$HOME/"
// alone turns the folder off.
std::optional<std::filesystem::path> userPicturesDir() {
    // The file is a dozen short lines; anything large is not it.
    constexpr std::size_t MaxUserDirsBytes = 64u << 10;
    std::string text;
    if (ports::readInput((xdgHome("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs").string(), text, false, MaxUserDirsBytes))
        return std::nullopt;
    std::optional<std::filesystem::path> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string_view key = "XDG_PICTURES_DIR=\"";
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
        at += key.size();
        std::string value;
        bool closed = false;
        for (; at < line.size(); ++at) {
            if (line[at] == '\\' && at + 1 < line.size()) value += line[++at];
            else if (line[at] == '"') {
                closed = true;
                break;
            } else value += line[at];
        }
        if (!closed) continue;
        std::filesystem::path path;
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            const std::string rest = value.substr(std::min<std::size_t>(value.size(), 6));
            if (rest.empty()) {
                found.reset();  // turned off: the program's own folder
                continue;
            }
            path = home() / rest;
        } else if (!value.empty() && value[0] == '/') {
            path = value;
        } else {
            continue;
        }
        found = path;  // the last line wins, as when the shell sources the file
    }
    return found;
}

}  // namespace

std::filesystem::path defaultSettingsPath() {
    return xdgHome("XDG_DATA_HOME", ".local/share") / "morvathelquint" / "settings";
}

std::filesystem::path defaultConfigPath() { return xdgHome("XDG_CONFIG_HOME", ".config") / "morvathelquint" / "config.toml"; }

std::filesystem::path statesFolder() { return xdgHome("XDG_DATA_HOME", ".local/share") / "morvathelquint" / "states"; }

std::filesystem::path boardRunsFolder() { return xdgHome("XDG_DATA_HOME", ".local/share") / "morvathelquint" / "board-runs"; }

std::filesystem::path picturesFolder() {
    // A relative folder would be the working folder's: a checkout, or wherever the program was started.
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR");
        pictures && *pictures && std::filesystem::path(pictures).is_absolute())
        return pictures;
    if (auto named = userPicturesDir()) return *named;
    return xdgHome("XDG_DATA_HOME", ".local/share") / "morvathelquint" / "pictures";
}

std::filesystem::path lookPath() { return xdgHome("XDG_STATE_HOME", ".local/state") / "morvathelquint" / "look.toml"; }

std::filesystem::path resumePath() {
    return xdgHome("XDG_STATE_HOME", ".local/state") / "morvathelquint" / "resume.state";
}

std::filesystem::path boardLeftPath() {
    return xdgHome("XDG_STATE_HOME", ".local/state") / "morvathelquint" / "board-left";
}

}  // namespace desktop
