// The driver that ports use, and the host's view and timer classes.
#include "device/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/state.h"

namespace device {

static Device* Active = nullptr;

Device::State& active() {
    if (!Active) {
        std::fprintf(stderr, "device: a host operation was called with no device alive\n");
        std::abort();
    }
    return Active->state();
}

Device* activeDevice() { return Active; }

struct HostCanvasTag {};
static HostCanvasTag Canvas;
static int ContextTag, OwnerTag;

static void trace(const char* event) {
    auto& s = active();
    if (s.tracing) s.trace.emplace_back(event);
}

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
    s.view = nullptr;
    // The view's storage is the host's to release.
    hostFree(view);
}

static void baseNothing() {}

static HostViewMethods makeViewMethods() {
    HostViewMethods m{};
    for (auto& slot : m.slots) slot = {0, 0, &baseNothing};
    m.slots[HostViewSlotPaint].code = reinterpret_cast<HostCode>(&basePaint);
    m.slots[HostViewSlotKey].code = reinterpret_cast<HostCode>(&baseKey);
    m.slots[HostViewSlotTeardown].code = reinterpret_cast<HostCode>(&baseTeardown);
    return m;
}

static const HostViewMethods ViewMethods = makeViewMethods();

Device::Device(Options options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->tickValue = state_->options.tickSeed;
    state_->display.fill(3);
    Active = this;
}

Device::~Device() {
    if (Active == this) Active = nullptr;
}

Device::State& Device::state() { return *state_; }

static void runPendingPaint(Device::State& s) {
    while (s.paintPending && s.view) {
        s.paintPending = false;
        const HostMethodSlot& slot = s.view->methods->slots[HostViewSlotPaint];
        auto* object = reinterpret_cast<HostView*>(reinterpret_cast<uint8_t*>(s.view) + slot.adjustment);
        reinterpret_cast<HostPaintOperation>(slot.code)(object, reinterpret_cast<HostCanvas*>(&Canvas));
        ++s.paints;
        if (s.paintObserver) s.paintObserver(Display(s.display));
    }
}

void Device::boot(const Program& program) {
    Active = this;
    auto& s = *state_;
    s.program = program;
    s.launchPath = s.options.settingsPath.string();
    s.launch.settingsPath = s.launchPath.c_str();
    s.view = program.entry(s.options.launchObject ? &s.launch : nullptr);
}

int32_t Device::key(uint16_t kind, uint16_t code) {
    auto& s = *state_;
    if (!s.view) return 0;
    HostKeyEvent event{};
    event.kind = kind;
    event.code = code;
    const HostMethodSlot& slot = s.view->methods->slots[HostViewSlotKey];
    auto* object = reinterpret_cast<HostView*>(reinterpret_cast<uint8_t*>(s.view) + slot.adjustment);
    int32_t result = reinterpret_cast<HostKeyOperation>(slot.code)(object, &event);
    runPendingPaint(s);
    return result;
}

static void fireTimer(Device::State& s) {
    s.timerArmed = false;
    HostTimerClient* client = s.timer->client;
    const HostMethodSlot& slot = client->methods->slots[0];
    auto* object = reinterpret_cast<HostView*>(reinterpret_cast<uint8_t*>(client) + slot.adjustment);
    reinterpret_cast<HostTimerExpiry>(slot.code)(object);
    runPendingPaint(s);
}

void Device::advance(uint32_t milliseconds) {
    auto& s = *state_;
    const uint64_t target = s.now + milliseconds;
    while (s.timerArmed && s.timerDue <= target) {
        s.now = s.timerDue;
        fireTimer(s);
    }
    s.now = target;
}

void Device::tick() {
    auto& s = *state_;
    if (!s.timerArmed) return;
    s.now = s.timerDue;
    fireTimer(s);
}

void Device::teardown(int32_t how) {
    auto& s = *state_;
    if (!s.view) return;
    const HostMethodSlot& slot = s.view->methods->slots[HostViewSlotTeardown];
    auto* object = reinterpret_cast<HostView*>(reinterpret_cast<uint8_t*>(s.view) + slot.adjustment);
    reinterpret_cast<HostTeardownOperation>(slot.code)(object, how);
    s.view = nullptr;
}

bool Device::running() const { return state_->view != nullptr; }
HostView* Device::view() const { return state_->view; }
Display Device::display() const { return Display(state_->display); }
uint8_t* Device::displayMemory() { return state_->display.data(); }
uint32_t Device::now() const { return uint32_t(state_->now); }
uint64_t Device::paints() const { return state_->paints; }

HeapStats Device::heap() const {
    return HeapStats{state_->blocks.size(), state_->liveBytes, state_->allocations};
}

std::string Device::title() const {
    const uint8_t* header = state_->program.header;
    if (!header) return {};
    const char* title = reinterpret_cast<const char*>(header + 4);
    return std::string(title, strnlen(title, 16));
}

void Device::onPaint(std::function<void(Display)> observer) { state_->paintObserver = std::move(observer); }
void Device::enableTrace(bool on) { state_->tracing = on; }
const std::vector<std::string>& Device::trace() const { return state_->trace; }
void Device::note(std::string event) {
    if (state_->tracing) state_->trace.push_back(std::move(event));
}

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

void hostViewRedraw(HostView*) { active().paintPending = true; }

void hostTimerInit(HostTimer* storage, HostTimerClient* client) {
    auto& s = active();
    std::memset(storage, 0, sizeof(HostTimer));
    storage->client = client;
    s.timer = storage;
    s.timerArmed = false;
    s.timerReleased = false;
}

void hostTimerStart(HostTimer*, int32_t period, int32_t) {
    auto& s = active();
    if (s.timerReleased) return;
    s.timerPeriod = uint32_t(period);
    s.timerDue = s.now + s.timerPeriod;
    s.timerArmed = true;
}

void hostTimerRestart(HostTimer*) {
    auto& s = active();
    if (s.timerReleased) return;
    s.timerDue = s.now + s.timerPeriod;
    s.timerArmed = true;
}

void hostTimerRelease(HostTimer*, int32_t) {
    auto& s = active();
    if (s.tracing) s.trace.emplace_back("timer-release");
    s.timerArmed = false;
    s.timerReleased = true;
}
