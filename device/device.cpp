// The driver that ports use, and the host's view and timer classes.
#include "device/device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "device/internals.h"
#include "device/misuse.h"

namespace device {

// The device that the host functions below act on. Device's operations that may run the program's
// code set it first, so those calls reach the device being driven; a second device may exist
// beside the running one.
static Device* Active = nullptr;
// The device whose system is running: the system's state is static, so there is one.
static const Device* Running = nullptr;

Device::Internals& active() {
    if (!Active) {
        std::fputs("device: a host operation was called with no device alive\n", stderr);
        std::abort();
    }
    return Active->internals();
}

Device* activeDevice() { return Active; }

// Only the addresses of these matter: they are handed out as non-null handles, and the code here
// does not look behind them.
struct HostCanvasTag {};
static HostCanvasTag Canvas;
static int ContextTag, OwnerTag;

static void trace(const char* event) {
    auto& s = active();
    if (s.tracing) s.trace.emplace_back(event);
}

// The host's own view operations: paint clears to the host's background 3.
static void basePaint(HostView*, HostCanvas*) {
    trace("base-paint");
    active().display.fill(3);
}

static int32_t baseKey(HostView*, const HostKeyEvent*) {
    trace("base-key");
    return 0;
}

static void baseTeardown(HostView* view, int32_t) {
    trace("base-teardown");
    auto& s = active();
    // The view ends, and its timer with it, whatever the application did.
    s.view = nullptr;
    // The state is cleared before the view is freed, so no later event, paint or expiry can reach
    // the released storage.
    s.paintPending = false;
    s.timerArmed = false;
    s.timerReleased = true;
    s.timer = nullptr;
    // The view's storage is the host's to release.
    hostFree(view);
}

static void baseNothing() {}

static HostViewMethods makeViewMethods() {
    HostViewMethods m{};
    // Fills each slot first, so that none in the base table is null; the three with host behaviour
    // are then replaced.
    for (auto& slot : m.slots) slot = {0, 0, &baseNothing};
    m.slots[HostViewSlotPaint].code = reinterpret_cast<HostCode>(&basePaint);
    m.slots[HostViewSlotKey].code = reinterpret_cast<HostCode>(&baseKey);
    m.slots[HostViewSlotTeardown].code = reinterpret_cast<HostCode>(&baseTeardown);
    return m;
}

static const HostViewMethods ViewMethods = makeViewMethods();

// The object a slot's operation receives: the caller's pointer plus the slot's adjustment.
template <typename Object>
static HostView* adjusted(Object* object, const HostMethodSlot& slot) {
    return reinterpret_cast<HostView*>(reinterpret_cast<uint8_t*>(object) + slot.adjustment);
}

Device::Device(Options options) : internals_(std::make_unique<Internals>()) {
    internals_->options = std::move(options);
    internals_->tickValue = internals_->options.tickSeed;
    internals_->display.fill(3);
    Active = this;
}

// With the active device gone, host functions abort until an operation of another device makes
// that one active.
Device::~Device() {
    if (Active == this) Active = nullptr;
    if (Running == this) Running = nullptr;
}

Device::Internals& Device::internals() { return *internals_; }

// Runs the paint that the event just finished asked for, once. A paint that
// asks for another gets it after the next event.
static void runPendingPaint(Device::Internals& s) {
    if (!s.paintPending || !s.view) return;
    s.paintPending = false;
    const HostMethodSlot& slot = s.view->methods->slots[HostViewSlotPaint];
    reinterpret_cast<HostPaintOperation>(slot.code)(adjusted(s.view, slot), reinterpret_cast<HostCanvas*>(&Canvas));
    ++s.paints;
    if (s.paintObserver) s.paintObserver(Display(s.display));
}

void Device::boot(const Program& program) {
    if (!program.header || !program.entry) misuse<std::invalid_argument>("device: no program to boot");
    uint32_t tag = 0;
    // The tag is little-endian and is built from byte 3 down: bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i) tag = tag << 8 | program.header[i];
    if (tag != ProgramHeaderTag) misuse<std::invalid_argument>("device: not a program for this device");
    // A device whose view has already ended does not stand in the way, as running() is false for
    // it.
    if (Running && Running != this && Running->running())
        misuse<std::logic_error>("device: another device's system is running in this process (one at a time)");
    Active = this;
    Running = this;
    auto& s = *internals_;
    s.program = program;
    measureStateMap(s);
    // launch holds a bare pointer into launchPath, so the text is kept in a member that outlives
    // this call.
    s.launchPath = s.options.settingsPath.string();
    s.launch.settingsPath = s.launchPath.c_str();
    // Active has to be set by now, since the host functions abort without it; the view that entry
    // returns replaces whichever one hostViewConstruct noted.
    s.view = program.entry(s.options.launchObject ? &s.launch : nullptr);
    runPendingPaint(s);
}

int32_t Device::key(uint16_t kind, uint16_t code) {
    Active = this;
    auto& s = *internals_;
    if (!s.view) return 0;
    HostKeyEvent event{};
    event.kind = kind;
    event.code = code;
    // Held keys are one bit each in two 64-bit words: code 70 is bit 6 of word 1. The bit changes
    // before the handler runs, so a handler that asks sees this key's new state. Codes from 128 up
    // reach the handler but are not tracked.
    if (code < 128) {
        const uint64_t bit = uint64_t(1) << (code % 64);
        if (kind == KeyEventRelease) s.held[code / 64] &= ~bit;
        else if (kind == KeyEventPress || kind == KeyEventPressAlt) s.held[code / 64] |= bit;
    }
    const HostMethodSlot& slot = s.view->methods->slots[HostViewSlotKey];
    int32_t result = reinterpret_cast<HostKeyOperation>(slot.code)(adjusted(s.view, slot), &event);
    runPendingPaint(s);
    return result;
}

static void fireTimer(Device::Internals& s) {
    // Disarmed before the call, not after, or a restart made inside the expiry would be lost.
    s.timerArmed = false;
    HostTimerClient* client = s.timer->client;
    const HostMethodSlot& slot = client->methods->slots[0];
    reinterpret_cast<HostTimerExpiry>(slot.code)(adjusted(client, slot));
    runPendingPaint(s);
}

// The clock starts again below MaximumClock, and the timer's due time with it
// (no later than the clock while armed; left alone when it lies below).
static void wrapClock(Device::Internals& s) {
    if (s.now < MaximumClock) return;
    s.now -= MaximumClock;
    if (s.timerDue >= MaximumClock) s.timerDue -= MaximumClock;
}

// Fires each expiry on the way with the clock set to its due time, so a restart inside it counts
// from there and not from the target. From 100 with a 30 ms timer due at 130 that restarts itself,
// advance(70) fires at 130 and 160, ends at 170 and leaves the next due at 190. The clock wraps
// only after the loop, because target is in unwrapped time.
void Device::advance(uint32_t milliseconds) {
    Active = this;
    auto& s = *internals_;
    const uint64_t target = s.now + milliseconds;
    while (s.timerArmed && s.timer && s.timerDue <= target) {
        s.now = s.timerDue;
        fireTimer(s);
    }
    s.now = target;
    wrapClock(s);
}

// Jumps straight to the due time and fires one expiry; with no timer armed, the clock stays.
void Device::tick() {
    Active = this;
    auto& s = *internals_;
    if (!s.timerArmed || !s.timer) return;
    s.now = s.timerDue;
    fireTimer(s);
    wrapClock(s);
}

void Device::teardown(int32_t how) {
    Active = this;
    auto& s = *internals_;
    if (!s.view) return;
    const HostMethodSlot& slot = s.view->methods->slots[HostViewSlotTeardown];
    reinterpret_cast<HostTeardownOperation>(slot.code)(adjusted(s.view, slot), how);
    // Repeated here because an application's own teardown may not reach the base one. A second
    // call then returns at the top.
    s.view = nullptr;
    s.paintPending = false;
    if (Running == this) Running = nullptr;
}

bool Device::inGame() {
    Active = this;
    // The view is checked first, so the program is not asked about a system that was not booted or
    // has ended.
    return running() && internals_->program.face && internals_->program.face->inGame();
}

bool Device::onTitle() {
    Active = this;
    return running() && internals_->program.face && internals_->program.face->onTitle();
}

bool Device::onGameOver() {
    Active = this;
    return running() && internals_->program.face && internals_->program.face->onGameOver();
}

SettingsRecordImage Device::settingsInPlay() {
    Active = this;
    SettingsRecordImage record{};
    if (running() && internals_->program.face) internals_->program.face->settingsInPlay(record.data());
    return record;
}

bool Device::storeSettings() {
    Active = this;
    // With no system running, or no face to ask, there is nothing to store, which counts as
    // success.
    return !running() || !internals_->program.face || internals_->program.face->storeSettings();
}

void Device::moveSettings(const std::filesystem::path& path) {
    Active = this;
    if (!running() || !internals_->program.face) return;
    // The launch path stays as the boot left it; the system holds this text from now on.
    internals_->movedPath = path.string();
    internals_->options.settingsPath = path;
    // The program gets a pointer into movedPath, so that string must not change without this call.
    internals_->program.face->moveSettings(internals_->movedPath.c_str());
}

std::optional<SettingsRecordImage> readSettingsRecord(const std::filesystem::path& path, const Program& program) {
    if (!program.face) return std::nullopt;
    Options options;
    options.settingsPath = path;
    // Gives the host functions a live device while the face reads the file; nothing is booted. Its
    // end leaves no device active until another one is used.
    Device reader(options);
    SettingsRecordImage record{};
    if (!program.face->readSettingsRecord(path.string().c_str(), record.data())) return std::nullopt;
    return record;
}

std::vector<std::string> writeSettingsRecord(const std::filesystem::path& path, const SettingsRecordImage& record,
                                             const Program& program) {
    if (!program.face) return {"the program stores no settings"};
    Options options;
    options.settingsPath = path;
    Device writer(options);
    program.face->writeSettingsRecord(path.string().c_str(), record.data());
    // The problems noted on the temporary device are copied out before it is destroyed; an empty
    // list means none was noted.
    return writer.fileProblems();
}

bool Device::actsHeld(uint16_t code) {
    Active = this;
    const bool held = keyHeld(code);
    return running() && internals_->program.face && internals_->program.face->actsHeld
               ? internals_->program.face->actsHeld(code, held)
               : held;
}

int32_t Device::score() {
    Active = this;
    return running() && internals_->program.face && internals_->program.face->score ? internals_->program.face->score()
                                                                                    : 0;
}

bool Device::keyHeld(uint16_t code) const { return code < 128 && (internals_->held[code / 64] >> (code % 64) & 1); }
uint64_t Device::fileSaves() const { return internals_->fileSaves; }
bool Device::running() const { return internals_->view != nullptr; }
HostView* Device::view() const { return internals_->view; }
Display Device::display() const { return Display(internals_->display); }
uint8_t* Device::displayMemory() { return internals_->display.data(); }
uint32_t Device::now() const { return uint32_t(internals_->now); }
uint64_t Device::paints() const { return internals_->paints; }
bool Device::timerArmed() const { return internals_->timerArmed && internals_->timer; }
// 0 means either that no timer is armed or that it is due now; timerArmed tells the two apart.
uint32_t Device::untilExpiry() const { return timerArmed() ? uint32_t(internals_->timerDue - internals_->now) : 0; }

HeapStats Device::heap() const {
    return HeapStats{internals_->blocks.size(), internals_->liveBytes, internals_->allocations};
}

std::string Device::title() const {
    const uint8_t* header = internals_->program.header;
    if (!header) return {};
    const char* title = reinterpret_cast<const char*>(header + 4);
    // The title takes up to 16 bytes after the 4-byte tag and needs no terminator when it fills
    // them.
    return std::string(title, strnlen(title, 16));
}

void Device::onPaint(std::function<void(Display)> observer) { internals_->paintObserver = std::move(observer); }
const std::vector<std::string>& Device::fileProblems() const { return internals_->fileProblems; }
void Device::enableTrace(bool on) { internals_->tracing = on; }
const std::vector<std::string>& Device::trace() const { return internals_->trace; }

}  // namespace device

