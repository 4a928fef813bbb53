/*
 * Turns the TOML configuration into Preferences and writes Preferences back as a commented file.
 * readConfig loads the text and passes it to parseConfig, which checks its bounds, parses it and
 * lets a Reader walk the tables. The Reader changes a preference only when its new value is good,
 * and otherwise collects a problem with its place in the file, so one bad setting does not spoil
 * the others. formatConfig goes the other way, and its key names and value forms must stay in step
 * with what the Reader accepts.
 */
#include "config_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <sstream>

#include "nearest_names.h"
#include "ports/common/board_client.h"
#include "ports/common/files.h"
#include "ports/common/palette.h"
#include "toml_bounds.h"

namespace desktop {

namespace {

// Lives for one parseConfig call: source is a reference, so the string it names must outlast the
// Reader.
struct Reader {
    struct Problem {
        toml::source_position at;
        std::string text;
    };
    const std::string& source;
    std::vector<Problem> problems;

    void problem(const toml::source_region& at, const std::string& what) {
        problems.push_back({at.begin, source + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column) + ": " + what});
    }

    // Tables are read in the order of their keys, not of the file: the player reads them top down.
    std::vector<std::string> inFileOrder() {
        // Stable, so problems at the same place keep the order they were found in. The texts are
        // moved out below, so this is called once, at the end.
        std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) { return a.at < b.at; });
        std::vector<std::string> texts;
        for (Problem& p : problems) texts.push_back(std::move(p.text));
        return texts;
    }

    // A list of names, each turned into T by parse; nothing changes unless all are good.
    // unknown says why a name is not one, with the names near it.
    template <typename T, typename Parse, typename Unknown>
    void names(const toml::node& node, const char* kind, Parse parse, Unknown unknown, std::vector<T>& out) {
        const toml::array* list = node.as_array();
        if (!list) return problem(node.source(), std::string("expected a list of ") + kind + " names, like [\"A\", \"B\"]");
        // Collected apart and moved into out only at the end: [\"A\", \"Nonsense\"] reports the
        // second name and leaves the default keys whole, not cut down to A. An empty list passes
        // and leaves the action without keys.
        std::vector<T> parsed;
        for (const toml::node& item : *list) {
            const auto name = item.value<std::string>();
            if (!name) return problem(item.source(), std::string("expected a ") + kind + " name in quotes");
            const auto value = parse(*name);
            if (!value) return problem(item.source(), unknown(*name));
            parsed.push_back(*value);
        }
        out = std::move(parsed);
    }

    // steer: where the controller table keeps what steers; null for the keyboard's.
    template <typename T, typename Parse, typename Unknown>
    void bindings(const toml::node& node, const char* kind, Parse parse, Unknown unknown,
                  std::vector<std::vector<T>>& out, std::vector<Steer>* steer = nullptr) {
        const toml::table* table = node.as_table();
        if (!table) return problem(node.source(), "expected a table of actions");
        for (auto&& [key, value] : *table) {
            // Taken before the action lookup, and only when the caller gave a place for it. In the
            // keyboard table, where steer is null, the word is looked up like any other action
            // name.
            if (steer && key.str() == "steer") {
                names(value, "steering", parseSteer, unknownSteer, *steer);
                continue;
            }
            const int action = findAction(key.str());
            // A negative index means no such action. It must not reach out[...] below; the rest of
            // the table is still read.
            if (action < 0) {
                problem(key.source(), unknownName("action", key.str(), actionNames()));
                continue;
            }
            // The action's index picks its list, the same numbering formatConfig uses when it
            // writes the lists by their place in actions().
            names(value, kind, parse, unknown, out[std::size_t(action)]);
        }
    }

    void board(const toml::node& node, Preferences& prefs) {
        const toml::table* table = node.as_table();
        if (!table) return problem(node.source(), "expected a table, like [board] name = \"Ann\"");
        for (auto&& [key, value] : *table) {
            if (key.str() != "name") {
                problem(key.source(), "unknown setting \"" + std::string(key.str()) + "\" in [board]: expected name");
                continue;
            }
            const auto name = value.value<std::string>();
            if (!name) problem(value.source(), "the board name must be a string in quotes");
            else if (auto why = board::nameProblem(*name)) problem(value.source(), *why);
            else prefs.boardName = *name;
        }
    }

    void read(const toml::table& root, Preferences& prefs) {
        for (auto&& [key, value] : root) {
            const std::string_view name = key.str();
            if (name == "scale") {
                const auto scale = value.value<int64_t>();
                // is_integer comes first: it refuses a value of another type that could be
                // converted, such as 2.0, and it guarantees that *scale holds a number when the
                // range is tested. With MaxScale at 64, 0 and 64 pass while -1 and 65 are
                // reported.
                if (!value.is_integer() || *scale < 0 || *scale > MaxScale)
                    problem(value.source(), "scale must be a whole number from 0 (the default) to " + std::to_string(MaxScale));
                else
                    prefs.scale = int(*scale);
            } else if (name == "palette") {
                const auto palette = value.value<std::string>();
                // The name is looked up only to check it; the preference keeps the name itself.
                // The filter below is instead stored as the value found.
                if (!palette || !ports::findPalette(*palette))
                    problem(value.source(), "palette must be one of " + ports::paletteNames());
                else
                    prefs.palette = *palette;
            } else if (name == "filter") {
                const auto filter = value.value<std::string>();
                if (!filter || !ports::findFilter(*filter))
                    problem(value.source(), "filter must be one of " + ports::filterNames());
                else
                    prefs.filter = *ports::findFilter(*filter);
            } else if (name == "pause_on_focus_loss") {
                // The type is tested before the value is taken, so a quoted \"true\" is a problem
                // and not a yes.
                if (!value.is_boolean()) problem(value.source(), "pause_on_focus_loss must be true or false");
                else prefs.pauseOnFocusLoss = *value.value<bool>();
            } else if (name == "slow_motion") {
                const auto speed = value.value<std::string>();
                // The empty case is tested first, so the comparisons never read a value that is
                // not there. Past this test the word is one of the two, and whatever is not half
                // must be quarter.
                if (!speed || (*speed != "half" && *speed != "quarter"))
                    problem(value.source(), "slow_motion must be \"half\" or \"quarter\"");
                else
                    prefs.slowDivisor = *speed == "half" ? ports::SlowHalf : ports::SlowQuarter;
            } else if (name == "keyboard") {
                bindings(value, "key", parseChord, unknownKey, prefs.bindings.keys);
            } else if (name == "controller") {
                // Passes the place for steer as well, which lets the controller table hold that
                // one key that is not an action.
                bindings(value, "button", parseButton, unknownButton, prefs.bindings.buttons, &prefs.bindings.steer);
            } else if (name == "board") {
                board(value, prefs);
            } else {
                problem(key.source(), "unknown setting \"" + std::string(name) + "\"");
            }
        }
    }
};

