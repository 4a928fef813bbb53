#include "ports/common/travel.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ports {

namespace {

constexpr int64_t StepUs = int64_t(StepMs) * 1000;

// What a board run refuses, in so many words.
constexpr const char* RewindOff = "Rewind is off in a board run";
constexpr const char* SlowOff = "Slow motion is off in a board run";
constexpr const char* FastOff = "Fast-forward is off in a board run";
constexpr const char* AdvanceOff = "Frame advance is off in a board run";
constexpr const char* SavingOff = "Saving states is off in a board run";
constexpr const char* LoadingOff = "Loading states is off in a board run";

}  // namespace

Travel::Travel(device::Device& device, TravelSettings settings)
    : device_(device), settings_(settings), keys_([this](uint16_t kind, uint16_t code) { key(kind, code); }),
      ring_(settings.rewindBudget, settings.rewindDepth) {
    device_.onPaint([this](device::Display) { painted(); });
}

void Travel::start(int64_t realUs) {
    snapshot_.resize(device_.snapshotBytes());
    lastRealUs_ = realUs;
    lastTickMs_ = device_.now();
    pacer_.resume(hostUs_, device_.now());
    started_ = true;
    remember();
}

void Travel::painted() {
    ++ticks_;
    lastTickMs_ = device_.now();
    for (RunObserver* observer : observers_) observer->frame(ticks_, device_.display(), false);
}

void Travel::send(uint16_t kind, uint16_t code) {
    for (RunObserver* observer : observers_) observer->key(ticks_, kind, code);
    if (recorded_) recorded_->events.push_back({uint32_t(ticks_), kind, code});
    device_.key(kind, code);
}

bool Travel::key(uint16_t kind, uint16_t code) {
    if (player_) {
        if (replayOver() && kind != KeyEventRelease) pressedAfterReplay_ = true;
        return false;
    }
    send(kind, code);
    return true;
}

void Travel::record(Replay start, OnLoad onLoad) {
    start.events.clear();
    start.ticks = 0;
    recorded_ = std::move(start);
    onLoad_ = onLoad;
}

const Replay* Travel::recording() {
    if (!recorded_) return nullptr;
    recorded_->ticks = uint32_t(ticks_);
    return &*recorded_;
}

void Travel::play(Replay replay) {
    player_.emplace(std::move(replay));
    overTold_ = false;
    feed();
}

bool Travel::feed() {
    if (!player_) return true;
    player_->deliver(uint32_t(ticks_), [this](uint16_t kind, uint16_t code) { send(kind, code); });
    if (overTold_ || !player_->finished(uint32_t(ticks_))) return true;
    overTold_ = true;
    bool stop = false;
    for (RunObserver* observer : observers_) stop = observer->replayOver() || stop;
    return !stop;
}

const Travel::Sources& Travel::sources(Hold what) const {
    return what == Hold::Fast ? fast_ : what == Hold::Slow ? slow_ : rewind_;
}
Travel::Sources& Travel::sources(Hold what) { return what == Hold::Fast ? fast_ : what == Hold::Slow ? slow_ : rewind_; }

std::string Travel::hold(Hold what, uint64_t source, bool down) {
    Sources& held = sources(what);
    const auto at = std::find(held.begin(), held.end(), source);
    if (!down) {
        if (at == held.end()) return {};
        held.erase(at);
        if (!held.empty() || what != Hold::Rewind) return {};
        // Play resumes from the tick shown, with the keys the player holds now;
        // the clock at the next due(), from then.
        matchHeldKeys();
        return {};
    }
    // Fast-forward is no help to a score, but it puts the game ahead of real
    // time, which the board refuses only once the whole game has been played.
    if (!settings_.aids) return what == Hold::Fast ? FastOff : what == Hold::Slow ? SlowOff : RewindOff;
    if (what == Hold::Rewind && player_) return "No rewind while a replay plays";
    if (what == Hold::Rewind && held.empty()) nextRewindUs_ = 0;
    if (at == held.end()) held.push_back(source);
    return {};
}

void Travel::releaseGroup(uint32_t group) {
    const auto ofGroup = [group](uint64_t source) { return uint32_t(source >> 32) == group; };
    std::erase_if(fast_, ofGroup);
    std::erase_if(slow_, ofGroup);
    std::vector<uint64_t> rewinding;
    std::copy_if(rewind_.begin(), rewind_.end(), std::back_inserter(rewinding), ofGroup);
    for (uint64_t source : rewinding) hold(Hold::Rewind, source, false);
}

void Travel::releaseHolds() {
    fast_.clear();
    slow_.clear();
    while (!rewind_.empty()) hold(Hold::Rewind, rewind_.front(), false);
}

// Stopping takes effect at once; the clock resumes at the next due(), from then.
void Travel::setPaused(bool paused) {
    paused_ = paused;
    if (!running()) pacer_.pause();
}

void Travel::setStill(bool still) {
    still_ = still;
    if (!running()) pacer_.pause();
}

std::string Travel::frameAdvance() {
    if (!paused_) {
        setPaused(true);
        return {};
    }
    if (!settings_.aids) return AdvanceOff;
    if (device_.timerArmed()) tick();
    else advance(StepMs);
    return {};
}

void Travel::tick() {
    if (!feed()) return;
    device_.tick();
    feed();
    remember();
}

void Travel::restartClock(int64_t realUs) {
    lastRealUs_ = realUs;
    if (running()) pacer_.resume(hostUs_, device_.now());
}

// The clock stops while not running and resumes where it stopped.
void Travel::syncPacer() {
    if (running() && pacer_.paused())
        pacer_.resume(hostUs_, device_.now());
    else if (!running() && !pacer_.paused())
        pacer_.pause();
}

