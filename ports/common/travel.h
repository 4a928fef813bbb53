// Time travel and running, for every port: the device's clock against the
// port's (pacing, pause, frame advance, fast-forward, slow motion), rewind
// through the last ticks, save states, the player's held keys after a
// restore, the run's replay (recorded, cut when rewound, or played tick by
// tick). Plain C++ on a device::Device; the port owns the window, the page's
// script or the frontend, the real clock and where states are stored.
//
// The game never sees any of it: a run that uses none of it is frame for frame
// the run without the layer, and speed changes only how much game time passes
// for a moment of real time, never what a tick does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/device.h"
#include "ports/common/held_keys.h"
#include "ports/common/pacing.h"
#include "ports/common/rewind.h"
#include "ports/common/replay.h"

namespace ports {

// What a control may hold down, each by any number of sources at once.
enum class Hold { Fast, Slow, Rewind };

// Fast-forward runs the clock this many times as fast; slow motion divides it
// by TravelSettings::slowDivisor (SlowHalf or SlowQuarter).
constexpr int64_t FastSpeed = 4;
constexpr int SlowHalf = 2, SlowQuarter = 4;
// Save-state slots: 0 to StateSlots - 1.
constexpr int StateSlots = 10;

struct TravelSettings {
    // The rewind ring's memory, all told, and its depth (snapshots) at most.
    std::size_t rewindBudget = 16u << 20;
    std::size_t rewindDepth = 20000;
    int slowDivisor = SlowHalf;
    // False for a run that must be played as it comes (a hiscore board run):
    // rewind, save states, slow motion, frame advance and fast-forward are refused.
    bool aids = true;
};

// What the recording does when a state is loaded: a replay the player asked
// for refuses the load (it could not hold the jump); the page's running
// recording ends there instead (the run is no longer one replay).
enum class OnLoad { Refuse, EndRecording };

// Watches the run: the port's screen, test logs, statistics.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A key event the device got after this many ticks.
    virtual void key(uint64_t, uint16_t, uint16_t) {}
    // The display after a tick painted it (jumped: shown by a rewind or a load,
    // under the tick it belongs to).
    virtual void frame(uint64_t, device::Display, bool) {}
    // The replay played has ended; true when the port wants no more ticks now.
    virtual bool replayOver() { return false; }
};

class Travel {
public:
    // On a device that has not booted yet; the layer takes its paints.
    Travel(device::Device& device, TravelSettings settings = {});
    Travel(const Travel&) = delete;
    Travel& operator=(const Travel&) = delete;

    // Observers are told in the order they were added.
    void observe(RunObserver* observer) { observers_.push_back(observer); }
    // After the boot: the clock starts at realUs and the ring at the first tick.
    void start(int64_t realUs);

    // The player's controls: keys through this table reach the device (unless
    // a replay has the keys), and after a restore the device is brought to
    // hold what the table holds.
    HeldKeys& keys() { return keys_; }
    // A key event for the device now, recorded (false: a replay has the keys).
    bool key(uint16_t kind, uint16_t code);

    // Recording the run from its boot; none until asked.
    void record(Replay start, OnLoad onLoad);
    // The run so far as a replay (its ticks filled in), or null when none is
    // recorded (or the recording ended at a loaded state).
    const Replay* recording();
    // Playing a replay from the boot: its events reach the device tick by tick.
    void play(Replay replay);
    bool playing() const { return player_.has_value(); }
    // The played replay has run to its end (the player is kept until stopWatching).
    bool replayOver() const { return player_ && player_->finished(uint32_t(ticks_)); }
    void stopWatching() { player_.reset(); }
    // A key pressed once the played replay had ended (the page then offers the player's own game).
    bool pressedAfterReplay() const { return pressedAfterReplay_; }

    // A hold by one source more or less; returns a refusal to show, or "".
    std::string hold(Hold what, uint64_t source, bool down);
    bool holding(Hold what) const { return !sources(what).empty(); }
    // Lets go of every hold of a group of sources (a controller unplugged), or of all.
    void releaseGroup(uint32_t group);
    void releaseHolds();