// Makes a TOML basic string. Quotes and backslashes get a backslash ahead of them: a key whose
// name is a single backslash is written as two between the quotes, and parsing gives the one back.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

template <typename T, typename Name>
std::string list(const std::vector<T>& items, Name name) {
    // Two items named A and B give [\"A\", \"B\"], and none gives [], which reads back as an
    // action without keys.
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(name(items[i]));
    return out + "]";
}

}  // namespace

std::vector<std::string> parseConfig(std::string_view text, const std::string& source, Preferences& prefs) {
    Reader reader{source, {}};
    // Checked before the parser sees the text; beyond the bounds the parser is not run and prefs
    // stay untouched.
    if (auto problem = tomlBeyondBounds(text)) return {source + ":" + *problem + " (the file is not read)"};
    try {
        // The whole text is parsed before the Reader touches prefs, so a syntax error on the last
        // line leaves them just as they came in.
        const toml::table root = toml::parse(text, source);
        reader.read(root, prefs);
    } catch (const toml::parse_error& e) {
        // Nothing of a file that is not TOML is read, not even the lines before the fault.
        reader.problem(e.source(), std::string(e.description()) + "; the whole file was set aside and the defaults used");
    }
    return reader.inFileOrder();
}

std::vector<std::string> readConfig(const std::filesystem::path& path, bool required, Preferences& prefs) {
    // Only a file that is missing passes silently. One that exists but cannot be read is reported
    // below even when it was not required.
    if (!required && ports::missing(path)) return {};
    std::string text;
    // The read is limited to MaxTomlBytes, and on a problem nothing is parsed.
    if (auto problem = ports::readInput(path.string(), text, false, MaxTomlBytes)) return {path.string() + ": " + *problem};
    return parseConfig(text, path.string(), prefs);
}