uint32_t Travel::due(int64_t realUs) {
    // Host time runs faster while fast-forwarding and slower in slow motion;
    // the remainder of each division is carried, so no time is lost.
    const int64_t num = fast_.empty() ? 1 : FastSpeed, den = slow_.empty() ? 1 : settings_.slowDivisor;
    const int64_t scaled = (realUs - lastRealUs_) * num + speedCarry_;
    hostUs_ += scaled / den;
    speedCarry_ = scaled % den;
    lastRealUs_ = realUs;
    syncPacer();
    if (!rewind_.empty()) {
        if (realUs >= nextRewindUs_) {
            // A stall (the first step, a dragged window) starts the schedule afresh instead of bursting.
            nextRewindUs_ = realUs - nextRewindUs_ > StepUs ? realUs + StepUs : nextRewindUs_ + StepUs;
            stepBack();
        }
        return 0;
    }
    // A stall is one of real time: at four times the speed a frame 60 ms late is no stall.
    return running() ? pacer_.advance(hostUs_, device_.now(), MaxCatchUpMs * num / den) : 0;
}

void Travel::advance(uint32_t ms) {
    while (ms > 0) {
        if (!feed()) return;
        const uint32_t step = device_.timerArmed() ? std::min(ms, std::max<uint32_t>(device_.untilExpiry(), 1)) : ms;
        device_.advance(step);
        ms -= step;
        remember();
    }
    feed();
}

int64_t Travel::untilDueUs(int64_t realUs) const {
    if (!rewind_.empty()) return std::max<int64_t>(nextRewindUs_ - realUs, 0);
    if (!running()) return -1;
    const int64_t num = fast_.empty() ? 1 : FastSpeed, den = slow_.empty() ? 1 : settings_.slowDivisor;
    const int64_t hostNow = hostUs_ + ((realUs - lastRealUs_) * num + speedCarry_) / den;
    return pacer_.untilUs(hostNow, lastTickMs_ + StepMs) * den / num;
}

// After every tick: the ring gets the tick's snapshot (none in a board run,
// which can never rewind).
void Travel::remember() {
    if (!settings_.aids || !started_ || ticks_ == rememberedTick_) return;
    device_.saveSnapshot(snapshot_);
    ring_.push(snapshot_, {ticks_, recorded_ ? recorded_->events.size() : 0});
    rememberedTick_ = ticks_;
}

// One tick back. The newest snapshot is the tick shown, so the one before it is restored.
bool Travel::stepBack() {
    if (!ring_.pop()) {
        notice_ = "Rewind: no older ticks kept";
        return false;
    }
    const RewindMark mark = ring_.newestMark();
    if (std::string problem = restore(ring_.newest()); !problem.empty()) {
        ring_.clear();
        notice_ = "Cannot rewind: " + problem;
        return false;
    }
    ticks_ = mark.tick;
    rememberedTick_ = mark.tick;
    // The rewound part of a recording is cut: the replay keeps the timeline that survives.
    if (recorded_ && mark.events < recorded_->events.size()) recorded_->events.resize(mark.events);
    jumped();
    return true;
}

std::string Travel::saveState(std::vector<uint8_t>& snapshot) const {
    if (!settings_.aids) return SavingOff;
    if (!device_.running()) return "the game is not running";
    snapshot.resize(device_.snapshotBytes());
    device_.saveSnapshot(snapshot);
    return {};
}

std::string Travel::loadRefusal() const {
    if (!settings_.aids) return LoadingOff;
    if (player_) return "a replay is playing";
    if (recorded_ && onLoad_ == OnLoad::Refuse) return "a replay is being recorded";
    return {};
}

std::string Travel::loadState(std::span<const uint8_t> snapshot) {
    if (std::string refused = loadRefusal(); !refused.empty()) return refused;
    std::vector<uint8_t> replaced(device_.snapshotBytes());
    device_.saveSnapshot(replaced);
    if (std::string problem = restore(snapshot); !problem.empty()) return problem;
    undo_ = std::move(replaced);
    loaded();
    return {};
}

std::string Travel::undoLoad() {
    if (std::string refused = loadRefusal(); !refused.empty()) return refused;
    if (undo_.empty()) return "no load to undo";
    if (std::string problem = restore(undo_); !problem.empty()) return problem;
    undo_.clear();
    loaded();
    return {};
}

// After a jump to a snapshot: the ticks before it are another timeline, so
// rewinding stops there, and the game is told what the player holds.
void Travel::loaded() {
    recorded_.reset();
    ring_.clear();
    rememberedTick_ = UINT64_MAX;
    remember();
    jumped();
    matchHeldKeys();
}

// Puts the device where a snapshot says; empty, or why not.
std::string Travel::restore(std::span<const uint8_t> snapshot) {
    std::string problem = device_.restoreSnapshot(snapshot);
    if (!problem.empty()) return problem;
    lastTickMs_ = device_.now();
    pacer_.resume(hostUs_, device_.now());
    if (!running()) pacer_.pause();
    return {};
}

void Travel::jumped() {
    for (RunObserver* observer : observers_) observer->frame(ticks_, device_.display(), true);
}

// The held-key rule after a restore, by key events that a recording keeps.
void Travel::matchHeldKeys() {
    ports::matchHeldKeys(device_, keys_, [this](uint16_t kind, uint16_t code) { send(kind, code); });
}

std::string Travel::takeNotice() { return std::exchange(notice_, std::string()); }

std::string Travel::badge() const {
    if (holding(Hold::Rewind)) return "<<";
    if (!running()) return {};
    if (holding(Hold::Fast)) return ">>";
    if (holding(Hold::Slow)) return "1/" + std::to_string(settings_.slowDivisor);
    return {};
}

}  // namespace ports
