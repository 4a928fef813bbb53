/*
 * Turns script text into key events, cutting it into lines, then into pieces at ';', then into
 * three words. Parsing appends in the order of the text, and orderEvents has to follow before a
 * run, because the runner walks the events once with a cursor that never goes back. Failures
 * travel up as messages, and parseScript puts the source and line number in front.
 */
#include "ports/headless/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "ports/common/files.h"
#include "ports/common/words.h"

namespace headless {

static std::string lower(std::string_view word) {
    std::string s(word);
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<uint16_t> parseKind(std::string_view word) {
    const std::string w = lower(word);
    if (w == "press" || w == "257") return KeyEventPress;
    if (w == "repeat" || w == "262") return KeyEventPressAlt;
    if (w == "release" || w == "263") return KeyEventRelease;
    return std::nullopt;
}

std::optional<uint16_t> parseCode(std::string_view word) {
    const std::string w = lower(word);
    // "digit5" yields the character '5', which is 53, while a bare "5" falls through to the number
    // 5.
    if (w.size() == 6 && w.starts_with("digit") && std::isdigit(static_cast<unsigned char>(w[5])))
        return uint16_t(w[5]);
    if (w == "select") return 86;
    if (w == "back") return 11;
    if (w == "up") return 3;
    if (w == "down") return 5;
    return ports::decimal<uint16_t>(word);
}


static std::optional<std::string> parseEvent(std::string_view text, std::vector<KeyEvent>& events) {
    const auto w = ports::words(text);
    // An empty piece is no error, so blank lines and a trailing ';' pass.
    if (w.empty()) return std::nullopt;
    if (w.size() != 3)
        return "expected TICK KIND CODE, found " + std::to_string(w.size()) + (w.size() == 1 ? " word" : " words");
    const auto tick = ports::decimal<uint32_t>(w[0]);
    if (!tick) return "bad tick \"" + std::string(w[0]) + "\": expected a count of ticks, 0 or more";
    const auto kind = parseKind(w[1]);
    if (!kind) return "unknown key kind \"" + std::string(w[1]) + "\": use 257, 262, 263, press, repeat or release";
    const auto code = parseCode(w[2]);
    if (!code)
        return "unknown key code \"" + std::string(w[2]) +
               "\": use a number 0 to 65535, digit1 to digit9, select, back, up or down";
    events.push_back({*tick, *kind, *code});
    return std::nullopt;
}

std::optional<ScriptError> parseScript(std::string_view text, const std::string& source, std::vector<KeyEvent>& events) {
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline ends at the end of the text; at then lands one past it and
        // the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Measured before the comment is cut off, so a long comment counts too.
        if (line.size() > ports::MaxInputLine)
            return ScriptError{source + ":" + std::to_string(lineNumber) + ": the line is longer than " +
                               std::to_string(ports::MaxInputLine) + " characters"};
        line = line.substr(0, line.find('#'));
        while (!line.empty()) {
            const std::size_t split = line.find(';');
            // Events parsed before a bad one stay in the caller's vector.
            if (auto problem = parseEvent(line.substr(0, split), events))
                return ScriptError{source + ":" + std::to_string(lineNumber) + ": " + *problem};
            // The npos test is needed: npos + 1 wraps to 0, and the same piece would be parsed
            // forever.
            line = split == std::string_view::npos ? std::string_view() : line.substr(split + 1);
        }
    }
    return std::nullopt;
}

void orderEvents(std::vector<KeyEvent>& events) {
    // Stability keeps a press ahead of its release when both fall on the same tick.
    std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.tick < b.tick; });
}

}  // namespace headless
