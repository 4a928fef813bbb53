// The default keys and buttons, how a key with modifiers finds its action,
// and the config file: read, reported, printed and read back.
#include "bindings.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <utility>

#include "config_file.h"

using namespace desktop;

namespace {

// Gives 0 both when the key has no action and when its action is a command, so a 0 in a test says
// only that the key sends no handheld code. F12 is the second case: it finds Screenshot, and its
// code is not looked at.
uint16_t codeOf(SDL_Scancode key, uint8_t mods = 0) {
    const Action* a = Bindings::defaults().forKey(key, mods);
    return a && a->command == Command::None ? a->code : 0;
}

// Command::None stands both for a key with no action and for one that just sends a handheld code.
// A test that must tell these two apart has to ask codeOf as well.
Command commandOf(SDL_Scancode key, uint8_t mods = 0) {
    const Action* a = Bindings::defaults().forKey(key, mods);
    return a ? a->command : Command::None;
}

}  // namespace

TEST(DesktopBindings, EveryDefaultKeySendsItsHandheldCode) {
    // Codes in quotes are character values and bare numbers are raw codes: Page Down sends 5,
    // while the key 5 sends '5', which is 53. The rows with 0 at the end pin down keys that must
    // send nothing.
    const std::pair<SDL_Scancode, uint16_t> table[] = {
        {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_9, '9'},
        // The keypad turned upside down: the key above 5 steers up.
        {SDL_SCANCODE_KP_7, '1'}, {SDL_SCANCODE_KP_8, '2'}, {SDL_SCANCODE_KP_9, '3'},
        {SDL_SCANCODE_KP_4, '4'}, {SDL_SCANCODE_KP_5, '5'}, {SDL_SCANCODE_KP_6, '6'},
        {SDL_SCANCODE_KP_1, '7'}, {SDL_SCANCODE_KP_2, '8'}, {SDL_SCANCODE_KP_3, '9'},
        {SDL_SCANCODE_UP, '2'}, {SDL_SCANCODE_DOWN, '8'}, {SDL_SCANCODE_LEFT, '4'}, {SDL_SCANCODE_RIGHT, '6'},
        {SDL_SCANCODE_W, '2'}, {SDL_SCANCODE_S, '8'}, {SDL_SCANCODE_A, '4'}, {SDL_SCANCODE_D, '6'},
        {SDL_SCANCODE_SPACE, '5'}, {SDL_SCANCODE_Z, '5'}, {SDL_SCANCODE_RETURN, 86}, {SDL_SCANCODE_KP_ENTER, 86},
        {SDL_SCANCODE_ESCAPE, 11}, {SDL_SCANCODE_BACKSPACE, 11}, {SDL_SCANCODE_PAGEUP, 3}, {SDL_SCANCODE_PAGEDOWN, 5},
        {SDL_SCANCODE_0, 0}, {SDL_SCANCODE_KP_0, 0}, {SDL_SCANCODE_X, 0}, {SDL_SCANCODE_F12, 0},
    };
    for (auto [scancode, code] : table) EXPECT_EQ(codeOf(scancode), code) << SDL_GetScancodeName(scancode);
    // A handheld key does not care for modifiers: Shift+Up still steers.
    EXPECT_EQ(codeOf(SDL_SCANCODE_UP, ModShift), '2');
}

