// morvathelquint-headless: runs the system on the emulated device without a
// window, driven by a key script, and writes what was asked for.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "device/text.h"
#if MORVATHELQUINT_HAVE_GIF
#include "ports/common/capture.h"
#endif
#include "ports/common/files.h"
#include "ports/common/palette.h"
#include "ports/common/printable.h"
#include "ports/common/replay.h"
#include "ports/common/store_lock.h"
#include "ports/headless/outputs.h"
#include "ports/headless/runner.h"
#include "ports/headless/script.h"

namespace {

// The exit status for a bad command line, and also for a key script, replay or snapshot that
// cannot be used.
constexpr int UsageError = 2;
// The exit status when something asked for cannot be written, or the settings of a replay cannot
// be put back.
constexpr int OutputError = 1;
const char* const Program = "morvathelquint-headless";
const char* const DefaultSettings = device::systemProgram().face->defaultSettingsPath;

// The command line as parsed. The initial values are the defaults that the help prints through
// capture_default_str. main takes an empty path, such as that of --replay or --gif, as an option
// not asked for.
struct Request {
    std::string settings = DefaultSettings;
    bool noLaunch = false;
    uint32_t seed = 0;
    uint32_t ticks = 0;
    std::string keysFile;
    std::vector<std::string> inlineKeys;
    std::string png;
    int scale = 4;
    std::string palette = "grey";
    std::string raw;
    bool everyTick = false;
    bool hash = false;
    std::string hashFrames;
    std::string dump;
    std::string record, replay;
    std::string frames, pngFrames, gif;
    std::string saveState, loadState;
};

// Hands back the status it was given, so a caller reports and returns, or sets its status, in one
// statement. Messages can carry file names and script text, hence printable.
int fail(int status, const std::string& message) {
    std::cerr << Program << ": " << ports::printable(message) << "\n";
    return status;
}

// A snapshot file: a regular file no larger than any snapshot could be.
std::optional<std::string> readState(const std::string& path, std::vector<uint8_t>& bytes) {
    constexpr std::size_t Largest = 1 << 20;
    std::string text;
    if (auto problem = ports::readInput(path, text, false, Largest)) {
        // This goes by the opening words of readInput's message: if that wording changes, a file
        // that is too large gets the general answer below instead.
        if (problem->starts_with("is larger")) return "cannot load the state " + path + ": not a snapshot (too large)";
        return "cannot read the state " + path + ": not a file (" + *problem + ")";
    }
    // Each char becomes an unsigned byte, so a char of -1 arrives as 255.
    bytes.assign(text.begin(), text.end());
    return std::nullopt;
}

// Parses the script file and the inline events; an error names its line.
std::optional<std::string> collectEvents(const Request& r, std::vector<headless::KeyEvent>& events) {
    if (!r.keysFile.empty()) {
        std::string text;
        if (auto problem = ports::readInput(r.keysFile, text)) return "cannot read the key script " + r.keysFile + ": " + *problem;
        if (auto e = headless::parseScript(text, r.keysFile == "-" ? "<stdin>" : r.keysFile, events)) return e->message;
    }
    // Inline events join those of the file in one list. Sources are counted from 1, so an error in
    // the second --key names "--key 2".
    for (std::size_t i = 0; i < r.inlineKeys.size(); ++i) {
        const std::string source = "--key " + std::to_string(i + 1);
        // The parser names a source and a line. For a value without a line break, the two
        // characters right after the source name, where the line number stands, are cut out.
        if (auto e = headless::parseScript(r.inlineKeys[i], source, events)) {
            // A one-line value has no line to name.
            if (r.inlineKeys[i].find('\n') == std::string::npos) e->message.erase(source.size(), 2);
            return e->message;
        }
    }
    // Sorting waits until both sources are in, since an inline event may belong between two events
    // of the file.
    headless::orderEvents(events);
    // An event on the last tick itself is accepted: with --ticks 100, tick 100 passes and tick 101
    // is refused. With the default of 0 ticks, only events at tick 0 pass.
    for (const auto& e : events)
        if (e.tick > r.ticks)
            return "an event at tick " + std::to_string(e.tick) + " comes after the last tick (--ticks " +
                   std::to_string(r.ticks) + ")";
    return std::nullopt;
}

}  // namespace