std::string formatConfig(const Preferences& prefs) {
    std::ostringstream out;
    // The plain settings have to come before the first table header: in TOML a key after
    // [keyboard] belongs to that table, and scale written there would be read as an unknown
    // action.
    out << "# Morvathelquint, the desktop program's configuration: $XDG_CONFIG_HOME/morvathelquint/config.toml\n"
           "# (~/.config/morvathelquint/config.toml), or another file with --config PATH. Command-line\n"
           "# options override it; whatever is left out keeps its default.\n\n"
           "# Integer zoom of the 96 x 92 display; 0: the largest that fits the screen.\n"
        << "scale = " << prefs.scale << "\n"
        << "# The colours of the four grey levels: " << ports::paletteNames() << ".\n"
        << "palette = " << quoted(prefs.palette) << "\n"
        << "# The LCD look: " << ports::filterNames() << " (ghost: the slow panel's smear; grid: lines between pixels).\n"
        << "filter = " << quoted(std::string(ports::filterName(prefs.filter))) << "\n"
        << "# Stop the clock while the window is minimised or unfocused.\n"
        << "pause_on_focus_loss = " << (prefs.pauseOnFocusLoss ? "true" : "false") << "\n"
        << "# The speed while slow motion is held: half or quarter.\n"
        << "slow_motion = " << (prefs.slowDivisor == ports::SlowQuarter ? "\"quarter\"" : "\"half\"") << "\n\n"
        << "# Keys by their place on the keyboard, in SDL's names (\"A\", \"Keypad 7\", \"Left\", \"`\", \"F2\");\n"
           "# \"Shift+\", \"Ctrl+\" and \"Alt+\" ahead of a command's key ask for the modifier too.\n"
           "# A list replaces the action's default keys; [] leaves it without any.\n"
           "[keyboard]\n";
    // keys and buttons are indexed in step with this list, so each must have an entry for every
    // action. A new action then shows up in both tables without a change here.
    const auto all = actions();
    for (std::size_t i = 0; i < all.size(); ++i)
        out << all[i].name << " = " << list(prefs.bindings.keys[i], chordName) << "  # " << all[i].what << "\n";
    out << "\n# Controller buttons in SDL's names (\"a\", \"b\", \"x\", \"y\", \"back\", \"start\", \"leftshoulder\",\n"
           "# \"rightshoulder\", \"leftstick\", \"dpup\", \"dpdown\", \"dpleft\", \"dpright\", ...); a D-pad button\n"
           "# named here does that instead of steering.\n"
           "[controller]\n"
        << "steer = " << list(prefs.bindings.steer, steerName) << "  # what steers: dpad, leftstick, rightstick\n";
    for (std::size_t i = 0; i < all.size(); ++i) out << all[i].name << " = " << list(prefs.bindings.buttons[i], buttonName) << "\n";
    // An unset name is written as a comment, so reading the file back sets no name instead of
    // offering an empty one to the name check.
    out << "\n# A hiscore board (--board URL): your name on it, 1 to 16 characters (--name overrides it).\n"
           "[board]\n"
        << (prefs.boardName.empty() ? "# name = \"\"\n" : "name = " + quoted(prefs.boardName) + "\n");
    return out.str();
}

}  // namespace desktop
