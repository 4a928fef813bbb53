// What each keyboard key and controller button does: a handheld key, or a
// command of the desktop program. The defaults live here, once; the config
// file replaces the list of any action it names.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

enum class Command : uint8_t {
    None,
    Pause,
    FrameAdvance,
    Rewind,
    FastForward,
    SlowMotion,
    SaveState,
    LoadState,
    UndoLoad,
    SlotDown,
    SlotUp,
    Screenshot,
    Gif,
    Fullscreen,
    Filter,
    Palette,
    Quit,
};

struct Action {
    std::string_view name;  // as the config file names it
    uint16_t code;          // the handheld key, or 0 for a command
    Command command;
    std::string_view what;  // the comment --print-config writes beside it
};

// Every action, the handheld keys first.
std::span<const Action> actions();
// The index of an action in actions(), or -1.
int findAction(std::string_view name);
int actionIndex(Command command);

enum : uint8_t { ModShift = 1, ModCtrl = 2, ModAlt = 4 };
// Shift, Ctrl and Alt of SDL's modifier state; the locks and the rest do not count.
uint8_t chordMods(uint16_t sdlMods);

// A key with the modifiers it needs, written "Shift+F12", "Keypad 7", "`" (SDL's key names).
struct Chord {
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    uint8_t mods = 0;
    bool operator==(const Chord&) const = default;
};
// Names are not case-sensitive and may leave out spaces; README's names ("Enter",
// "Page Up") are taken beside SDL's ("Return", "PageUp") and are the ones written.
std::optional<Chord> parseChord(std::string_view text);
std::string chordName(Chord chord);
// Why text is no chord: `unknown key "..."`, with the nearest known keys.
std::string unknownKey(std::string_view text);

// SDL's controller button names ("a", "start", "leftshoulder", "dpup"). A
// D-pad button bound to an action does that action instead of steering.
std::optional<SDL_GameControllerButton> parseButton(std::string_view text);
std::string buttonName(SDL_GameControllerButton button);
std::string unknownButton(std::string_view text);

// What steers a controller's eight directions, each one source of a direction
// ("dpad", "leftstick", "rightstick" in the config file).
enum class Steer : uint8_t { Dpad, LeftStick, RightStick };
std::optional<Steer> parseSteer(std::string_view text);
std::string steerName(Steer steer);
std::string unknownSteer(std::string_view text);
// Every action's name, for the config file's messages.
std::span<const std::string> actionNames();

struct Bindings {
    std::vector<std::vector<Chord>> keys;                       // indexed as actions()
    std::vector<std::vector<SDL_GameControllerButton>> buttons;  // likewise
    std::vector<Steer> steer{Steer::Dpad, Steer::LeftStick};
    bool steers(Steer what) const;

    static Bindings defaults();
    // A command bound to exactly this chord, else the handheld key bound to the
    // key itself whatever the modifiers; null when the key does nothing.
    const Action* forKey(SDL_Scancode key, uint8_t mods) const;
    const Action* forButton(SDL_GameControllerButton button) const;
    bool operator==(const Bindings&) const = default;
};

}  // namespace desktop
