// The device's view and timer classes and its driver, seen by a small probe
// program of its own: when paints, expiries and key events arrive.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/misuse.h"
#include "support.h"

namespace {

// The probe: a view with a timer client, built the way an application must.
struct ProbeView {
    // The view comes first, so a pointer to it is also the address of the whole allocated block.
    HostView view;
    HostTimerClient client;
    HostTimer timer;
};

// What the callbacks share with the tests. They are plain functions with no context argument, so
// their switches and log live in one global. They read the switches on each call, which lets a
// test flip one in mid-run.
struct Probe {
    std::vector<std::string> log;
    LaunchObject* launch = nullptr;
    bool restart = true;          // re-arm at every expiry
    bool redrawOnExpiry = true;   // ask for a paint at every expiry
    bool redrawOnKey = false;
    bool redrawInPaint = false;
    bool releaseOnKey = false;
    bool releaseOnTeardown = true;
    // The view's method pointer leads here while the probe runs, so P must not be reset between
    // boot and teardown.
    HostViewMethods methods{};
    // The table the view was constructed with, kept so that the replacements can still reach the
    // host's own operations.
    const HostViewMethods* base = nullptr;
    ProbeView* view = nullptr;
};
Probe P;

// Goes through the saved table because the view's own table now holds this function, and a call
// through that would recurse.
void paint(HostView* view, HostCanvas* canvas) {
    reinterpret_cast<HostPaintOperation>(P.base->slots[HostViewSlotPaint].code)(view, canvas);
    P.log.push_back("paint");
    if (P.redrawInPaint) hostViewRedraw(view);
}

// Logs on entry and again just before returning, so a paint run inside the handler would show up
// between the two entries. The 7 is an arbitrary mark that tests look for as the result of
// Device::key.
int32_t key(HostView* view, const HostKeyEvent* event) {
    P.log.push_back("key " + std::to_string(event->kind) + " " + std::to_string(event->code));
    if (P.redrawOnKey) hostViewRedraw(view);
    if (P.releaseOnKey) hostTimerRelease(&P.view->timer, 2);
    P.log.push_back("key-returns");
    return 7;
}

// The timer lies inside the view's block, so it is released before the host's teardown gets the
// view.
void teardown(HostView* view, int32_t how) {
    P.log.push_back("teardown " + std::to_string(how));
    if (P.releaseOnTeardown) hostTimerRelease(&P.view->timer, 2);
    reinterpret_cast<HostTeardownOperation>(P.base->slots[HostViewSlotTeardown].code)(view, how);
}

// Asks for the paint before logging itself; if the paint ran at once, "paint" would come before
// "expiry" in the log.
void expiry(HostView* view) {
    EXPECT_EQ(view, &P.view->view) << "the expiry receives the view after the adjustment";
    if (P.redrawOnExpiry) hostViewRedraw(view);
    P.log.push_back("expiry");
    if (P.restart) hostTimerRestart(&P.view->timer);
}

// The callbacks take a view, but the timer knows its client. Each slot therefore carries the
// negative offset of the client within ProbeView, which leads from the client back to the start of
// the block.
HostTimerClientMethods ClientMethods = {
    int32_t(offsetof(ProbeView, client)), 0,
    {{-int16_t(offsetof(ProbeView, client)), 0, reinterpret_cast<HostCode>(&expiry)},
     {-int16_t(offsetof(ProbeView, client)), 0, reinterpret_cast<HostCode>(&teardown)}},
};

// Construction must come first, since it sets the method table that is then copied. The copy gets
// three replaced slots and keeps the host's operations in the rest, and the view is pointed at it
// before the timer starts. The first expiry is due 30 ms after boot.
HostView* entry(LaunchObject* launch) {
    P.launch = launch;
    P.log.push_back("entry");
    P.view = static_cast<ProbeView*>(hostAlloc(sizeof(ProbeView)));
    hostViewConstruct(&P.view->view, launch ? static_cast<void*>(launch) : hostDefaultOwner(2000), hostViewContext());
    P.base = P.view->view.methods;
    P.methods = *P.base;
    P.methods.slots[HostViewSlotPaint].code = reinterpret_cast<HostCode>(&paint);
    P.methods.slots[HostViewSlotKey].code = reinterpret_cast<HostCode>(&key);
    P.methods.slots[HostViewSlotTeardown].code = reinterpret_cast<HostCode>(&teardown);
    P.view->view.methods = &P.methods;
    P.view->client.methods = &ClientMethods;
    hostTimerInit(&P.view->timer, &P.view->client);
    hostTimerStart(&P.view->timer, 30, 1);
    return &P.view->view;
}

const uint8_t ProbeHeader[ProgramHeaderBytes] = {0x00, 0x00, 0x01, 0x20, 'P', 'r', 'o', 'b', 'e', 0, 0, 0,
                                                 0,    0,    0,    0,    0,   0,   0,   0,   0x8F, 0xE8, 0, 0};

class DeviceView : public ::testing::Test {
protected:
    // Runs before each test body, so switches are set between here and boot.
    void SetUp() override { P = Probe{}; }
    device::Program probe() const { return {ProbeHeader, &entry, {}}; }
    // Compares whole log entries, so a teardown is found only together with its argument, as in
    // "teardown 5".
    std::size_t count(const std::string& event) const { return std::size_t(std::count(P.log.begin(), P.log.end(), event)); }
    test::Workspace ws;
};

TEST_F(DeviceView, BootHandsOverTheLaunchObjectAndPaintsNothing) {
    {
        device::Device dev(ws.options());
        dev.boot(probe());
        ASSERT_NE(P.launch, nullptr);
        // The launch object holds a pointer to the settings path at byte 104.
        EXPECT_STREQ(*reinterpret_cast<const char* const*>(reinterpret_cast<uint8_t*>(P.launch) + 104),
                     ws.settings().c_str());
        EXPECT_EQ(dev.title(), "Probe");
        EXPECT_EQ(dev.paints(), 0u);
        EXPECT_EQ(P.log, std::vector<std::string>{"entry"});
        EXPECT_EQ(dev.view(), &P.view->view);
        EXPECT_TRUE(dev.timerArmed());
        EXPECT_EQ(dev.untilExpiry(), 30u);
        dev.teardown();
    }
    // The first device is gone by the end of its block, so nothing uses the old method table any
    // more and the log and launch pointer can start afresh.
    P = Probe{};
    device::Options options = ws.options();
    options.launchObject = false;
    device::Device dev(options);
    dev.boot(probe());
    EXPECT_EQ(P.launch, nullptr);
    dev.teardown();
}

TEST_F(DeviceView, AProgramWithoutTheHeaderTagIsRefused) {
    uint8_t header[ProgramHeaderBytes] = {};
    device::Device dev(ws.options());
    EXPECT_THROW(dev.boot({header, &entry, {}}), std::invalid_argument);
    EXPECT_THROW(dev.boot({nullptr, &entry, {}}), std::invalid_argument);
    EXPECT_FALSE(dev.running());
}

// The native builds' side of a broken rule: the named error, its words joined.
TEST(DeviceMisuse, ThrowsTheNamedErrorWithItsWordsJoined) {
    const char* field = "Player";
    try {
        device::misuse<std::logic_error>("device: the system's ", field, " is not allocated");
        FAIL() << "nothing thrown";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "device: the system's Player is not allocated");
    }
}