TEST(DesktopBindings, CommandsNeedTheirExactModifiers) {
    // Several keys stand here twice with other modifiers: F4 loads a state, and with Shift it
    // undoes the load. The last two rows check both ways to miss: Q lacks the Ctrl that Quit
    // needs, and F12 has a Ctrl that neither of its commands asks for.
    const std::tuple<SDL_Scancode, uint8_t, Command> table[] = {
        {SDL_SCANCODE_P, 0, Command::Pause},
        {SDL_SCANCODE_PAUSE, 0, Command::Pause},
        {SDL_SCANCODE_K, 0, Command::FrameAdvance},
        {SDL_SCANCODE_R, 0, Command::Rewind},
        {SDL_SCANCODE_GRAVE, 0, Command::Rewind},
        {SDL_SCANCODE_TAB, 0, Command::FastForward},
        {SDL_SCANCODE_E, 0, Command::SlowMotion},
        {SDL_SCANCODE_F2, 0, Command::SaveState},
        {SDL_SCANCODE_F4, 0, Command::LoadState},
        {SDL_SCANCODE_F4, ModShift, Command::UndoLoad},
        {SDL_SCANCODE_F6, 0, Command::SlotDown},
        {SDL_SCANCODE_F7, 0, Command::SlotUp},
        {SDL_SCANCODE_F12, 0, Command::Screenshot},
        {SDL_SCANCODE_F12, ModShift, Command::Gif},
        {SDL_SCANCODE_F11, 0, Command::Fullscreen},
        {SDL_SCANCODE_RETURN, ModAlt, Command::Fullscreen},
        {SDL_SCANCODE_KP_ENTER, ModAlt, Command::Fullscreen},
        {SDL_SCANCODE_Q, ModCtrl, Command::Quit},
        {SDL_SCANCODE_F8, 0, Command::Filter},
        {SDL_SCANCODE_F9, 0, Command::Palette},
        {SDL_SCANCODE_Q, 0, Command::None},
        {SDL_SCANCODE_F12, ModCtrl, Command::None},
    };
    // The cast makes the message show the modifiers as a number; a uint8_t would be streamed as a
    // character.
    for (auto [key, mods, command] : table)
        EXPECT_EQ(commandOf(key, mods), command) << int(mods) << "+" << SDL_GetScancodeName(key);
    // Return sends 86 by itself, and handheld keys ignore modifiers, so both bindings fit this
    // chord. The exact chord of the command has to win over the handheld key, or Alt+Return would
    // select and not switch to fullscreen.
    EXPECT_EQ(codeOf(SDL_SCANCODE_RETURN, ModAlt), 0) << "Alt+Return is fullscreen, not select";
    // Commands compare modifiers exactly, so a Num Lock or Caps Lock bit let through here would
    // stop each of them from matching while that lock is on.
    EXPECT_EQ(chordMods(KMOD_LSHIFT | KMOD_NUM | KMOD_CAPS), ModShift) << "the locks do not count";
}

