/*
 * Decides whether a replay counts by playing it again, and turns verdicts into JSON and back.
 * verifyReplay first refuses what the text alone gives away (build, seed, settings, length, key
 * events), then writes the settings file, boots a device with the replay's seed and alternates key
 * events with ticks. After each key and each tick a Watch asks the device which screen it is on
 * and gives a reason at the first broken rule. The score comes from the device's memory, not from
 * the replay's claims. holdToRealTime is a separate step, since it needs an elapsed time that
 * playing the replay cannot tell.
 */
#include "board/verify.h"

#include "device/bytes.h"
#include "device/device.h"
#include "ports/common/board_rules.h"
#include "ports/common/replay.h"

namespace board {

using Json = nlohmann::json;

Json toJson(const Verdict& v) {
    return Json{{"accepted", v.accepted}, {"reason", v.reason}, {"score", v.score}, {"ticks", v.ticks},
                {"gameMs", v.gameMs},     {"gameOverTick", v.gameOverTick}};
}

std::optional<Verdict> verdictFromJson(std::string_view text) {
    // Told not to throw, the parser yields a discarded value for bad JSON, which is no object and
    // so ends at the next check. A missing key or a string in place of a number does throw below,
    // and also gives nullopt.
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    try {
        Verdict v;
        v.accepted = j.at("accepted").get<bool>();
        v.reason = j.at("reason").get<std::string>();
        v.score = j.at("score").get<int64_t>();
        v.ticks = j.at("ticks").get<uint32_t>();
        v.gameMs = j.at("gameMs").get<uint64_t>();
        v.gameOverTick = j.at("gameOverTick").get<uint32_t>();
        return v;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

void holdToRealTime(Verdict& v, uint64_t elapsedMs) {
    // Equal times pass: 187,000 ms played in 187,000 ms stands, 187,001 ms does not. A verdict
    // already refused keeps its first reason.
    if (!v.accepted || v.gameMs <= elapsedMs) return;
    v.accepted = false;
    v.score = -1;
    v.reason = "the run's game time (" + std::to_string(v.gameMs) + " ms) is more than the time since its ticket (" +
               std::to_string(elapsedMs) + " ms)";
}

namespace {

Verdict refuse(std::string reason) {
    Verdict v;
    v.reason = std::move(reason);
    return v;
}

// Follows the screens as the run goes, asking the device: menus, then one
// game, then its game over and a short tail.
class Watch {
public:
    // Returns a reason once the run breaks the rules.
    std::optional<std::string> look(device::Device& dev, uint32_t ticksRun) {
        const bool inGame = dev.inGame(), gameOver = dev.onGameOver();
        switch (phase_) {
        case Phase::Menus:
            if (inGame) {
                const auto settings = dev.settingsInPlay();
                // Options are checked once, on the look that first finds a game in play.
                if (!boardOptions(settings))
                    return "the game was played with other options than the board's (UFOs " +
                           std::to_string(settings[UfoCountAt]) + ", ship speed " + std::to_string(settings[ShipSpeedAt]) +
                           ")";
                phase_ = Phase::Playing;
            }
            break;
        case Phase::Playing:
            // Asked before inGame, so that a game-over screen on which inGame is already false
            // counts as the end and not as leaving.
            if (gameOver) {
                phase_ = Phase::Over;
                overTick_ = ticksRun;
                overMs_ = dev.now();
                // The list starts empty, so the game's entry is the top one.
                score_ = device::getLittle<uint32_t>(dev.settingsInPlay().data() + BestScoreAt);
            } else if (!inGame) {
                return "the game was left before its game over";
            }
            break;
        case Phase::Over:
            if (inGame) return "a second game was started after the game over";
            break;
        }
        return std::nullopt;
    }
    bool over() const { return phase_ == Phase::Over; }
    bool played() const { return phase_ != Phase::Menus; }
    uint32_t overTick() const { return overTick_; }
    uint32_t overMs() const { return overMs_; }
    int64_t score() const { return score_; }

private:
    enum class Phase { Menus, Playing, Over };
    Phase phase_ = Phase::Menus;
    uint32_t overTick_ = 0, overMs_ = 0;
    int64_t score_ = -1;
};

}  // namespace

Verdict verifyReplay(std::string_view replayText, const Expectation& expected, const std::filesystem::path& folder) {
    if (expected.build != thisBuild())
        return refuse("the replay was made by build " + expected.build + "; this board plays build " + thisBuild());
    ports::Replay replay;
    if (auto problem = ports::parseReplay(replayText, "replay", replay)) return refuse("not a valid replay: " + *problem);
    if (replay.seed != expected.seed)
        return refuse("the replay starts from seed " + std::to_string(replay.seed) + ", not the ticket's " +
                      std::to_string(expected.seed));
    if (!replay.settings || *replay.settings != boardSettings())
        return refuse("the replay starts from settings " + (replay.settings ? hexOf(*replay.settings) : std::string("none")) +
                      ", not the board's " + hexOf(boardSettings()));
    // Bounding the ticks also bounds the play loop below.
    constexpr uint64_t LongestTicks = uint64_t(TicketLifetimeSeconds) * 1000 / TickPeriod;
    if (replay.ticks > LongestTicks) return refuse("the replay is longer than a ticket lives");
    // No hand presses more keys than this: a replay padded with events would
    // cost every viewer of the board the time to send and play it.
    constexpr std::size_t MostEventsInATick = 32, MostEventsPerTick = 16;  // key repeats count too
    // A replay of 100 ticks may hold 32 + 100 * 16 = 1,632 events.
    if (replay.events.size() > MostEventsInATick + std::size_t(replay.ticks) * MostEventsPerTick)
        return refuse("the replay holds more key events than a player can press");
    // With events in tick order, event i sharing its tick with the one 32 places before means at
    // least 33 events in that tick.
    for (std::size_t i = MostEventsInATick; i < replay.events.size(); ++i)
        if (replay.events[i].tick == replay.events[i - MostEventsInATick].tick)
            return refuse("the replay holds more than " + std::to_string(MostEventsInATick) + " key events in one tick");

    const std::filesystem::path settingsPath = folder / "settings";
    // Must come before boot, which hands this path to the system.
    if (auto problem = ports::restoreSettings(settingsPath, replay.settings))
        return refuse("the board could not prepare the run: " + *problem);
    device::Options options;
    options.settingsPath = settingsPath;
    options.tickSeed = replay.seed;
    device::Device dev(options);
    dev.boot();
    ports::ReplayPlayer player(replay);
    Watch watch;
    std::optional<std::string> problem;
    uint32_t ticksRun = 0;
    // Looks after every key, since a key alone can change the screen between ticks. A later look
    // must not replace the first problem.
    const auto sink = [&](uint16_t kind, uint16_t code) {
        dev.key(kind, code);
        if (!problem) problem = watch.look(dev, ticksRun);
    };
    for (;;) {
        player.deliver(ticksRun, sink);
        // Tested after deliver, so events due at the last tick still reach the device.
        if (problem || ticksRun >= replay.ticks) break;
        ++ticksRun;
        dev.tick();
        if ((problem = watch.look(dev, ticksRun))) break;
        // Does not break here: the loop ends at the check after the next deliver, and the sink
        // leaves this reason in place.
        if (watch.over() && dev.now() - watch.overMs() > TailMilliseconds) {
            problem = "the replay goes on for more than " + std::to_string(TailMilliseconds / 1000) +
                      " seconds after its game over";
        }
    }
    Verdict v;
    // The replay's stated length, even when a problem stopped the run earlier; gameMs covers only
    // what was played.
    v.ticks = replay.ticks;
    v.gameMs = dev.now();
    v.gameOverTick = watch.overTick();
    if (!problem && !watch.played()) problem = "the replay holds no game";
    if (!problem && !watch.over()) problem = "the replay ends before its game over";
    // Needed on both outcomes, because the device's destructor does not tear the view down.
    dev.teardown();
    if (problem) {
        v.reason = *problem;
        return v;
    }
    v.accepted = true;
    v.score = watch.score();
    return v;
}

}  // namespace board
