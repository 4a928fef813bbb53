// The session's time travel: the rewind ring of the last ticks, and the save-state slots.
#include <cstdio>

#include "ports/common/frame_hash.h"
#include "session.h"

namespace desktop {

// After every tick: the ring gets the tick's snapshot.
void Session::remember() {
    if (ticks_ == rememberedTick_ || snapshot_.empty()) return;
    device_.saveSnapshot(snapshot_);
    ring_.push(snapshot_, {ticks_, recorder_ ? recorder_->events() : 0});
    rememberedTick_ = ticks_;
}

void Session::rewind(uint64_t source, bool pressed) {
    if (pressed && player_) return screen_->status("No rewind while a replay plays", realMs());
    if (pressed) {
        if (rewindSources_.empty()) nextRewindUs_ = 0;
        rewindSources_.insert(source);
        return;
    }
    if (!rewindSources_.erase(source) || !rewindSources_.empty()) return;
    // Play resumes from the tick shown, with the keys the player holds now.
    matchHeldKeys();
}

// One tick back every tick's time while rewind is held, on a schedule of its
// own: stepping from "now" after a late wake-up would lose the lateness each step.
void Session::rewindStep() {
    constexpr int64_t StepUs = int64_t(ports::StepMs) * 1000;
    const int64_t now = realUs();
    if (now < nextRewindUs_) return;
    // A stall (the first step, a dragged window) starts the schedule afresh instead of bursting.
    nextRewindUs_ = now - nextRewindUs_ > StepUs ? now + StepUs : nextRewindUs_ + StepUs;
    if (!ring_.pop()) return screen_->status("Rewind: no older ticks kept", realMs());
    const ports::RewindMark mark = ring_.newestMark();
    if (std::string problem = restore(ring_.newest()); !problem.empty()) {
        ring_.clear();
        return tell("cannot rewind: " + problem, "Cannot rewind", true);
    }
    ticks_ = mark.tick;
    rememberedTick_ = mark.tick;
    // The rewound part of a recording is cut: the replay keeps the timeline that survives.
    if (recorder_) recorder_->cut(mark.events);
    logFrame();
}

// The frame log (for tests) has the frames shown by travel too, under the tick they belong to.
void Session::logFrame() {
    if (hashLog_.isOpen()) hashLog_.line(std::to_string(ticks_) + ' ' + ports::hashHex(ports::frameHash(device_.display())));
}

// Puts the device where a snapshot says and shows it; empty, or why not.
std::string Session::restore(std::span<const uint8_t> snapshot) {
    std::string problem = device_.restoreSnapshot(snapshot);
    if (!problem.empty()) return problem;
    lastTickMs_ = device_.now();
    pacer_.resume(hostUs_, device_.now());
    if (!running()) pacer_.pause();
    screen_->jump(device_.display());
    return {};
}

// The device holds the keys it held when the snapshot was taken; the player holds others.
void Session::matchHeldKeys() {
    for (uint16_t code = 1; code < 128; ++code) {
        const bool device = device_.keyHeld(code), player = input_.held(code);
        if (device && !player) deliver(KeyEventRelease, code);
        else if (!device && player) deliver(KeyEventPress, code);
    }
}

void Session::saveState() {
    device_.saveSnapshot(snapshot_);
    const std::string slot = std::to_string(slot_);
    if (std::string problem = states_.save(slot_, snapshot_, device_.display(), screen_->palette()); !problem.empty())
        return tell("state " + slot + " not saved: " + problem, "State " + slot + " not saved!", true);
    tell("State " + slot + " saved to " + states_.statePath(slot_).string(), "State " + slot + " saved", false);
}

void Session::loadState() {
    const std::string slot = std::to_string(slot_);
    const auto refuse = [&](const std::string& why, const std::string& where = "") {
        tell("state " + slot + " not loaded" + where + ": " + why, "State " + slot + " not loaded: " + why, true);
    };
    if (player_) return refuse("a replay is playing");
    if (recorder_) return refuse("a replay is being recorded");
    ports::SavedState state;
    if (std::string problem = states_.load(slot_, state); !problem.empty())
        return refuse(problem, " from " + states_.statePath(slot_).string());
    if (std::string problem = restore(state.snapshot); !problem.empty()) return refuse(problem);
    // The ticks before the state are another timeline: rewinding stops at the state.
    ring_.clear();
    rememberedTick_ = UINT64_MAX;
    remember();
    logFrame();
    matchHeldKeys();
    tell("State " + slot + " loaded from " + states_.statePath(slot_).string(), "State " + slot + " loaded", false);
}

void Session::changeSlot(int by) {
    slot_ = (slot_ + by + States::Slots) % States::Slots;
    const bool used = !ports::missing(states_.statePath(slot_));
    screen_->status("Slot " + std::to_string(slot_) + (used ? "" : " (empty)"), realMs());
}

}  // namespace desktop
