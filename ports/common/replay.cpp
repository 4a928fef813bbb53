/*
 * Reads and writes replays as text, hands their keys out tick by tick, and puts a settings file
 * back to a given record. parseReplay cuts the text into lines and words and feeds them to Parser,
 * which checks their order and fills the caller's Replay; formatReplay writes the same lines in
 * the order Parser demands. Errors travel as optional strings, empty meaning success, and each
 * layer adds what it knows, such as the source and line number. The tick order Parser enforces on
 * keys is what ReplayPlayer::deliver relies on.
 */
#include "ports/common/replay.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#ifdef _WIN32
#include <process.h>
#endif

#include "device/device.h"
#include "ports/common/files.h"
#include "ports/common/words.h"

namespace ports {

namespace {

const std::string_view Magic = "morvathelquint-replay";

// Takes exactly two digits a byte, high digit first, in either case.
std::optional<SettingsImage> hexSettings(std::string_view word) {
    if (word.size() != 32) return std::nullopt;
    SettingsImage bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* at = word.data() + 2 * i;
        // Both characters are tested first because from_chars stops at the first bad one and would
        // take "4g" as 4. The casts matter: isxdigit is undefined for a negative char.
        if (!std::isxdigit(static_cast<unsigned char>(at[0])) || !std::isxdigit(static_cast<unsigned char>(at[1])))
            return std::nullopt;
        std::from_chars(at, at + 2, bytes[i], 16);
    }
    return bytes;
}

// The inverse of hexSettings: 0x2f becomes "2f".
std::string hex(const SettingsImage& bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 15]);
    }
    return out;
}

// Reads one replay line by line; each step returns an error without its place.
class Parser {
public:
    // Clears the caller's replay, so nothing of an earlier one survives. After an error it holds
    // whatever was read up to that line.
    explicit Parser(Replay& replay) : replay_(replay) { replay_ = Replay{}; }

    // w must hold at least one word; parseReplay skips blank lines before calling. The two flags
    // tested first make the version line come first and the ticks line last.
    std::optional<std::string> line(const std::vector<std::string_view>& w) {
        if (!versionSeen_) return version(w);
        if (ticksSeen_) return "nothing may follow the \"ticks\" line";
        if (w[0] == "seed") return seed(w);
        if (w[0] == "settings") return settings(w);
        if (w[0] == "key") return key(w);
        if (w[0] == "ticks") return ticks(w);
        return "unknown line \"" + std::string(w[0]) + "\": expected seed, settings, key or ticks";
    }

    // Called once the text has run out, to catch what no single line can show: a replay cut short
    // before its ticks line.
    std::optional<std::string> end() const {
        if (!versionSeen_) return "empty file: expected \"" + std::string(Magic) + " " + std::to_string(ReplayVersion) + "\"";
        if (!ticksSeen_) return "the replay ends without its \"ticks\" line";
        return std::nullopt;
    }

private:
    std::optional<std::string> version(const std::vector<std::string_view>& w) {
        const std::string expected = std::string(Magic) + " " + std::to_string(ReplayVersion);
        if (w.size() != 2 || w[0] != Magic) return "not a replay: expected \"" + expected + "\" as the first line";
        // Compared as text, so "01" does not pass for version 1.
        if (w[1] != std::to_string(ReplayVersion))
            return "replay version " + std::string(w[1]) + " is not supported (this program reads version " +
                   std::to_string(ReplayVersion) + ")";
        versionSeen_ = true;
        return std::nullopt;
    }

    // The shared check for lines that may come once with one value. After it succeeds, w[1] is
    // there to read.
    std::optional<std::string> header(const std::vector<std::string_view>& w, bool& seen) {
        std::string name = "\"";
        name.append(w[0]).append("\"");
        if (seen) return "a second " + name + " line";
        if (w.size() != 2) return "expected " + name + " and one value";
        seen = true;
        return std::nullopt;
    }

    std::optional<std::string> seed(const std::vector<std::string_view>& w) {
        if (auto e = header(w, seedSeen_)) return e;
        const auto value = decimal<uint32_t>(w[1]);
        if (!value) return "bad seed \"" + std::string(w[1]) + "\": expected a number 0 to 4294967295";
        replay_.seed = *value;
        return std::nullopt;
    }

