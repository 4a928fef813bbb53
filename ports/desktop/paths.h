// Where the desktop program keeps its files, by the XDG base directories.
#pragma once

#include <filesystem>

#include "ports/common/files.h"

namespace desktop {

// How the window writes its files: never to a device or FIFO, which could
// hold the window for ever; save states also reach the disk before they count.
constexpr ports::OutputRules WindowOutput{.regularOnly = true};
constexpr ports::OutputRules DurableOutput{.regularOnly = true, .durable = true};

// The settings file's place: $XDG_DATA_HOME/morvathelquint/settings, or under
// ~/.local/share when XDG_DATA_HOME is unset or not absolute.
std::filesystem::path defaultSettingsPath();
// $XDG_CONFIG_HOME/morvathelquint/config.toml, or under ~/.config.
std::filesystem::path defaultConfigPath();
// The save-state slots: $XDG_DATA_HOME/morvathelquint/states/, or under ~/.local/share.
std::filesystem::path statesFolder();
// Where screenshots and GIFs go: $XDG_PICTURES_DIR when absolute, else the
// pictures folder that $XDG_CONFIG_HOME/user-dirs.dirs names, else
// $XDG_DATA_HOME/morvathelquint/pictures; never the working folder.
std::filesystem::path picturesFolder();
// The runs played for a hiscore board: $XDG_DATA_HOME/morvathelquint/board-runs/, or under ~/.local/share.
std::filesystem::path boardRunsFolder();
// The palette and filter last chosen: $XDG_STATE_HOME/morvathelquint/look.toml, or under ~/.local/state.
std::filesystem::path lookPath();
// The game left in progress at the last quit: $XDG_STATE_HOME/morvathelquint/resume.state, or under ~/.local/state.
std::filesystem::path resumePath();
// Left there when a board run was ended by a quit, for the next start to tell: board-left beside it.
std::filesystem::path boardLeftPath();

}  // namespace desktop
