// The session's input side: keys and buttons to handheld keys or commands.
#include "look.h"
#include "session.h"

namespace desktop {

void Session::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_KEYDOWN:
        if (!event.key.repeat) screen_->keyPressed(SDL_GetTicks64());
        keyDown(event.key);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        screen_->keyPressed(SDL_GetTicks64());
        controllers_.handle(event);
        break;
    case SDL_KEYUP: keyUp(event.key); break;
    case SDL_WINDOWEVENT: windowEvent(event.window); break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        // An unplugged controller's buttons no longer hold fast-forward, slow motion or rewind.
        travel_.releaseGroup(controllerGroup(event.cdevice.which));
        controllers_.handle(event);
        break;
    }
    default: controllers_.handle(event); break;
    }
}

void Session::keyDown(const SDL_KeyboardEvent& key) {
    const SDL_Scancode scancode = key.keysym.scancode;
    const Action* action = config_.bindings.forKey(scancode, chordMods(key.keysym.mod));
    if (!action) return;
    if (action->command != Command::None) return command(keySource(scancode), action->command, true, key.repeat != 0);
    const uint64_t source = keySource(scancode);
    // The Escape that paused is not back when it auto-repeats.
    if (key.repeat && swallowed_.count(source)) return;
    if (!key.repeat && answerLeftGame(action->code)) {
        swallowed_.insert(source);
        return;
    }
    if (action->code == KeyBack && !key.repeat) {
        // Escape no longer throws a game away at one press: it pauses, and back is one more press.
        if (!travel_.paused() && scancode == SDL_SCANCODE_ESCAPE && device_.inGame() && !travel_.playing()) {
            swallowed_.insert(source);
            return travel_.setPaused(true);
        }
        if (travel_.paused()) travel_.setPaused(false);
    }
    travel_.keys().press(source, action->code, key.repeat != 0);
}

void Session::keyUp(const SDL_KeyboardEvent& key) {
    const uint64_t source = keySource(key.keysym.scancode);
    if (swallowed_.erase(source)) return;
    // A key lets go of whatever it held; the others ignore it.
    for (ports::Hold hold : {ports::Hold::Fast, ports::Hold::Slow, ports::Hold::Rewind}) travel_.hold(hold, source, false);
    travel_.keys().release(source);
}

// Fast-forward, slow motion and rewind act while held; the other commands once a press.
void Session::command(uint64_t source, Command which, bool pressed, bool repeat) {
    const auto holdFor = [which] {
        return which == Command::FastForward ? ports::Hold::Fast : which == Command::SlowMotion ? ports::Hold::Slow : ports::Hold::Rewind;
    };
    if (which == Command::FastForward || which == Command::SlowMotion || which == Command::Rewind) {
        if (repeat) return;
        if (const std::string refused = travel_.hold(holdFor(), source, pressed); !refused.empty()) status(refused);
        return;
    }
    if (!pressed || repeat) return;
    // The commands that touch files report their failures themselves; anything
    // else they meet (the file system's own exceptions) is told, and play goes on.
    try {
        switch (which) {
        case Command::Pause: travel_.setPaused(!travel_.paused()); break;
        case Command::FrameAdvance:
            if (const std::string refused = travel_.frameAdvance(); !refused.empty()) status(refused);
            break;
        case Command::SaveState: saveState(); break;
        case Command::LoadState: loadState(); break;
        case Command::UndoLoad: undoLoad(); break;
        case Command::SlotDown: changeSlot(-1); break;
        case Command::SlotUp: changeSlot(1); break;
        case Command::Screenshot: screenshots_.screenshot(device_.display(), screen_->palette(), window_->scale()); break;
        case Command::Gif: screenshots_.toggleGif(device_.display(), screen_->palette(), window_->scale()); break;
        case Command::Fullscreen: window_->toggleFullscreen(); break;
        case Command::Filter: cycleLook(false); break;
        case Command::Palette: cycleLook(true); break;
        case Command::Quit: quit_ = true; break;
        default: break;
        }
    } catch (const std::exception& e) {
        tell(e.what(), "Command failed: see the terminal", true);
    }
}

// A controller's back in a game pauses first, as Escape does (a thumb slips to
// B more easily than to Backspace); while paused it resumes and is back. True
// when the press went into the pause, or answered the offer of the game left.
bool Session::backPausesFirst(uint16_t code) {
    if (answerLeftGame(code)) return true;
    if (code != KeyBack) return false;
    if (!travel_.paused() && device_.inGame() && !travel_.playing()) {
        travel_.setPaused(true);
        return true;
    }
    if (travel_.paused()) travel_.setPaused(false);
    return false;
}

// PAUSED, and what the keys do now, by the keys bound (a second Escape leaving a game is no surprise then).
std::string Session::pausedSign() {
    const auto key = [this](int action) {
        const auto& chords = config_.bindings.keys[std::size_t(action)];
        return chords.empty() ? std::string() : chordName(chords.front());
    };
    std::string sign = "PAUSED";
    if (const std::string pause = key(actionIndex(Command::Pause)); !pause.empty()) {
        sign += "\n" + pause + ": play on";
        if (const std::string step = key(actionIndex(Command::FrameAdvance)); !step.empty()) sign += ", " + step + ": a tick";
    }
    if (device_.inGame())
        if (const std::string back = key(findAction("back")); !back.empty()) sign += "\n" + back + ": leave the game";
    return sign;
}

void Session::cycleLook(bool palette) {
    const auto all = ports::palettes();
    if (palette) {
        std::size_t i = 0;
        while (i < all.size() && &all[i] != &screen_->palette()) ++i;
        screen_->setPalette(all[(i + 1) % all.size()]);
    } else {
        screen_->setFilter(ports::nextFilter(screen_->filter()), device_.display());
    }
    const std::string name(palette ? screen_->palette().name : ports::filterName(screen_->filter()));
    const std::string problem = writeLook(config_.lookPath, std::string(screen_->palette().name), screen_->filter());
    if (!problem.empty()) tell("cannot remember the look: " + problem, "Look not remembered", true);
    status((palette ? "Palette: " : "Filter: ") + name);
}

void Session::windowEvent(const SDL_WindowEvent& window) {
    switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys released while another window has focus never reach us.
        travel_.keys().releaseAll();
        swallowed_.clear();
        travel_.releaseHolds();
        focused_ = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
    case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN: minimised_ = false; break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: screen_->refresh(); break;
    default: break;
    }
}

}  // namespace desktop