    std::optional<std::string> settings(const std::vector<std::string_view>& w) {
        if (auto e = header(w, settingsSeen_)) return e;
        // The constructor's reset already left settings empty, which is how "none" is kept.
        if (w[1] == "none") return std::nullopt;
        replay_.settings = hexSettings(w[1]);
        if (!replay_.settings) return "bad settings \"" + std::string(w[1]) + "\": expected 32 hex digits or none";
        return std::nullopt;
    }

    std::optional<std::string> key(const std::vector<std::string_view>& w) {
        if (!seedSeen_ || !settingsSeen_) return "a key before the \"seed\" and \"settings\" lines";
        if (w.size() != 4) return "expected \"key TICK KIND CODE\"";
        const auto tick = decimal<uint32_t>(w[1]);
        const auto kind = decimal<uint16_t>(w[2]);
        const auto code = decimal<uint16_t>(w[3]);
        if (!tick) return "bad tick \"" + std::string(w[1]) + "\"";
        if (!kind) return "bad key kind \"" + std::string(w[2]) + "\": expected a number 0 to 65535";
        if (!code) return "bad key code \"" + std::string(w[3]) + "\": expected a number 0 to 65535";
        // Equal ticks are allowed, so several keys can fall on one tick and keep their order in
        // the file.
        if (!replay_.events.empty() && *tick < replay_.events.back().tick)
            return "key at tick " + std::to_string(*tick) + " is out of order (after one at tick " +
                   std::to_string(replay_.events.back().tick) + ")";
        replay_.events.push_back({*tick, *kind, *code});
        return std::nullopt;
    }

    std::optional<std::string> ticks(const std::vector<std::string_view>& w) {
        if (!seedSeen_ || !settingsSeen_) return "\"ticks\" before the \"seed\" and \"settings\" lines";
        if (w.size() != 2) return "expected \"ticks\" and one value";
        const auto value = decimal<uint32_t>(w[1]);
        if (!value) return "bad tick count \"" + std::string(w[1]) + "\"";
        if (*value > MaxReplayTicks)
            return "the run lasts " + std::to_string(*value) + " ticks, more than the " + std::to_string(MaxReplayTicks) +
                   " (a week) a replay may hold";
        // Keys are in tick order, so checking the last covers them all. A key on the final tick
        // itself is accepted.
        if (!replay_.events.empty() && replay_.events.back().tick > *value)
            return "the run ends at tick " + std::to_string(*value) + ", before its last key (tick " +
                   std::to_string(replay_.events.back().tick) + ")";
        replay_.ticks = *value;
        ticksSeen_ = true;
        return std::nullopt;
    }

    // The caller's object, filled in place; it has to outlive the parser.
    Replay& replay_;
    bool versionSeen_ = false, seedSeen_ = false, settingsSeen_ = false, ticksSeen_ = false;
};

}  // namespace

// Events are written as they stand, not sorted: parseReplay refuses the text if their ticks go
// backwards.
std::string formatReplay(const Replay& replay) {
    std::string text = std::string(Magic) + " " + std::to_string(ReplayVersion) + "\n";
    text += "seed " + std::to_string(replay.seed) + "\n";
    text += "settings " + (replay.settings ? hex(*replay.settings) : "none") + "\n";
    for (const auto& e : replay.events)
        text += "key " + std::to_string(e.tick) + " " + std::to_string(e.kind) + " " + std::to_string(e.code) + "\n";
    text += "ticks " + std::to_string(replay.ticks) + "\n";
    return text;
}

std::optional<std::string> parseReplay(std::string_view text, const std::string& source, Replay& replay) {
    Parser parser(replay);
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // Without a final newline this lands one past the end of the text, which ends the loop.
        at = end + 1;
        // Blank and comment lines count too, so the number in an error matches what an editor
        // shows.
        ++lineNumber;
        if (line.size() > MaxInputLine)
            return source + ":" + std::to_string(lineNumber) + ": the line is longer than " +
                   std::to_string(MaxInputLine) + " characters";
        const auto w = words(line);
        // Skipped before the parser sees them, so comments may stand anywhere, even above the
        // version line or after the ticks line.
        if (w.empty() || w[0][0] == '#') continue;
        if (auto problem = parser.line(w)) return source + ":" + std::to_string(lineNumber) + ": " + *problem;
    }
    if (auto problem = parser.end()) return source + ":" + std::to_string(lineNumber + 1) + ": " + *problem;
    return std::nullopt;
}

