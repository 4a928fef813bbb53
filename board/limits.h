// Requests a client address may make in a minute, per kind.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimit {
public:
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // Counts the request; false when the address has had its share this minute.
    bool allow(const std::string& address) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        // Old windows go when the table grows, so many addresses cannot fill memory.
        if (windows_.size() > MaxAddresses)
            std::erase_if(windows_, [&](const auto& w) { return now - w.second.start >= Window; });
        if (windows_.size() > MaxAddresses) return false;
        auto& w = windows_[address];
        if (now - w.start >= Window) w = {now, 0};
        return ++w.count <= perMinute_;
    }

private:
    static constexpr auto Window = std::chrono::minutes(1);
    static constexpr std::size_t MaxAddresses = 100000;
    struct Counter {
        std::chrono::steady_clock::time_point start{};
        int count = 0;
    };
    int perMinute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Counter> windows_;
};

}  // namespace board
