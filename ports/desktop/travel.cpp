// The window's side of save states: the slots on disk (states.h), told on the
// terminal and in the window. The snapshot, the restore and what follows it
// are the time-travel layer's.
#include "session.h"

namespace desktop {

void Session::saveState() {
    const std::string slot = std::to_string(travel_.slot());
    std::vector<uint8_t> snapshot;
    if (std::string refused = travel_.saveState(snapshot); !refused.empty()) return status(refused);
    if (std::string problem =
            states_.save(travel_.slot(), snapshot, device_.display(), screen_->palette(), slotAbout());
        !problem.empty())
        return tell("state " + slot + " not saved: " + problem, "State " + slot + " not saved!", true);
    tell("State " + slot + " saved to " + states_.statePath(travel_.slot()).string(), "State " + slot + " saved", false);
}

void Session::loadState() {
    // The slot number is taken once, so the path and all the messages below name the same slot.
    const int at = travel_.slot();
    const std::string slot = std::to_string(at);
    const auto refuse = [&](const std::string& why, const std::string& where = "") {
        tell("state " + slot + " not loaded" + where + ": " + why, "State " + slot + " not loaded: " + why, true);
    };
    if (!travel_.aids()) return status(travel_.loadRefusal());
    // Asked before the disk is touched, so a load that would be refused anyway reads no file. The
    // snapshot can still be turned down by travel_.loadState further on.
    if (std::string refused = travel_.loadRefusal(); !refused.empty()) return refuse(refused);
    ports::SavedState state;
    if (std::string problem = states_.load(at, state); !problem.empty())
        return refuse(problem, " from " + states_.statePath(at).string());
    if (std::string problem = travel_.loadState(state.snapshot); !problem.empty()) return refuse(problem);
    tell("State " + slot + " loaded from " + states_.statePath(at).string(), "State " + slot + " loaded", false);
}

void Session::undoLoad() {
    // Nothing to undo, or no loading now: the answer to the key, like a refused load's.
    if (std::string refused = travel_.undoLoad(); !refused.empty()) return status("Load not undone: " + refused);
    tell("Load undone: back to the game before the load", "Load undone", false);
}

void Session::changeSlot(int by) {
    travel_.changeSlot(by);
    StateFiles::Look look = states_.look(travel_.slot());
    if (look.picture)
        screen_->showPicture(*look.picture, look.caption, SDL_GetTicks64());
    else
        status(look.caption);
}

// What screen a state is taken on, for the slot's caption.
std::string Session::slotAbout() {
    const std::string points = std::to_string(device_.score()) + " points";
    if (device_.onGameOver()) return "game over, " + points;
    if (device_.inGame()) return "in a game, " + points;
    if (device_.onTitle()) return "on the title";
    return "in the menus";
}

}  // namespace desktop
