// The system's one door to the platform: every host operation and host record
// the system uses. The emulated device implements these; the system binds to
// them by plain linkage and never tests a result.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DisplayWidth = 96;
constexpr int DisplayHeight = 92;
constexpr int DisplayBytes = DisplayWidth * DisplayHeight;

// File open modes.
constexpr int32_t HostFileRead = 1;
constexpr int32_t HostFileWrite = 8;

// A handle from hostFileOpen; a failed open still gives a handle that reads
// nothing and drops writes.
using HostFile = int32_t;

// Host text value: opaque to the system, 24 bytes of caller storage.
struct HostText {
    char storage[24];
};
static_assert(sizeof(HostText) == 24);

// The paint canvas: opaque, only handed back to hostDrawText.
struct HostCanvas;
// The value from hostViewContext, handed on to hostViewConstruct.
struct HostViewContext;

// A code address in a method table. Each slot's operation has its own
// signature; callers cast to it before the call.
using HostCode = void (*)();

// One method-table slot: the host adds the adjustment to the object pointer
// before it calls the code.
struct HostMethodSlot {
    int16_t adjustment;
    uint16_t zero;
    HostCode code;
};
static_assert(offsetof(HostMethodSlot, adjustment) == 0);
static_assert(offsetof(HostMethodSlot, zero) == 2);
// 32-bit code addresses give the handheld's 8-byte slot; 64-bit ones are
// preceded by 4 padding bytes that keep the address aligned.
static_assert(offsetof(HostMethodSlot, code) == sizeof(HostCode));
static_assert(sizeof(HostMethodSlot) == 2 * sizeof(HostCode));

constexpr int HostMethodHeaderBytes = 8;
constexpr int HostViewSlotCount = 40;
constexpr int HostViewSlotPaint = 19;
constexpr int HostViewSlotKey = 21;
constexpr int HostViewSlotTeardown = 26;

struct HostViewMethods {
    uint8_t header[HostMethodHeaderBytes];
    HostMethodSlot slots[HostViewSlotCount];
};
static_assert(offsetof(HostViewMethods, slots) == HostMethodHeaderBytes);
constexpr int HostViewMethodsBytes = sizeof(HostViewMethods);
static_assert(HostViewMethodsBytes ==
              HostMethodHeaderBytes + HostViewSlotCount * int(sizeof(HostMethodSlot)));

// Method table of a timer client: header {where the interface lies inside its
// object, 0}, then expiry (slot 0) and the client's second operation (slot 1).
struct HostTimerClientMethods {
    int32_t interfaceOffset;
    int32_t zero;
    HostMethodSlot slots[2];
};
static_assert(offsetof(HostTimerClientMethods, slots) == HostMethodHeaderBytes);

// A timer client is the address of a word that designates its method table.
struct HostTimerClient {
    const HostTimerClientMethods* methods;
};

// The host's view object; the system reads only the method-table pointer.
struct HostView {
    uint8_t hostPrivate[16];
    const HostViewMethods* methods;
    uint8_t hostState[56];
};
static_assert(offsetof(HostView, methods) == 16);
static_assert(sizeof(HostView) == 72 + sizeof(void*));

// The host's timer, built inside the caller's object by hostTimerInit.
struct HostTimer {
    HostTimerClient* client;
    uint8_t hostState[32];
};
static_assert(sizeof(HostTimer) == 32 + sizeof(void*));

// Second argument of the view's key operation.
struct HostKeyEvent {
    uint8_t hostPrivate[12];
    uint16_t kind;
    uint16_t code;
};
static_assert(offsetof(HostKeyEvent, kind) == 12);
static_assert(offsetof(HostKeyEvent, code) == 14);

// The key vocabulary, named once for the system, the device, every port and
// the tests. KeyEventPressAlt is the second press kind the handheld sends
// while a key stays down (a repeat, as players call it).
enum KeyEventKind : uint16_t { KeyEventPress = 257, KeyEventPressAlt = 262, KeyEventRelease = 263 };
enum HostKeyCode : uint16_t { KeyCursorUp = 3, KeyCursorDown = 5, KeyBack = 11, KeySelect = 86 };
// The digit keys "1" to "9" send their characters; "5" fires.
constexpr uint16_t KeyDigitFirst = '1', KeyDigitFire = '5', KeyDigitLast = '9';

// The entry point's argument; only the settings path is read.
struct LaunchObject {
    uint8_t hostPrivate[104];
    const char* settingsPath;
};
static_assert(offsetof(LaunchObject, settingsPath) == 104);

