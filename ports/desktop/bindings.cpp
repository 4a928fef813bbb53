/*
 * Holds the table of actions and turns bindings between text and SDL's key and button codes, then
 * answers which action an input triggers. An action's position in the table is its identity: the
 * binding lists are parallel to it, so a lookup by name gives the index at which its keys and
 * buttons are stored. Text goes through parsing to a chord or button, and a failed parse has a
 * partner that builds the message with the nearest names. The defaults take the same path from
 * text, so the built-in bindings are spelled by the rules the parsers accept.
 */
#include "bindings.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "host/host.h"
#include "nearest_names.h"

namespace desktop {

namespace {

// The handheld keys carry a code and Command::None, the commands a code of 0, and the lookups tell
// the two kinds apart by the command alone. The order matters beyond display: where two actions
// share an input, the earlier row of the kind being searched wins.
constexpr std::array<Action, 29> Actions = {{
    {"digit1", '1', Command::None, "\"1\": steer up-left"},
    {"digit2", '2', Command::None, "\"2\": steer up, the highlight up"},
    {"digit3", '3', Command::None, "\"3\": steer up-right"},
    {"digit4", '4', Command::None, "\"4\": steer left"},
    {"digit5", '5', Command::None, "\"5\": fire"},
    {"digit6", '6', Command::None, "\"6\": steer right"},
    {"digit7", '7', Command::None, "\"7\": steer down-left"},
    {"digit8", '8', Command::None, "\"8\": steer down, the highlight down"},
    {"digit9", '9', Command::None, "\"9\": steer down-right"},
    {"select", KeySelect, Command::None, "select: choose, leave a screen"},
    {"back", KeyBack, Command::None, "back (Escape during a game pauses first)"},
    {"up", KeyCursorUp, Command::None, "cursor up"},
    {"down", KeyCursorDown, Command::None, "cursor down"},
    {"pause", 0, Command::Pause, "pause and resume"},
    {"frame_advance", 0, Command::FrameAdvance, "one tick while paused"},
    {"rewind", 0, Command::Rewind, "hold: play time backwards"},
    {"fast_forward", 0, Command::FastForward, "hold: four times the speed"},
    {"slow_motion", 0, Command::SlowMotion, "hold: half the speed (or a quarter, see slow_motion above)"},
    {"save_state", 0, Command::SaveState, "save a state in the current slot"},
    {"load_state", 0, Command::LoadState, "load the current slot's state"},
    {"undo_load", 0, Command::UndoLoad, "back to the game the last load replaced (once)"},
    {"slot_down", 0, Command::SlotDown, "the slot before"},
    {"slot_up", 0, Command::SlotUp, "the slot after"},
    {"screenshot", 0, Command::Screenshot, "a PNG of the display"},
    {"gif", 0, Command::Gif, "start or stop an animated GIF"},
    {"fullscreen", 0, Command::Fullscreen, "fullscreen on and off"},
    {"filter", 0, Command::Filter, "the next display filter"},
    {"palette", 0, Command::Palette, "the next palette"},
    {"quit", 0, Command::Quit, "quit (the settings are stored)"},
}};

// Bindings as text, parsed only when defaults() runs; the views point at string literals, so they
// stay valid.
struct Default {
    std::string_view action;
    std::vector<std::string_view> keys, buttons;
};

// Each action here must be a name in Actions, and each key and button must parse, because
// defaults() uses the results without testing them. An action left out simply starts with no
// bindings.
const std::vector<Default>& defaultTable() {
    static const std::vector<Default> table = {
        {"digit1", {"1", "Keypad 7"}, {}},
        {"digit2", {"2", "Keypad 8", "Up", "W"}, {}},
        {"digit3", {"3", "Keypad 9"}, {}},
        {"digit4", {"4", "Keypad 4", "Left", "A"}, {}},
        {"digit5", {"5", "Keypad 5", "Space", "Z"}, {"a"}},
        {"digit6", {"6", "Keypad 6", "Right", "D"}, {}},
        {"digit7", {"7", "Keypad 1"}, {}},
        {"digit8", {"8", "Keypad 2", "Down", "S"}, {}},
        {"digit9", {"9", "Keypad 3"}, {}},
        {"select", {"Enter", "Keypad Enter"}, {"start"}},
        {"back", {"Escape", "Backspace"}, {"b", "back"}},
        {"up", {"Page Up"}, {}},
        {"down", {"Page Down"}, {}},
        {"pause", {"P", "Pause"}, {}},
        {"frame_advance", {"K"}, {}},
        {"rewind", {"R", "`"}, {"leftshoulder"}},
        {"fast_forward", {"Tab", "L"}, {"rightshoulder"}},
        {"slow_motion", {"E"}, {"y"}},
        {"save_state", {"F2"}, {}},
        {"load_state", {"F4"}, {}},
        {"undo_load", {"Shift+F4"}, {}},
        {"slot_down", {"F6"}, {}},
        {"slot_up", {"F7"}, {}},
        {"screenshot", {"F12"}, {}},
        {"gif", {"Shift+F12"}, {}},
        {"fullscreen", {"F11", "Alt+Enter", "Alt+Keypad Enter"}, {}},
        {"filter", {"F8"}, {}},
        {"palette", {"F9"}, {}},
        {"quit", {"Ctrl+Q"}, {}},
    };
    return table;
}

// The length is compared first because std::equal reads as many characters from text as the prefix
// has. The casts keep negative char values out of std::tolower, which does not accept them.
bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Keys that README's table (and most players) call otherwise than SDL does;
// the first of each key is the name the program writes.
constexpr std::array<std::pair<std::string_view, SDL_Scancode>, 11> KeyAliases = {{
    {"Enter", SDL_SCANCODE_RETURN},
    {"Page Up", SDL_SCANCODE_PAGEUP},
    {"Page Down", SDL_SCANCODE_PAGEDOWN},
    {"Esc", SDL_SCANCODE_ESCAPE},
    {"Spacebar", SDL_SCANCODE_SPACE},
    {"PgUp", SDL_SCANCODE_PAGEUP},
    {"PgDn", SDL_SCANCODE_PAGEDOWN},
    {"Del", SDL_SCANCODE_DELETE},
    {"Ins", SDL_SCANCODE_INSERT},
    {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK},
    {"Keypad Return", SDL_SCANCODE_KP_ENTER},
}};

// A key by its folded name: SDL's names, the aliases, and a keypad key as
// "KP 5", "Numpad 5" or "Keypad5".
SDL_Scancode keyFromName(std::string_view text) {
    // Both sides of every comparison below are folded, so the spelling typed and the spelling in a
    // table meet in one form.
    std::string folded = foldName(text);
    for (std::string_view prefix : {"numpad", "kp"})
        if (folded.size() > prefix.size() && folded.starts_with(prefix)) {
            // One prefix is replaced at most: "kp5" becomes "keypad5", which is the folded "Keypad
            // 5". A bare "kp" is left alone, as no key would follow it.
            folded = "keypad" + folded.substr(prefix.size());
            break;
        }
    for (auto [alias, key] : KeyAliases)
        if (foldName(alias) == folded) return key;
    // SDL gives an empty name to scancodes it has no name for, and those are passed over. The scan
    // starts after UNKNOWN because that value is the answer for no match.
    for (int key = SDL_SCANCODE_UNKNOWN + 1; key < SDL_NUM_SCANCODES; ++key) {
        const char* name = SDL_GetScancodeName(SDL_Scancode(key));
        if (*name && foldName(name) == folded) return SDL_Scancode(key);
    }
    return SDL_SCANCODE_UNKNOWN;
}

// This order is also the order in which chordName writes modifiers, whatever order they were typed
// in.
constexpr std::array<std::pair<std::string_view, uint8_t>, 3> Modifiers = {{{"Shift+", ModShift}, {"Ctrl+", ModCtrl}, {"Alt+", ModAlt}}};

}  // namespace

std::span<const Action> actions() { return Actions; }

// The list is built on the first call and not changed afterwards, so the returned span stays
// valid.
std::span<const std::string> actionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Action& a : Actions) all.emplace_back(a.name);
        return all;
    }();
    return names;
}

