// The emulated handheld: implements the host operations of src/host/host.h and
// gives ports a single-threaded, deterministic driver. Same seed, settings file
// and event sequence give the same displays, byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/state_map.h"

namespace device {

// What the device loads: the image's executable header and its entry point.
struct Program {
    const uint8_t* header = nullptr;
    HostView* (*entry)(LaunchObject*) = nullptr;
    // Its state map: what a snapshot holds besides the device's own state.
    std::span<const HostStateField> stateMap;
    // Its answers to the questions below (inGame, storeSettings, ...).
    const ProgramFace* face = nullptr;
};

// The system this repository builds.
inline Program systemProgram() {
    return Program{ProgramHeader, &programEntry, {ProgramState, ProgramStateCount}, &ProgramAnswers};
}

using SettingsRecordImage = std::array<uint8_t, SettingsRecordBytes>;
// The settings record a file holds, as the program's start-up will load it
// (nullopt: no record), read by the program's own code on a device of its own.
// Before a device of the port boots, or while none is in a host call.
std::optional<SettingsRecordImage> readSettingsRecord(const std::filesystem::path& path,
                                                     const Program& program = systemProgram());
// Record 0 of the file := the record, written by the program's own code through
// the device's files (a save); returns the file problems, one line each.
std::vector<std::string> writeSettingsRecord(const std::filesystem::path& path, const SettingsRecordImage& record,
                                             const Program& program = systemProgram());

// The steps of committing a file written through a mode-8 handle, in order.
enum class CommitStep { CreateFolders, CreateTemporary, WriteTemporary, SyncTemporary, Rename, SyncFolder };

enum class FaultAction {
    Proceed,
    Fail,   // the step fails as the file system would report it: the commit cleans up
    Crash,  // the process dies right there: the commit stops and leaves the disk as it is
            // (a crash while writing leaves half the bytes written)
};

// The host's file operations as the system calls them, for faults in single calls.
enum class FileCall { Open, Read, Write, Close };
enum class CallFault {
    Proceed,
    Fail,   // a failed open; a read that reads nothing; a dropped write; a close that saves nothing
    Short,  // a read or a write of half the bytes asked for
};

// A test seam for saves: asked before each commit step, and (atCall) before
// each host file operation.
struct FileFaults {
    std::function<FaultAction(CommitStep, const std::filesystem::path& target)> atStep;
    std::function<CallFault(FileCall)> atCall;
};

// Writes bytes to path as a save through a mode-8 handle does: a temporary
// file of its own beside the target, flushed and renamed over it, so the path
// holds the old file or the new one, whole (through a link, the file it points
// at). Returns an empty string, or what went wrong.
std::string saveFile(const std::filesystem::path& path, std::vector<uint8_t> bytes, const FileFaults& faults = {});

// What the system's store holds while it reads the settings file and writes
// it back (hostFileLock), so that programs storing to one file at once each
// add to what the other stored. Without one, every store goes ahead.
class StoreLock {
public:
    virtual ~StoreLock() = default;
    // true once held; false (why: the file problem to list, or empty) when it
    // cannot be had now: the store writes nothing and the next one tries again.
    virtual bool acquire(const char* settings, std::string& why) = 0;
    virtual void release() = 0;
};

struct Options {
    std::filesystem::path settingsPath;  // handed over in the launch object
    bool launchObject = true;            // false: the entry point receives null
    uint32_t tickSeed = 0;               // the value hostTickCount designates
    FileFaults fileFaults;
    StoreLock* storeLock = nullptr;  // the port's, outliving the device
};

struct HeapStats {
    std::size_t liveBlocks = 0;
    std::size_t liveBytes = 0;
    std::size_t allocations = 0;  // blocks ever allocated
};

using Display = std::span<const uint8_t, DisplayBytes>;

// What the state dump shows of the running system's state map (Device::visitState),
// under the system's own names and in the map's order: numbers, records of
// named members, and lists (a table's elements, an array member's numbers).
// Inside a list, name is empty.
class StateVisitor {
public:
    virtual ~StateVisitor() = default;
    virtual void number(std::string_view name, int64_t value) = 0;
    virtual void beginRecord(std::string_view name) = 0;
    virtual void endRecord() = 0;
    virtual void beginList(std::string_view name) = 0;
    virtual void endList() = 0;
    // A table the system has not allocated, or has released.
    virtual void absent(std::string_view name) = 0;
};

// The device's clock (ms) counts modulo this, some 8,900 years of play: far
// below where a port's arithmetic on it could overflow, and a multiple of 2^32,
// so that now() and every difference a port takes go on as if it did not. A
// snapshot's clock is below it, and a restored one plays on without end.
constexpr uint64_t MaximumClock = uint64_t(1) << 48;
// The clock a snapshot holds (its head unchecked; 0 when too short to hold one),
// for a port whose own head must agree with it.
uint64_t snapshotClock(std::span<const uint8_t> bytes);

// Writes the program's head and the checksum over a snapshot whose bytes were
// changed: the tests and the restore fuzz target craft snapshots with it
// (device/snapshot_layout.h says where the values lie). Needs no device.
void sealSnapshot(std::span<uint8_t> bytes, const Program& program = systemProgram());

class Device {
public:
    explicit Device(Options options = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Reads the header, calls the entry point with the launch object (or null,
    // see Options), and keeps the view it returns. Throws std::invalid_argument
    // for a program without this device's header tag, and std::logic_error while
    // another device's system runs in this process: the system's state is the
    // process's own (static records), so one system runs at a time; run another
    // in a process of its own. Nothing is painted.
    void boot(const Program& program = systemProgram());
    // Delivers one key event through the view's key operation, then runs any
    // paint it requested. Returns the key operation's result.
    int32_t key(uint16_t kind, uint16_t code);
    // Advances the clock, firing each due timer expiry and the paint it requests, in order.
    void advance(uint32_t milliseconds);
    // Advances to the next timer expiry and fires it (no-op when none is armed).
    void tick();
    // Tears the view down through its method table.
    void teardown(int32_t how = 0);

    bool running() const;
    // The program's answers (false, or nothing done, while it is not running):
    // whether a game is played, the title or the game-over screen shows; the
    // settings record in play; and its settings stored now, as its shut-down
    // would store them.
    bool inGame();
    bool onTitle();
    bool onGameOver();
    // The settings record the running game holds now (zeros while not running).
    SettingsRecordImage settingsInPlay();
    // false when the store lock could not be had (nothing written; the next store tries again).
    bool storeSettings();
    // The running game stores to another settings file from now on, owing it
    // nothing yet (a watched replay's run that becomes the player's game).
    void moveSettings(const std::filesystem::path& path);
    // The view the entry point returned; null before boot and after teardown.
    HostView* view() const;
    Display display() const;
    uint8_t* displayMemory();
    uint32_t now() const;
    uint64_t paints() const;
    // Whether the timer is armed, and the milliseconds until its expiry (0 when not armed).
    bool timerArmed() const;
    uint32_t untilExpiry() const;
    HeapStats heap() const;
    // The title field of the executable header, without its padding.
    std::string title() const;
    // Called after each paint with the display as the paint left it. A port that
    // must show its window again (an expose, a resize) shows display(): the
    // system paints only when it asks to, since every game paint is a game step.
    void onPaint(std::function<void(Display)> observer);
    // Files that could not be opened for writing and saves that failed, one line
    // each, for the port to report; the system itself never learns of them.
    const std::vector<std::string>& fileProblems() const;

    // Snapshots: every value that decides the running system's future frames
    // (its state map, the contents of its heap tables, the display, the clock,
    // the timer, the pending paint and the keys held), never an address, in a
    // small versioned little-endian format with a checksum. A snapshot restores
    // into a booted device of the same build on any port. Neither call
    // allocates on the device's heap.
    std::size_t snapshotBytes() const;  // fixed for a program
    // out.size() must be snapshotBytes(); throws std::logic_error otherwise or before boot.
    void saveSnapshot(std::span<uint8_t> out) const;
    std::vector<uint8_t> snapshot() const;
    // "" when restored; otherwise why not, and the running system is exactly as it was.
    // Refused, besides damage and other builds: any value that the running system
    // could not have left there (each state-map field outside its domain, a
    // display pixel above 3, a timer not running at the system's period or not
    // due within one period, a clock at or above MaximumClock).
    std::string restoreSnapshot(std::span<const uint8_t> bytes);
    // Walks the fields of the booted program's state map that its dump shows,
    // reading them where the program keeps them (nothing before boot).
    void visitState(StateVisitor& visitor) const;
    // Whether the device has seen a press of the code and not its release.
    bool keyHeld(uint16_t code) const;
    // Whether the running system acts as if the code were held: a game control
    // as the game's held controls say, which a restored state may hold with no
    // key down; any other code as keyHeld.
    bool actsHeld(uint16_t code);
    // The score of the game in play or just over (0 while not running).
    int32_t score();
    // Files opened for writing and closed (saves the system asked for), for
    // ports that persist or report them.
    uint64_t fileSaves() const;

    // A log of host-side events ("base-paint", "timer-release", "free 200", ...)
    // for tests of call orders; off unless enabled.
    void enableTrace(bool on);
    const std::vector<std::string>& trace() const;

    struct Internals;
    Internals& internals();

private:
    std::unique_ptr<Internals> internals_;
};

}  // namespace device
