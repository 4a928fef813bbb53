// The settings file's lock for the ports on a real file system: programs that
// store to one file at once take turns from the store's read to its write, so
// each adds to what the other stored.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "device/device.h"

namespace ports {

// How long a store waits for another program's store to finish before it is
// told as failed (and what it owes is kept for the next store).
constexpr std::chrono::milliseconds StoreLockPatience{2000};

// An exclusive advisory lock (flock; LockFileEx on Windows) on "NAME.lock"
// beside the settings file (beside the file a link names), created when
// missing and left in place: removing it would let two programs lock two
// files of one name. A port keeps one for its devices' whole life.
std::filesystem::path storeLockPath(const std::filesystem::path& settings);

class SettingsLock : public device::StoreLock {
public:
    explicit SettingsLock(std::chrono::milliseconds patience = StoreLockPatience) : patience_(patience) {}
    ~SettingsLock() override { release(); }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    bool acquire(const char* settings, std::string& why) override;
    void release() override;

private:
    std::chrono::milliseconds patience_;
    std::intptr_t held_ = -1;  // the lock file's descriptor (a HANDLE on Windows)
};

}  // namespace ports