TEST_F(DeviceView, OneExpiryPerPeriodInMillisecondsEachFollowedByItsPaint) {
    device::Device dev(ws.options());
    dev.boot(probe());
    dev.advance(29);
    EXPECT_EQ(count("expiry"), 0u);
    dev.advance(1);
    EXPECT_EQ(count("expiry"), 1u);
    EXPECT_EQ(dev.now(), 30u);
    // The clock goes from 30 to 329: nine more expiries, at 60 to 300, make ten, and the next is 1
    // ms away.
    dev.advance(299);  // due at 60 .. 300, and 329 is before 330
    EXPECT_EQ(count("expiry"), 10u);
    EXPECT_EQ(dev.paints(), 10u);
    EXPECT_EQ(dev.untilExpiry(), 1u);
    // The paint an expiry asks for runs after the expiry has returned.
    for (std::size_t i = 1; i < P.log.size(); i += 2) {
        EXPECT_EQ(P.log[i], "expiry") << i;
        EXPECT_EQ(P.log[i + 1], "paint") << i;
    }
    // A tick moves the clock on to the pending expiry, here by 1 ms.
    dev.tick();
    EXPECT_EQ(dev.now(), 330u);
    EXPECT_EQ(count("expiry"), 11u);
    dev.teardown();
}