std::optional<std::string> readReplay(const std::filesystem::path& path, Replay& replay) {
    std::string text;
    if (auto problem = readInput(path.string(), text, false)) return "cannot read the replay " + path.string() + ": " + *problem;
    return parseReplay(text, path.string(), replay);
}

std::optional<std::string> writeReplay(const std::filesystem::path& path, const Replay& replay, OutputRules rules) {
    return writeOutput(path, formatReplay(replay), rules);
}

std::optional<SettingsImage> startingSettings(const std::filesystem::path& settingsPath) {
    return device::readSettingsRecord(settingsPath);
}

// A new folder from a pattern ending in XXXXXX, named in place. Windows has no mkdtemp:
// there a name not yet taken is tried until create_directory, which refuses one that
// exists, makes it.
static bool makeScratchFolder(std::string& pattern) {
#ifdef _WIN32
    // Drops the six X's, which only mkdtemp needs; process id 4120 then tries the endings
    // "4120-0", "4120-1" and so on.
    const std::string stem = pattern.substr(0, pattern.size() - 6);
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        pattern = stem + std::to_string(::_getpid()) + "-" + std::to_string(attempt);
        std::error_code error;
        // An existing folder gives false with no error, which moves on to the next number; a real
        // error, such as a missing parent, ends the search.
        if (std::filesystem::create_directory(pattern, error)) return true;
        if (error) return false;
    }
    // freshStore words its message from errno, which mkdtemp sets by itself on other systems.
    errno = EEXIST;
    return false;
#else
    // mkdtemp overwrites the X's inside the string, so pattern holds the real name afterwards.
    return ::mkdtemp(pattern.data()) != nullptr;
#endif
}

// The bytes of a fresh settings file holding the record, written by the
// system's own store in a folder of its own, so they are what a run would leave.
static std::optional<std::vector<uint8_t>> freshStore(const SettingsImage& settings, std::string& problem) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "morvathelquint-restore-XXXXXX").string();
    if (error || !makeScratchFolder(pattern)) {
        problem = "cannot create a scratch folder: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    const std::filesystem::path folder = pattern, scratchFile = folder / "settings";
    std::optional<std::vector<uint8_t>> bytes;
    std::string text;
    // The file is read back only if writing it raised no problem; of several problems the first is
    // passed on.
    if (const auto problems = device::writeSettingsRecord(scratchFile, settings); !problems.empty()) problem = problems.front();
    else if (auto e = readInput(scratchFile.string(), text, false)) problem = *e;
    else bytes.emplace(text.begin(), text.end());
    // Runs after success and failure alike, as the bytes are in memory by now. A folder that
    // cannot be removed does not fail the call.
    std::filesystem::remove_all(folder, error);
    return bytes;
}

// The new contents are complete before saveFile touches the target, so a failure in the scratch
// folder leaves the settings file as it was.
std::optional<std::string> restoreSettings(const std::filesystem::path& settingsPath,
                                           const std::optional<SettingsImage>& settings, const device::FileFaults& faults) {
    // Replaced by the normal save, never removed first: a failed write keeps
    // the file, a link stays a link. No record is an empty file.
    std::vector<uint8_t> bytes;
    if (settings) {
        std::string problem;
        auto fresh = freshStore(*settings, problem);
        if (!fresh) return "cannot write the settings file " + settingsPath.string() + ": " + problem;
        bytes = std::move(*fresh);
    }
    std::string problem = device::saveFile(settingsPath, std::move(bytes), faults);
    if (!problem.empty()) return "cannot write the settings file: " + problem;
    return std::nullopt;
}

std::optional<std::string> writeRecording(const std::filesystem::path& path, const Replay& replay, OutputRules rules) {
    // The same limit as in Parser::ticks, checked before any file is opened, so a recording too
    // long to be read back is never written.
    if (replay.ticks > MaxReplayTicks)
        return "no replay written to " + path.string() + ": the run lasted " + std::to_string(replay.ticks) +
               " ticks, more than a replay may hold";
    return writeReplay(path, replay, rules);
}

// next_ carries over between calls, so each key is sent once. With keys at ticks 5, 5 and 9,
// deliver(5) sends two, deliver(8) none and deliver(9) the last; a jump straight to 9 sends all
// three in order.
void ReplayPlayer::deliver(uint32_t ticksRun, const Sink& sink) {
    for (; next_ < replay_.events.size() && replay_.events[next_].tick <= ticksRun; ++next_)
        sink(replay_.events[next_].kind, replay_.events[next_].code);
}

}  // namespace ports