TEST(DesktopBindings, ChordNamesReadBack) {
    for (const char* name : {"Shift+F12", "Ctrl+Q", "Alt+Keypad Enter", "`", "Keypad 7", "Ctrl+Shift+Alt+A"}) {
        const auto chord = parseChord(name);
        // Must end the test on failure, because the next line dereferences the chord.
        ASSERT_TRUE(chord) << name;
        // Compares chords and not text, since several spellings may name one chord: "Return" is
        // written back as "Enter".
        EXPECT_EQ(parseChord(chordName(*chord)), chord) << name;
    }
    EXPECT_EQ(parseChord("shift+f12"), parseChord("Shift+F12")) << "names are not case-sensitive";
    // The plus is both the separator and a part of this name, so cutting the text at each plus
    // would leave no key after "Keypad ".
    EXPECT_EQ(parseChord("Keypad +")->key, SDL_SCANCODE_KP_PLUS) << "a plus in the key's own name";
    // Here the plus does end a modifier and no key follows, so the whole chord is refused.
    EXPECT_FALSE(parseChord("Shift+"));
    // An unknown modifier refuses the chord; dropping it would quietly bind plain Q.
    EXPECT_FALSE(parseChord("Hyper+Q"));
    // README's names, SDL's, and the keypad's as players write them.
    const std::pair<const char*, Chord> named[] = {
        {"Enter", {SDL_SCANCODE_RETURN}},
        {"Return", {SDL_SCANCODE_RETURN}},
        {"Escape", {SDL_SCANCODE_ESCAPE}},
        {"esc", {SDL_SCANCODE_ESCAPE}},
        {"Space", {SDL_SCANCODE_SPACE}},
        {"Page Up", {SDL_SCANCODE_PAGEUP}},
        {"pagedown", {SDL_SCANCODE_PAGEDOWN}},
        {"Backspace", {SDL_SCANCODE_BACKSPACE}},
        {"Keypad 5", {SDL_SCANCODE_KP_5}},
        {"keypad5", {SDL_SCANCODE_KP_5}},
        {"KP 5", {SDL_SCANCODE_KP_5}},
        {"Numpad 7", {SDL_SCANCODE_KP_7}},
        {"Keypad Enter", {SDL_SCANCODE_KP_ENTER}},
        {"Alt+Enter", {SDL_SCANCODE_RETURN, ModAlt}},
        {"Scroll Lock", {SDL_SCANCODE_SCROLLLOCK}},
    };
    // The names match without regard to case or to the space in "Page Up" and "Keypad 5", and KP
    // and Numpad stand for Keypad. A Chord listed with its key alone is one without modifiers.
    for (const auto& [name, chord] : named) EXPECT_EQ(parseChord(name), chord) << name;
    EXPECT_FALSE(parseChord("KP")) << "a prefix alone is no key";
    EXPECT_EQ(chordName(*parseChord("Return")), "Enter") << "written as README names it";
    EXPECT_EQ(chordName(*parseChord("Ctrl+pageup")), "Ctrl+Page Up");
    EXPECT_EQ(parseButton("dpup"), SDL_CONTROLLER_BUTTON_DPAD_UP) << "a D-pad button can be bound too";
    EXPECT_FALSE(parseButton("wheel"));
    EXPECT_EQ(parseButton("leftshoulder"), SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    const Bindings b = Bindings::defaults();
    EXPECT_EQ(b.forButton(SDL_CONTROLLER_BUTTON_A)->code, '5');
    EXPECT_EQ(b.forButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)->command, Command::Rewind);
    EXPECT_EQ(b.forButton(SDL_CONTROLLER_BUTTON_Y)->command, Command::SlowMotion);
    // X is free by default, so when the config test below finds Rewind on it, the binding can only
    // have come from the file.
    EXPECT_EQ(b.forButton(SDL_CONTROLLER_BUTTON_X), nullptr);
}

TEST(DesktopConfig, ReadsEverySettingAndReplacesOnlyTheListsItNames) {
    Preferences prefs;
    const auto problems = parseConfig(R"(
scale = 5
palette = "lcd"
filter = "ghost"
pause_on_focus_loss = false
slow_motion = "quarter"
[keyboard]
digit5 = ["J", "Space"]
save_state = ["Ctrl+S"]
[controller]
rewind = ["x"]
[board]
name = " Zoë <b> "
)",
                                      "config.toml", prefs);
    // The message after << is evaluated only when the check fails, and then there is at least one
    // problem, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(prefs.scale, 5);
    EXPECT_EQ(prefs.boardName, " Zoë <b> ") << "the board trims and checks the rest";
    EXPECT_EQ(prefs.palette, "lcd");
    EXPECT_EQ(prefs.filter, ports::Filter::Ghost);
    EXPECT_FALSE(prefs.pauseOnFocusLoss);
    EXPECT_EQ(prefs.slowDivisor, ports::SlowQuarter);
    EXPECT_EQ(prefs.bindings.forKey(SDL_SCANCODE_J, 0)->code, '5');
    // Z sent '5' by default. The file's list for digit5 names only J and Space, so Z must lose its
    // action and not stay beside them.
    EXPECT_EQ(prefs.bindings.forKey(SDL_SCANCODE_Z, 0), nullptr) << "the list replaces the defaults";
    // S alone still steers down by default and would take any modifier, so this also checks that a
    // chord from the file goes before a handheld key.
    EXPECT_EQ(prefs.bindings.forKey(SDL_SCANCODE_S, ModCtrl)->command, Command::SaveState);
    EXPECT_EQ(prefs.bindings.forKey(SDL_SCANCODE_F2, 0), nullptr);
    EXPECT_EQ(prefs.bindings.forKey(SDL_SCANCODE_W, 0)->code, '2') << "what the file leaves out keeps its default";
    EXPECT_EQ(prefs.bindings.forButton(SDL_CONTROLLER_BUTTON_X)->command, Command::Rewind);
    // The controller lists follow the same rule: naming x for rewind takes it off the left
    // shoulder.
    EXPECT_EQ(prefs.bindings.forButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), nullptr);
}