    // Paused by the player; still: held by the port (focus lost, page hidden).
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void setStill(bool still);
    bool running() const { return !paused_ && !still_ && !holding(Hold::Rewind); }
    // Frame advance: one tick when paused, else a pause. Returns a refusal or "".
    std::string frameAdvance();

    // The real clock moved to realUs: the game time due now (fast-forward and
    // slow motion applied; 0 when paused), rewind steps taken on their own
    // schedule, one tick back each tick's time. advance() then runs the time.
    uint32_t due(int64_t realUs);
    // Runs ms of game time, a tick at a time: a replay's events land between
    // their ticks, and the ring keeps every tick.
    void advance(uint32_t ms);
    // Both at once, for a port that needs nothing between the ticks.
    void update(int64_t realUs) { advance(due(realUs)); }
    // The real clock starts afresh at realUs: the time since the last due() is not made up.
    void restartClock(int64_t realUs);
    // One tick exactly, to the device's next timer expiry (a test driver's
    // clock, frame advance), the replay's events around it.
    void tick();
    // One tick back now, as a held rewind steps; false when no older tick is kept.
    bool stepBack();
    // Microseconds of real time until something is due (the next tick or
    // rewind step), or -1 when nothing is (paused).
    int64_t untilDueUs(int64_t realUs) const;

    // The snapshot of the running system, for a save state; a refusal or "".
    std::string saveState(std::vector<uint8_t>& snapshot) const;
    // Restores a save state's snapshot; a refusal or "" (the game then goes on as it was).
    std::string loadState(std::span<const uint8_t> snapshot);
    // Back to the game a load replaced (kept by the last loadState that took),
    // once: empty, or why not (nothing to undo, or what refuses a load).
    std::string undoLoad();
    bool canUndoLoad() const { return !undo_.empty(); }
    // Why a state cannot be loaded now, before the port fetches one; "" when it can.
    std::string loadRefusal() const;
    int slot() const { return slot_; }
    void changeSlot(int by) { slot_ = (slot_ + by % StateSlots + StateSlots) % StateSlots; }

    uint64_t ticks() const { return ticks_; }
    std::size_t rewindDepth() const { return ring_.depth(); }
    // "Rewind: no older ticks kept" once, when a held rewind reaches the end.
    std::string takeNotice();
    // What time travel is doing, for the corner of the port's display: "<<"
    // rewinding (paused too), ">>" fast-forwarding and "1/2" or "1/4" in slow
    // motion while the clock runs; "" otherwise.
    std::string badge() const;
    bool aids() const { return settings_.aids; }
    // The run no longer has to be played as it comes (a board game is over):
    // the aids are on from the next tick, which rewind reaches back to at most.
    void allowAids() { settings_.aids = true; }

private:
    // The sources holding each hold down: a few at most, so a plain list.
    using Sources = std::vector<uint64_t>;
    const Sources& sources(Hold what) const;
    Sources& sources(Hold what);
    void send(uint16_t kind, uint16_t code);
    bool feed();
    void painted();
    void jumped();
    void loaded();
    void remember();
    std::string restore(std::span<const uint8_t> snapshot);
    void matchHeldKeys();
    void syncPacer();

    device::Device& device_;
    TravelSettings settings_;
    HeldKeys keys_;
    std::vector<RunObserver*> observers_;

    Pacer pacer_;
    int64_t lastRealUs_ = 0, hostUs_ = 0, speedCarry_ = 0;
    uint32_t lastTickMs_ = 0;
    uint64_t ticks_ = 0;
    bool paused_ = false, still_ = false, started_ = false;
    Sources fast_, slow_, rewind_;

    RewindRing ring_;
    std::vector<uint8_t> snapshot_;
    std::vector<uint8_t> undo_;  // the system as a load found it; empty: nothing to undo
    uint64_t rememberedTick_ = UINT64_MAX;
    int64_t nextRewindUs_ = 0;
    int slot_ = 0;
    std::string notice_;

    std::optional<Replay> recorded_;
    OnLoad onLoad_ = OnLoad::Refuse;
    std::optional<ReplayPlayer> player_;
    bool overTold_ = false, pressedAfterReplay_ = false;
};

}  // namespace ports