// The match is exact, case included. The index also serves for Bindings::keys and
// Bindings::buttons.
int findAction(std::string_view name) {
    const auto& all = Actions;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].name == name) return int(i);
    return -1;
}

// Command::None is refused because all the handheld keys share it; without the test, asking for it
// would return 0, the row of "digit1".
int actionIndex(Command command) {
    const auto& all = Actions;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].command == command && command != Command::None) return int(i);
    return -1;
}

// SDL's KMOD masks cover the left and right key of each pair, so either side counts: left Ctrl
// with right Shift gives 2 | 1 = 3.
uint8_t chordMods(uint16_t sdlMods) {
    return uint8_t(((sdlMods & KMOD_SHIFT) ? ModShift : 0) | ((sdlMods & KMOD_CTRL) ? ModCtrl : 0) |
                   ((sdlMods & KMOD_ALT) ? ModAlt : 0));
}

std::optional<Chord> parseChord(std::string_view text) {
    Chord chord;
    for (bool more = true; more;) {
        more = false;
        // Passes repeat until one removes nothing, so modifiers may come in any order.
        // "ctrl+shift+F4" loses "ctrl+" in the first pass and "shift+" in the second, leaving F4
        // with mods 3. A prefix with nothing after it is not removed, and the whole text is then
        // looked up as a key.
        for (auto [prefix, bit] : Modifiers)
            if (text.size() > prefix.size() && startsWithCaseless(text, prefix)) {
                chord.mods |= bit;
                text.remove_prefix(prefix.size());
                more = true;
            }
    }
    chord.key = keyFromName(text);
    if (chord.key == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    return chord;
}

namespace {

// The first alias in the table wins, so Page Up is written "Page Up" and not "PgUp". Whichever
// name is chosen, keyFromName reads it back.
std::string keyName(SDL_Scancode key) {
    for (auto [alias, aliased] : KeyAliases)
        if (aliased == key) return std::string(alias);
    return SDL_GetScancodeName(key);
}

// Every key's names, the aliases first.
const std::vector<std::string>& keyNames() {
    // A key with an alias is listed under SDL's name too, so a misspelling of either can find its
    // neighbour.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (auto [alias, key] : KeyAliases) all.emplace_back(alias);
        for (int key = SDL_SCANCODE_UNKNOWN + 1; key < SDL_NUM_SCANCODES; ++key)
            if (const char* name = SDL_GetScancodeName(SDL_Scancode(key)); *name) all.emplace_back(name);
        return all;
    }();
    return names;
}

const std::vector<std::string>& buttonNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
            if (const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button)))
                all.emplace_back(name);
        return all;
    }();
    return names;
}

}  // namespace