// Mistakes in the options, the key script or the replay end the program before any output is
// started and before the settings file is recreated. Then the run takes place, and the results are
// written after it. The order matters: the replay sets the tick count that the output checks need,
// and the starting settings must be read before the run overwrites them.
int main(int argc, char** argv) {
    Request r;
    CLI::App app{"Runs Morvathelquint on the emulated handheld without a window: boots it, runs the\n"
                 "given number of timer ticks (30 ms each) with a key script, tears it down (which\n"
                 "writes the settings file) and writes what was asked for.",
                 Program};
    app.set_version_flag("--version", std::string(Program) + " " + MORVATHELQUINT_VERSION);
    auto* settings = app.add_option("--settings", r.settings, "settings file to read at start and write at the end")
                         ->capture_default_str();
    app.add_flag("--no-launch", r.noLaunch,
                 std::string("start without a launch object: the system uses its own default, ") + DefaultSettings +
                     " in the current folder")
        ->excludes(settings);
    app.add_option("--seed", r.seed, "value the random generator is seeded with")->capture_default_str();
    app.add_option("--ticks", r.ticks, "timer ticks to run")->capture_default_str();
    app.add_option("--keys", r.keysFile, "key script file (- for standard input), one \"TICK KIND CODE\" a line");
    // Each --key takes exactly one argument, so an event with its spaces is quoted as a whole;
    // TakeAll gathers the repeats into the vector.
    app.add_option("--key", r.inlineKeys, "one more event, \"TICK KIND CODE\"; repeatable")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--png", r.png, "write the last frame as a PNG");
    app.add_option("--scale", r.scale, "PNG pixels per display pixel")->check(CLI::Range(1, 64))->capture_default_str();
    // A check returns an empty string to accept a value and the error text to refuse it.
    app.add_option("--palette", r.palette, "PNG colours: " + ports::paletteNames())
        ->check([](const std::string& name) {
            return ports::findPalette(name) ? std::string() : "unknown palette; use one of " + ports::paletteNames();
        })
        ->capture_default_str();
    auto* raw = app.add_option("--raw", r.raw, "write the last frame's 8832 bytes (- for standard output)");
    app.add_flag("--every-tick", r.everyTick,
                 "with --raw: write the display after every tick, 8832 bytes a tick, instead of the last frame")
        ->needs(raw);
    app.add_flag("--hash", r.hash, "print the last frame's hash (FNV-1a 64, 16 hex digits)");
    app.add_option("--hash-frames", r.hashFrames, "write \"TICK HASH\" for every painted frame (- for standard output)");
    app.add_option("--dump", r.dump, "write the system's state after the last tick as JSON (- for standard output)");
    auto* record = app.add_option("--record", r.record, "write a replay of this run (seed, starting settings, keys, ticks)");
    auto* replay = app.add_option("--replay", r.replay,
                                  "run a replay: its seed, settings file (recreated at --settings), keys and ticks");
    // A replay brings its own seed, keys and ticks, so giving them as well would be ambiguous.
    // --settings stays allowed, as it says where the replay's settings file goes, and so does
    // --record.
    for (const char* name : {"--seed", "--ticks", "--keys", "--key"}) replay->excludes(app.get_option(name));
    app.add_option("--frames", r.frames, "ticks whose frames --png-frames and --gif keep: FIRST-LAST, FIRST- or TICK")
#if MORVATHELQUINT_HAVE_GIF
        ->check([](const std::string& text) {
            return ports::parseFrameRange(text) ? std::string() : "expected FIRST-LAST, FIRST- or TICK, ticks from 1";
        })
#endif
        ;
    app.add_option("--png-frames", r.pngFrames, "write each kept frame as FOLDER/frame-TICK.png (six digits)");
    app.add_option("--gif", r.gif, "write the kept frames as an animated GIF, 30 ms a frame, looping");
    app.add_option("--save-state", r.saveState, "write a snapshot of the whole system after the last tick");
    // A replay starts from boot and has no way to hold a restored state.
    app.add_option("--load-state", r.loadState, "restore a snapshot right after boot, before the first tick")
        ->excludes(record);
    try {
        // Help and version requests are kinds of ParseError too, so their handlers must come
        // first: they end with CLI11's own status for success, while real mistakes get UsageError
        // in place of CLI11's codes.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return UsageError;
    }

    // The count tells an empty path that was typed from an option that was left out, which keeps
    // the default.
    if (settings->count() > 0 && r.settings.empty()) return fail(UsageError, "--settings: the path is empty");
    // A build without libpng or giflib (the Windows one: Debian has neither for it) plays and
    // checks runs as every build does, but makes no pictures.
    if (!MORVATHELQUINT_HAVE_PNG && !r.png.empty())
        return fail(UsageError, "--png: this build writes no PNG files (it was built without libpng)");
    if (!MORVATHELQUINT_HAVE_GIF && (!r.pngFrames.empty() || !r.gif.empty() || !r.frames.empty()))
        return fail(
            UsageError,
            "--frames, --png-frames, --gif: this build writes no pictures (it was built without libpng and giflib)");
    headless::RunOptions options;
    // With --replay the list comes back empty, since the options that fill it are excluded; the
    // replay's events are added further down.
    if (auto problem = collectEvents(r, options.events)) return fail(UsageError, *problem);
    options.ticks = r.ticks;
    const std::string settingsFile = r.noLaunch ? DefaultSettings : r.settings;
    headless::Outputs outputs({r.png, r.scale, ports::findPalette(r.palette), r.raw, r.everyTick, r.hash, r.hashFrames, r.dump});
    ports::Replay replayed;
    if (!r.replay.empty()) {
        if (auto problem = ports::readReplay(r.replay, replayed)) return fail(UsageError, *problem);
        options.ticks = replayed.ticks;
    }
    // Asked only now because a replay may just have replaced the tick count.
    if (auto problem = outputs.refusal(options.ticks)) return fail(UsageError, *problem);
    // Checked before the run, so that a long one does not finish only to have its recording
    // refused.
    if (!r.record.empty() && options.ticks > ports::MaxReplayTicks)
        return fail(UsageError, "--record: a run of " + std::to_string(options.ticks) + " ticks is longer than the " +
                                    std::to_string(ports::MaxReplayTicks) + " a replay may hold");
    if (auto problem = outputs.start()) return fail(OutputError, *problem);
    if (!r.replay.empty()) {
        // This replaces the settings file, so it waits until the replay has been read and the
        // outputs have started.
        if (auto problem = ports::restoreSettings(settingsFile, replayed.settings)) return fail(OutputError, *problem);
        for (const auto& e : replayed.events) options.events.push_back({e.tick, e.kind, e.code});
        // Stored in the request so that the device and a new recording both take the replay's
        // seed.
        r.seed = replayed.seed;
    }
    // Read after a replay has put its settings back and before the run, whose teardown writes the
    // same file: a recording needs the settings the run began with.
    const auto startedFrom = ports::startingSettings(settingsFile);
#if MORVATHELQUINT_HAVE_GIF
    // The range can be dereferenced without a test because the check on --frames has already
    // refused text that does not parse.
    ports::FrameCapture capture({r.frames.empty() ? ports::FrameRange{} : *ports::parseFrameRange(r.frames),
                                 r.pngFrames, r.gif, ports::findPalette(r.palette), r.scale});
    if (auto problem = capture.start()) return fail(OutputError, *problem);
    // The callback holds capture by reference, so capture has to outlive the run.
    if (capture.wanted()) options.onFrame = [&](uint32_t tick, device::Display d) { capture.frame(tick, d); };
#endif
    outputs.attach(options);
    options.device.settingsPath = r.settings;
    // The device options keep only a pointer to this lock, so it must stay in scope until the run
    // has returned.
    ports::SettingsLock storeLock;
    options.device.storeLock = &storeLock;
    options.device.launchObject = !r.noLaunch;
    options.device.tickSeed = r.seed;
    // emplace creates the optional's empty vector and readState fills it; without --load-state the
    // optional stays unset.
    if (!r.loadState.empty())
        if (auto problem = readState(r.loadState, options.loadState.emplace())) return fail(UsageError, *problem);
    options.saveState = !r.saveState.empty();
    const headless::RunResult result = headless::run(options);
    // The snapshot is restored inside the run, after boot, so one that does not fit is known only
    // now.
    if (!result.loadProblem.empty())
        return fail(UsageError, "cannot load the state " + r.loadState + ": " + result.loadProblem);
    // A warning only: the exit status is not changed by it.
    if (const uint64_t cut = device::textsCut())
        std::cerr << Program << ": warning: the system formatted " << cut << " texts too long for their storage\n";
    // From here on a failure sets the status but does not return, so the remaining files are still
    // tried.
    int status = outputs.finish(result);
    if (!r.saveState.empty()) {
        const std::string_view bytes(reinterpret_cast<const char*>(result.savedState.data()), result.savedState.size());
        if (auto problem = ports::writeOutput(r.saveState, bytes, {.allowStdout = true})) status = fail(OutputError, *problem);
    }
#if MORVATHELQUINT_HAVE_GIF
    if (auto problem = capture.finish()) status = fail(OutputError, *problem);
#endif
    if (!r.record.empty()) {
        // The events and ticks come from the options, which hold either the script's or the
        // replay's, so replaying with --record writes the same input out again.
        ports::Replay recorded{r.seed, startedFrom, {}, options.ticks};
        for (const auto& e : options.events) recorded.events.push_back({e.tick, e.kind, e.code});
        if (auto problem = ports::writeReplay(r.record, recorded)) status = fail(OutputError, *problem);
    }
    return status;
}
