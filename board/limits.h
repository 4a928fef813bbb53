// What one client, and all of them together, may cost the board: requests a
// client address may make in a minute, per kind, and the memory of the
// request bodies being read at once.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace board {

// The share one client has: an IPv4 address, or an IPv6 /64 (what one
// subscriber is given, and can pick any address of). An address that is not
// one ("unknown") is a key of its own.
inline std::string clientKey(const std::string& address) {
    boost::system::error_code ec;
    const auto parsed = boost::asio::ip::make_address(address, ec);
    if (ec) return address;
    if (parsed.is_v4()) return parsed.to_v4().to_string();
    const auto v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

class RateLimit {
public:
    explicit RateLimit(int perMinute, std::size_t capacity = 100000) : perMinute_(perMinute), capacity_(capacity) {}
    // Counts the request; false when the client has had its share this minute.
    // A client not tracked is always let through: when the table is full the
    // client seen longest ago is forgotten, so many addresses cost memory up
    // to the table's size and lock nobody out.
    bool allow(const std::string& address) {
        const auto now = std::chrono::steady_clock::now();
        const std::string key = clientKey(address);
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end()) {
            if (index_.size() >= capacity_) {
                index_.erase(recent_.back().first);
                recent_.pop_back();
            }
            recent_.emplace_front(key, Counter{now, 0});
            found = index_.emplace(key, recent_.begin()).first;
        } else {
            recent_.splice(recent_.begin(), recent_, found->second);
        }
        Counter& w = found->second->second;
        if (now - w.start >= Window) w = {now, 0};
        return ++w.count <= perMinute_;
    }

private:
    static constexpr auto Window = std::chrono::minutes(1);
    struct Counter {
        std::chrono::steady_clock::time_point start{};
        int count = 0;
    };
    using Recent = std::list<std::pair<std::string, Counter>>;  // most recently seen first
    int perMinute_;
    std::size_t capacity_;
    std::mutex mutex_;
    Recent recent_;
    std::unordered_map<std::string, Recent::iterator> index_;
};

// Bytes of request bodies the board holds at once. A request takes its
// body's size (what Content-Length says, or the most a chunked one may be)
// before a byte of it is read, and gives it back once answered.
class BodyBudget {
public:
    explicit BodyBudget(uint64_t bytes) : free_(int64_t(bytes)) {}

    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept
            : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
        Hold& operator=(Hold&& other) noexcept {
            std::swap(budget_, other.budget_);
            std::swap(bytes_, other.bytes_);
            return *this;
        }
        ~Hold() {
            if (budget_) budget_->free_ += bytes_;
        }

    private:
        friend class BodyBudget;
        Hold(BodyBudget* budget, int64_t bytes) : budget_(budget), bytes_(bytes) {}
        BodyBudget* budget_ = nullptr;
        int64_t bytes_ = 0;
    };

    // False when the budget has not that much left.
    bool take(uint64_t bytes, Hold& hold) {
        const int64_t n = int64_t(bytes);
        int64_t left = free_.load();
        do {
            if (left < n) return false;
        } while (!free_.compare_exchange_weak(left, left - n));
        hold = Hold(this, n);
        return true;
    }

private:
    std::atomic<int64_t> free_;
};

}  // namespace board