TEST_F(DeviceView, ATimerThatIsNotRearmedFiresOnce) {
    P.restart = false;
    device::Device dev(ws.options());
    dev.boot(probe());
    dev.advance(1000);
    EXPECT_EQ(count("expiry"), 1u);
    EXPECT_FALSE(dev.timerArmed());
    dev.tick();
    EXPECT_EQ(count("expiry"), 1u);
    dev.teardown();
}

TEST_F(DeviceView, PaintsComeOnlyWhenAskedForAndAfterTheEvent) {
    P.redrawOnExpiry = false;
    device::Device dev(ws.options());
    dev.boot(probe());
    dev.advance(300);
    EXPECT_EQ(count("expiry"), 10u);
    EXPECT_EQ(dev.paints(), 0u);
    EXPECT_EQ(dev.key(KeyEventPress, 53), 7);
    EXPECT_EQ(dev.paints(), 0u);

    P.redrawOnKey = true;
    P.log.clear();
    EXPECT_EQ(dev.key(KeyEventRelease, 53), 7);
    // The redraw is requested before "key-returns" is logged, yet the paint follows it: requests
    // wait until the handler is done.
    EXPECT_EQ(P.log, (std::vector<std::string>{"key 263 53", "key-returns", "paint"}));
    EXPECT_EQ(dev.paints(), 1u);
    dev.teardown();
}

// The request made inside the first paint stays pending instead of looping. The key handler asks
// for nothing here, so the second paint can only come from that request.
TEST_F(DeviceView, APaintThatAsksForAnotherGetsItAfterTheNextEvent) {
    P.redrawInPaint = true;
    device::Device dev(ws.options());
    dev.boot(probe());
    dev.tick();
    EXPECT_EQ(dev.paints(), 1u);
    dev.key(KeyEventPress, 49);
    EXPECT_EQ(dev.paints(), 2u);
    dev.teardown();
}

TEST_F(DeviceView, NoExpiryAfterRelease) {
    P.releaseOnKey = true;
    device::Device dev(ws.options());
    dev.boot(probe());
    // Expiries at 30, 60 and 90 make the three counted below. The last one re-armed the timer, and
    // the key press then releases it.
    dev.advance(90);
    dev.key(KeyEventPress, 53);
    dev.advance(10000);
    dev.tick();
    EXPECT_EQ(count("expiry"), 3u);
    EXPECT_FALSE(dev.timerArmed());
    dev.teardown();
}

TEST_F(DeviceView, TeardownGoesThroughTheTableAndEndsTheTimerEvenIfNotReleased) {
    P.releaseOnTeardown = false;
    device::Device dev(ws.options());
    dev.boot(probe());
    dev.advance(60);
    dev.teardown(5);
    EXPECT_EQ(count("teardown 5"), 1u);
    EXPECT_FALSE(dev.running());
    EXPECT_EQ(dev.view(), nullptr);
    // The host released the view's storage; nothing fires into it.
    EXPECT_EQ(dev.heap().liveBlocks, 0u);
    // With no view left, time, ticks, keys and a second teardown must all pass without reaching
    // the probe; a key returns 0 instead of its 7.
    dev.advance(1000);
    dev.tick();
    EXPECT_EQ(dev.key(KeyEventPress, 53), 0);
    dev.teardown();
    EXPECT_EQ(count("expiry"), 2u);
    EXPECT_EQ(count("teardown 5"), 1u);
}

