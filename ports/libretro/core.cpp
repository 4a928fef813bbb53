#include "ports/libretro/core.h"

namespace libretro {

Core::Core(std::filesystem::path settingsPath, uint32_t seed)
    : settingsPath_(std::move(settingsPath)), seed_(seed), keys_([this](uint16_t kind, uint16_t code) { send(kind, code); }) {
    keys_.reserve(SlotCount);
    setPalette(*palette_);
    boot();
}

Core::~Core() {
    if (device_) device_->teardown();
}

std::vector<std::string> Core::close() {
    device_->teardown();
    return device_->fileProblems();
}

void Core::boot() {
    device::Options options;
    options.settingsPath = settingsPath_;
    options.tickSeed = seed_;
    options.storeLock = &storeLock_;
    device_.reset();
    device_ = std::make_unique<device::Device>(std::move(options));
    device_->onPaint([this](device::Display) { paint(); });
    device_->boot();
    frames_ = 0;
    stale_ = true;
    // Until the first tick paints, the frontend shows what the handheld shows at power-on.
    paint();
}

void Core::send(uint16_t kind, uint16_t code) {
    if (!muted_) device_->key(kind, code);
}

void Core::hold(std::size_t slot, uint16_t code) {
    if (held_[slot] == code) return;
    held_[slot] = uint8_t(code);
    const uint32_t group = slot < KeyboardSlots ? 0 : 1;
    const uint32_t part = uint32_t(slot < KeyboardSlots ? slot : slot - KeyboardSlots);
    keys_.set(ports::HeldKeys::source(group, part), code);
}

void Core::forgetControls() {
    muted_ = true;
    keys_.releaseAll();
    muted_ = false;
    held_.fill(0);
}

bool Core::runFrame(const Pad& pad, uint32_t keyboard) {
    std::array<uint16_t, SlotCount> wanted{};
    const auto table = keyboardTable();
    for (std::size_t k = 0; k < KeyboardSlots; ++k) wanted[k] = keyboard >> k & 1 ? table[k].code : ports::NoCode;
    const std::size_t p = KeyboardSlots;
    wanted[p + PadDpad] = ports::directionCode(pad.up, pad.down, pad.left, pad.right);
    wanted[p + PadStick] = ports::stickCode(pad.stickX, pad.stickY);
    wanted[p + PadA] = pad.a ? KeyDigitFire : ports::NoCode;
    wanted[p + PadB] = pad.b ? KeyDigitFire : ports::NoCode;
    wanted[p + PadStart] = pad.start ? uint16_t(KeySelect) : ports::NoCode;
    wanted[p + PadSelect] = pad.select ? uint16_t(KeyBack) : ports::NoCode;
    // Most frames hold what the last one held: one compare without a branch a slot.
    uint16_t changed = 0;
    for (std::size_t slot = 0; slot < SlotCount; ++slot) changed |= uint16_t(wanted[slot] ^ held_[slot]);
    // The slots in a fixed order, so that the same controls give the same events;
    // what is held first, then what is let go, so that a code moving from one
    // control to another in the same frame stays down.
    if (changed != 0) {
        for (std::size_t slot = 0; slot < SlotCount; ++slot)
            if (wanted[slot] != ports::NoCode) hold(slot, wanted[slot]);
        for (std::size_t slot = 0; slot < SlotCount; ++slot)
            if (wanted[slot] == ports::NoCode) hold(slot, ports::NoCode);
    }

    const uint64_t before = device_->paints();
    ++frames_;
    device_->advance(uint32_t(clockAfter(frames_) - clockAfter(frames_ - 1)));
    return device_->paints() != before;
}

// The device painted, or a boot, a palette or a state changed what the picture
// shows: it is made when next asked for, as a frame the frontend does not show
// (run-ahead's hidden ones) needs none.
void Core::paint() { unconverted_ = true; }

// Only the rows that changed: in play most rows of a frame are as they were,
// and on the still screens all of them.
const Picture& Core::picture() {
    if (unconverted_) convertChangedRows(device_->display(), converted_, picture_, colours_, stale_);
    unconverted_ = stale_ = false;
    return picture_;
}

void Core::setPalette(const ports::Palette& palette) {
    palette_ = &palette;
    for (std::size_t v = 0; v < colours_.size(); ++v) {
        const ports::Rgb c = palette.levels[v];
        colours_[v] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
    }
    stale_ = true;
    if (device_) paint();
}

void Core::reset() {
    device_->teardown();
    seed_ = resetSeed(seed_, frames_);
    forgetControls();
    boot();
}

void Core::releaseControls() {
    keys_.releaseAll();
    held_.fill(0);
}

}  // namespace libretro