// The result parses back to an equal chord: mods 3 with F4 gives "Shift+Ctrl+F4".
std::string chordName(Chord chord) {
    std::string name;
    for (auto [prefix, bit] : Modifiers)
        if (chord.mods & bit) name += prefix;
    return name + keyName(chord.key);
}

std::string unknownKey(std::string_view text) {
    // The modifiers were read; the nearest keys are offered with them.
    std::string_view key = text;
    // The same stripping as in parseChord, under the same conditions, but text itself is kept
    // whole for the message.
    for (bool more = true; more;) {
        more = false;
        for (auto [prefix, bit] : Modifiers)
            if (key.size() > prefix.size() && startsWithCaseless(key, prefix)) {
                key.remove_prefix(prefix.size());
                more = true;
            }
    }
    // Prefixes only come off the front, so the difference in length is the modifiers as typed:
    // "Ctrl+Entr" has 9 characters, 4 remain, and the first 5 are "Ctrl+". Putting them before
    // every candidate leaves only the key part to differ in the comparison.
    const std::string mods(text.substr(0, text.size() - key.size()));
    std::vector<std::string> known;
    for (const std::string& name : keyNames()) known.push_back(mods + name);
    return unknownName("key", text, known);
}

std::optional<SDL_GameControllerButton> parseButton(std::string_view text) {
    // The copy supplies the terminating null that SDL needs and a string_view does not promise.
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(std::string(text).c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) return std::nullopt;
    return button;
}

std::string buttonName(SDL_GameControllerButton button) {
    const char* name = SDL_GameControllerGetStringForButton(button);
    // A std::string must not be built from a null pointer, so a button without a name becomes "".
    return name ? name : "";
}

std::string unknownButton(std::string_view text) { return unknownName("button", text, buttonNames()); }

Bindings Bindings::defaults() {
    Bindings b;
    // Both lists get a slot for every action, even one with no bindings, because forKey and
    // forButton index them by action without a bounds check.
    b.keys.resize(actions().size());
    b.buttons.resize(actions().size());
    for (const Default& d : defaultTable()) {
        const auto i = std::size_t(findAction(d.action));
        for (auto key : d.keys) b.keys[i].push_back(*parseChord(key));
        for (auto button : d.buttons) b.buttons[i].push_back(*parseButton(button));
    }
    return b;
}

// Commands are tried first, and need the exact modifiers. Alt+Enter therefore reaches "fullscreen"
// by default, while Ctrl+Enter matches no command and falls through to "select". In the second
// pass modifiers are ignored on both sides, so a handheld key still works while Shift is held. The
// pointer is into the static table and does not expire.
const Action* Bindings::forKey(SDL_Scancode key, uint8_t mods) const {
    const auto all = actions();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].command != Command::None && std::ranges::find(keys[i], Chord{key, mods}) != keys[i].end()) return &all[i];
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].command == Command::None &&
            std::ranges::any_of(keys[i], [key](Chord c) { return c.key == key; }))
            return &all[i];
    return nullptr;
}

namespace {
constexpr std::array<std::pair<std::string_view, Steer>, 3> SteerNames = {
    {{"dpad", Steer::Dpad}, {"leftstick", Steer::LeftStick}, {"rightstick", Steer::RightStick}}};
}  // namespace

// Unlike key names, these must match exactly, case included.
std::optional<Steer> parseSteer(std::string_view text) {
    for (auto [name, steer] : SteerNames)
        if (name == text) return steer;
    return std::nullopt;
}

std::string steerName(Steer steer) {
    for (auto [name, s] : SteerNames)
        if (s == steer) return std::string(name);
    return {};
}

std::string unknownSteer(std::string_view text) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (auto [name, steer] : SteerNames) all.emplace_back(name);
        return all;
    }();
    return unknownName("steering", text, names);
}

bool Bindings::steers(Steer what) const { return std::ranges::find(steer, what) != steer.end(); }

// Buttons have no modifiers, so one pass in table order is enough. A button bound to both a
// handheld key and a command gives the handheld key, whose rows come first.
const Action* Bindings::forButton(SDL_GameControllerButton button) const {
    const auto all = actions();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (std::ranges::find(buttons[i], button) != buttons[i].end()) return &all[i];
    return nullptr;
}

}  // namespace desktop