TEST_F(DeviceView, ThePaintObserverSeesTheDisplayAsThePaintLeftIt) {
    device::Device dev(ws.options());
    dev.boot(probe());
    std::vector<int> seen;
    dev.onPaint([&](device::Display d) { seen.push_back(d[0]); });
    // A mark that the base paint has to wipe before the observer looks.
    dev.displayMemory()[0] = 1;
    dev.advance(60);
    EXPECT_EQ(seen, (std::vector<int>{3, 3}));  // the base paint cleared to 3
    // Reading the display again (as a port's expose does) paints nothing.
    EXPECT_EQ(dev.display()[0], 3);
    EXPECT_EQ(dev.paints(), 2u);
    dev.teardown();
}

// The state dump's walk over a state map of every shape: numbers of each width
// and sign, a record with an array member, a table absent and then present,
// and a field the dump leaves out.
struct DumpRecord {
    // Offsets matter to the member lists below: a at 0, b at 2, six bytes in all. The padding is 9
    // so that it would be noticed if it were dumped.
    int8_t a;
    uint8_t padding;
    int16_t b[2];
};
int16_t Wide = -300;
// Read as signed this would be -16; the dump must give 4294967280.
uint32_t High = 0xFFFFFFF0u;
DumpRecord Record = {-1, 9, {-2, 3}};
DumpRecord* Table = nullptr;
uint8_t Hidden = 5;
// A member gives its name, offset, width in bytes, array length (0 for a single number) and
// whether it is signed. A null name makes the field a bare number shown under the field's own
// name.
constexpr HostStateMember WideNumber[] = {{nullptr, 0, 2, 0, true}};
constexpr HostStateMember HighNumber[] = {{nullptr, 0, 4, 0, false}};
constexpr HostStateMember RecordMembers[] = {{"a", 0, 1, 0, true}, {"b", 2, 2, 2, true}};
// The two counts after the kind are members per record and records. Table has two records of six
// bytes, hence 12, and Hidden's zero records keep it out of the dump. Table's entry holds the
// address of the pointer, so the visit sees whatever it points to at that moment.
const HostStateField DumpMap[] = {
    {"Wide", &Wide, 2, HostStateBytes, 1, 1, nullptr, WideNumber},
    {"High", &High, 4, HostStateBytes, 1, 1, nullptr, HighNumber},
    {"Record", &Record, 6, HostStateBytes, 2, 1, nullptr, RecordMembers},
    {"Table", &Table, 12, HostStateTable, 2, 2, nullptr, RecordMembers},
    {"Hidden", &Hidden, 1, HostStateBytes, 1, 0, nullptr, HighNumber},
};

// Flattens the visit into one line. Array elements and table rows come without a name, which is
// why the expected texts contain "=-2" and a bare "{".
struct DumpText final : device::StateVisitor {
    std::string text;
    void number(std::string_view name, int64_t value) override {
        text += std::string(name) + "=" + std::to_string(value) + " ";
    }
    void beginRecord(std::string_view name) override { text += std::string(name) + "{ "; }
    void endRecord() override { text += "} "; }
    void beginList(std::string_view name) override { text += std::string(name) + "[ "; }
    void endList() override { text += "] "; }
    void absent(std::string_view name) override { text += std::string(name) + " absent "; }
};

TEST_F(DeviceView, TheStateDumpReadsEachFieldAsItsMapDescribesIt) {
    device::Device dev(ws.options());
    DumpText before;
    dev.visitState(before);
    EXPECT_EQ(before.text, "");  // nothing booted, no map
    dev.boot({ProbeHeader, &entry, DumpMap});
    DumpText absent;
    dev.visitState(absent);
    EXPECT_EQ(absent.text, "Wide=-300 High=4294967280 Record{ a=-1 b[ =-2 =3 ] } Table absent ");
    // The extremes of both widths, to show that the sign survives.
    DumpRecord rows[2] = {{5, 0, {-32768, 32767}}, {-128, 0, {0, -1}}};
    Table = rows;
    DumpText present;
    dev.visitState(present);
    // The rows are local to this test, so the global pointer must not outlive them.
    Table = nullptr;
    EXPECT_EQ(present.text,
              "Wide=-300 High=4294967280 Record{ a=-1 b[ =-2 =3 ] } "
              "Table[ { a=5 b[ =-32768 =32767 ] } { a=-128 b[ =0 =-1 ] } ] ");
    dev.teardown();
}

}  // namespace