using device::active;

uint8_t* hostDisplayPixels() { return active().display.data(); }
const uint32_t* hostTickCount(int32_t) { return &active().tickValue; }

HostViewContext* hostViewContext() { return reinterpret_cast<HostViewContext*>(&device::ContextTag); }
void* hostDefaultOwner(int32_t) { return &device::OwnerTag; }

void hostViewConstruct(HostView* storage, void*, HostViewContext*) {
    std::memset(storage, 0, sizeof(HostView));
    storage->methods = &device::ViewMethods;
    active().view = storage;
}

// The paint runs once the event that asked for it has returned.
void hostViewRedraw(HostView*) { active().paintPending = true; }

void hostTimerInit(HostTimer* storage, HostTimerClient* client) {
    auto& s = active();
    std::memset(storage, 0, sizeof(HostTimer));
    storage->client = client;
    // There is one timer per device: a later init takes the place of the earlier one and lifts its
    // release.
    s.timer = storage;
    s.timerArmed = false;
    s.timerReleased = false;
}

// Periods are milliseconds; one expiry per armed period, none once released.
void hostTimerStart(HostTimer*, int32_t period, int32_t) {
    auto& s = active();
    if (s.timerReleased || !s.timer) return;
    // At least 1 ms, so each restart moves the due time forward and the loop in advance comes to
    // an end.
    s.timerPeriod = uint32_t(std::max(period, 1));
    s.timerDue = s.now + s.timerPeriod;
    s.timerArmed = true;
}

void hostTimerRestart(HostTimer*) {
    auto& s = active();
    // A period of 0 means that no start has set one, as hostTimerStart stores at least 1.
    if (s.timerReleased || !s.timer || s.timerPeriod == 0) return;
    s.timerDue = s.now + s.timerPeriod;
    s.timerArmed = true;
}

void hostTimerRelease(HostTimer*, int32_t) {
    auto& s = active();
    if (s.tracing) s.trace.emplace_back("timer-release");
    // The timer stays registered but cannot be armed again until the next hostTimerInit.
    s.timerArmed = false;
    s.timerReleased = true;
}