// Signatures of the operations the host calls through method tables.
using HostPaintOperation = void (*)(HostView* view, HostCanvas* canvas);
using HostKeyOperation = int32_t (*)(HostView* view, const HostKeyEvent* event);
using HostTeardownOperation = void (*)(HostView* view, int32_t how);
using HostTimerExpiry = void (*)(HostView* view);

// Heap.
void* hostAlloc(uint32_t size);
void hostFree(void* block);
void hostMemset(void* destination, int32_t value, uint32_t count);
void* hostMemcpy(void* destination, const void* source, uint32_t count);

// Files.
uint32_t hostFileSize(const char* path);
HostFile hostFileOpen(const char* path, int32_t mode);
void hostFileSeek(HostFile file, uint32_t offset, int32_t origin);
int32_t hostFileRead(HostFile file, uint32_t count, void* buffer);
int32_t hostFileWrite(HostFile file, uint32_t count, const void* buffer);
void hostFileClose(HostFile file);
// Held around a store's read and write of the settings file, which other
// programs may store to at the same time: 1 once the file is the caller's
// until hostFileUnlock, 0 when it cannot be had now (nothing may be written;
// the store is left for a later one). The one result the system tests.
int32_t hostFileLock(const char* path);
void hostFileUnlock(const char* path);

// Text. The format takes plain text, "%d" and "%5d", with up to two integers.
int32_t hostFormat(HostText* storage, const char* format, int32_t first = 0, int32_t second = 0);
void hostDrawText(HostCanvas* canvas, int32_t x, int32_t y, const HostText* text, int32_t flags);

// Display and seed.
uint8_t* hostDisplayPixels();
const uint32_t* hostTickCount(int32_t zero);

// View.
HostViewContext* hostViewContext();
void* hostDefaultOwner(int32_t id);
void hostViewConstruct(HostView* storage, void* owner, HostViewContext* context);
void hostViewRedraw(HostView* view);

// Timer. The period is in milliseconds.
void hostTimerInit(HostTimer* storage, HostTimerClient* client);
void hostTimerStart(HostTimer* timer, int32_t period, int32_t flags);
void hostTimerRestart(HostTimer* timer);
void hostTimerRelease(HostTimer* timer, int32_t flags);

// What the host expects of an application: the 24-byte executable header at
// the start of the image, and the entry point it declares. The application
// runs its timer at TickPeriod ms, which hosts pace game time by.
constexpr int32_t TickPeriod = 30;
constexpr int ProgramHeaderBytes = 24;
extern const uint8_t ProgramHeader[ProgramHeaderBytes];
HostView* programEntry(LaunchObject* launch);

// The few questions and commands a host may put to the application besides
// its events, as a platform layer asks a game through callbacks: what is on
// the screen, store the settings now (as shut-down would), and the settings
// record a file holds or is given. The record functions use the host's files
// only, so a host can call them before the application is running.
constexpr int32_t SettingsRecordBytes = 16;
struct ProgramFace {
    // The settings file's name when the entry point receives no launch object,
    // for hosts that name the file as the application would.
    const char* defaultSettingsPath;
    bool (*inGame)();
    bool (*onTitle)();
    bool (*onGameOver)();
    // The settings record as the running game holds it now (the options in
    // play, the hiscores with any score entered), SettingsRecordBytes bytes.
    void (*settingsInPlay)(uint8_t* out);
    // Adds this run's own game overs and chosen options to the file's record,
    // under the host's lock: false when the lock could not be had (they are
    // kept for the next store).
    bool (*storeSettings)();
    // From now on the run stores to the file at path (the host keeps the text),
    // owing it nothing yet: what it owed the old file is forgotten.
    void (*moveSettings)(const char* path);
    // Record 0 of the settings file at path after the defaults, as start-up
    // will load it: false (out untouched) when the file holds no record.
    bool (*readSettingsRecord)(const char* path, uint8_t* out);
    // Record 0 of the settings file at path := the bytes, as the game writes it.
    void (*writeSettingsRecord)(const char* path, const uint8_t* record);
    // A picture for the host's window icon, packed as the application's
    // pictures are: height, width, then four 2-bit pixels a byte, the first
    // in the lowest bits, 0 clear.
    const uint8_t* icon;
    // Whether the application acts as if the key were held: a game control as
    // its held controls say (all those the key sets: a state may hold a
    // control that no key holds), any other key as heldByHost, the host's
    // record of its presses and releases.
    bool (*actsHeld)(uint16_t code, bool heldByHost);
    // The score of the game in play, or of the one just over (what a slot's caption tells).
    int32_t (*score)();
};
extern const ProgramFace ProgramAnswers;