TEST(DesktopConfig, ProblemsNameTheLineAndColumnAndKeepTheDefaults) {
    struct Case {
        const char* text;
        std::string problem;
    };
    const Case cases[] = {
        {"scale = 99", "config.toml:1:9: scale must be a whole number from 0 (the default) to 64"},
        {"scale = \"big\"", "config.toml:1:9: scale must be a whole number from 0 (the default) to 64"},
        {"\npalette = \"pink\"", "config.toml:2:11: palette must be one of grey, lcd, amber"},
        {"filter = 3", "config.toml:1:10: filter must be one of none, ghost, grid"},
        {"pause_on_focus_loss = 1", "config.toml:1:23: pause_on_focus_loss must be true or false"},
        {"slow_motion = \"tenth\"", "config.toml:1:15: slow_motion must be \"half\" or \"quarter\""},
        {"volume = 3", "config.toml:1:1: unknown setting \"volume\""},
        {"[keyboard]\n  jump = [\"J\"]", "config.toml:2:3: unknown action \"jump\""},
        {"[keyboard]\n  paus = [\"J\"]", "config.toml:2:3: unknown action \"paus\"; did you mean \"pause\"?"},
        {"[keyboard]\ndigit5 = [\"J\", \"Nope\"]", "config.toml:2:16: unknown key \"Nope\""},
        {"[keyboard]\nselect = [\"Entr\"]", "config.toml:2:11: unknown key \"Entr\"; did you mean \"Enter\"?"},
        {"[keyboard]\nquit = [\"Ctrl+Escpe\"]",
         "config.toml:2:9: unknown key \"Ctrl+Escpe\"; did you mean \"Ctrl+Escape\"?"},
        {"[keyboard]\nquit = [\"Pgae Up\"]", "config.toml:2:9: unknown key \"Pgae Up\"; did you mean \"Page Up\"?"},
        {"[keyboard]\ndigit5 = \"J\"", "config.toml:2:10: expected a list of key names, like [\"A\", \"B\"]"},
        {"[controller]\nback = [\"dpupp\"]", "config.toml:2:9: unknown button \"dpupp\"; did you mean \"dpup\"?"},
        {"[controller]\nsteer = [\"dpad\", \"wheel\"]", "config.toml:2:18: unknown steering \"wheel\""},
        {"keyboard = 1", "config.toml:1:12: expected a table of actions"},
        {"board = \"Ann\"", "config.toml:1:9: expected a table, like [board] name = \"Ann\""},
        {"[board]\nname = 7", "config.toml:2:8: the board name must be a string in quotes"},
        {"[board]\nname = \"  \"", "config.toml:2:8: the name is empty"},
        {"[board]\nname = \"seventeen letters\"", "config.toml:2:8: the name is longer than 16 characters"},
        {"[board]\nname = \"bell\\u0007\"", "config.toml:2:8: the name holds a control character"},
        {"[board]\nname = \"c1\\u0085\"", "config.toml:2:8: the name holds a control character"},
        {"[board]\nurl = \"http://x\"", "config.toml:2:1: unknown setting \"url\" in [board]: expected name"},
    };
    for (const auto& c : cases) {
        Preferences prefs;
        const auto problems = parseConfig(c.text, "config.toml", prefs);
        // One mistake must give exactly one message, with no others following from it. Stopping
        // here on failure also keeps problems[0] below within the list.
        ASSERT_EQ(problems.size(), 1u) << c.text;
        EXPECT_EQ(problems[0], c.problem) << c.text;
        // A list with one bad entry is dropped whole: in ["J", "Nope"] the J is a good key, yet it
        // must not be bound either.
        EXPECT_EQ(prefs, Preferences{}) << "the defaults are kept: " << c.text;
    }
    // A syntax error sets the whole file aside, and says so with the error's place.
    Preferences prefs;
    const auto problems = parseConfig("scale = 3\npalette = \"lcd\nfilter = \"grid\"\n", "config.toml", prefs);
    ASSERT_EQ(problems.size(), 1u);
    // rfind with position 0 tests whether the text starts this way. The line is fixed, while the
    // column and the wording are left open.
    EXPECT_EQ(problems[0].rfind("config.toml:2:", 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find("the whole file was set aside"), std::string::npos) << problems[0];
    EXPECT_EQ(prefs, Preferences{});
    // Several problems come in the file's order, whatever the order of the keys.
    Preferences several;
    // The settings are out of alphabetical order on purpose of the check: sorted by name, scale
    // would come before volume, back before digit5, and [controller] before [keyboard].
    const auto many = parseConfig("volume = 1\nscale = 99\n[keyboard]\ndigit5 = [\"Nope\"]\nback = [\"Nope\"]\n"
                                  "[controller]\nback = 1\n",
                                  "config.toml", several);
    std::vector<std::string> lines;
    // "config.toml:" is 12 characters long, so the search from 12 skips its colon and finds the
    // one after the line number: "config.toml:4:11: ..." is cut to "config.toml:4".
    for (const auto& problem : many) lines.push_back(problem.substr(0, problem.find(':', 12)));
    EXPECT_EQ(lines, (std::vector<std::string>{"config.toml:1", "config.toml:2", "config.toml:4", "config.toml:5",
                                               "config.toml:7"}));
    Preferences missing;
    // The flag decides whether an absent file is a problem: with false it is passed over in
    // silence, with true the system's reason is reported.
    EXPECT_TRUE(readConfig("/nonexistent/config.toml", false, missing).empty());
    EXPECT_EQ(readConfig("/nonexistent/config.toml", true, missing),
              std::vector<std::string>{"/nonexistent/config.toml: No such file or directory"});
    EXPECT_EQ(readConfig("/", true, missing), std::vector<std::string>{"/: is a folder"}) << "a folder is no config";
}

TEST(DesktopConfig, PrintedConfigReadsBackToTheSamePreferences) {
    Preferences changed;
    changed.scale = 3;
    changed.palette = "amber";
    changed.filter = ports::Filter::Grid;
    changed.pauseOnFocusLoss = false;
    // The backslash needs escaping in the printed text. The backquote is also a default key of
    // Rewind, so reading back must accept a key listed under two actions without reporting a
    // problem.
    changed.bindings.keys[std::size_t(findAction("digit5"))] = {*parseChord("Ctrl+\\"), *parseChord("`")};
    // An empty list has to be printed as an empty list. If it were left out, reading would bring
    // back the default, Ctrl+Q.
    changed.bindings.keys[std::size_t(findAction("quit"))] = {};
    changed.bindings.buttons[std::size_t(findAction("digit5"))] = {};
    changed.bindings.buttons[std::size_t(findAction("select"))] = {SDL_CONTROLLER_BUTTON_DPAD_UP};
    changed.bindings.steer = {Steer::RightStick};
    // Quotes, a backslash and a letter outside ASCII: printed without escapes, the first quote
    // would end the string early.
    changed.boardName = "\"Ann\" \\ ü";
    for (const Preferences& prefs : {Preferences{}, changed}) {
        const std::string text = formatConfig(prefs);
        Preferences read;
        read.scale = 7;  // everything is written, so nothing of this survives
        // Does the same for a binding: a list that formatConfig left out would stay empty here and
        // not fall back to its default.
        read.bindings.keys[0] = {};
        const auto problems = parseConfig(text, "printed", read);
        EXPECT_TRUE(problems.empty()) << problems.front() << "\n" << text;
        EXPECT_EQ(read, prefs) << text;
    }
}
