// The rewind ring: the snapshots of the last ticks, newest first, in a fixed
// amount of memory. The newest is held whole; each older one as its difference
// from the one after it (the bytes XORed, runs of zeros counted), so stepping
// back is one decode and dropping the oldest costs nothing. All memory is taken
// once, at the first push.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ports {

// What a port keeps beside each snapshot to resume from it.
struct RewindMark {
    uint64_t tick = 0;    // ticks run when it was taken
    uint64_t events = 0;  // key events delivered by then
};

class RewindRing {
public:
    // budgetBytes: all the memory the ring may hold; maxDepth: snapshots at most.
    RewindRing(std::size_t budgetBytes, std::size_t maxDepth);

    // The newest snapshot; every snapshot pushed has the size of the first.
    void push(std::span<const uint8_t> snapshot, RewindMark mark);
    // Drops the newest; the one before becomes the newest. False (and nothing
    // changes) when fewer than two are held.
    bool pop();
    void clear();

    std::size_t depth() const { return count_ + (head_.empty() ? 0 : 1); }
    std::span<const uint8_t> newest() const { return head_; }
    RewindMark newestMark() const { return headMark_; }
    // The memory the ring holds: its buffer, the newest snapshot, its index and scratch.
    std::size_t bytesHeld() const;
    // The bytes of the older snapshots' differences, all told.
    std::size_t bytesUsed() const { return used_; }

private:
    struct Entry {
        std::size_t offset = 0, size = 0;
        RewindMark mark;
    };
    void allocate(std::size_t snapshotBytes);
    void dropOldest();
    void write(std::size_t offset, std::span<const uint8_t> bytes);

    std::size_t budget_, maxDepth_, snapshotBytes_ = 0;
    // The differences, a circular buffer; left untouched until written, so the
    // memory it takes grows as it fills.
    std::unique_ptr<uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
    std::vector<Entry> entries_;   // a circular index: first_ the oldest, count_ of them
    std::size_t first_ = 0, count_ = 0, used_ = 0;
    std::vector<uint8_t> head_, scratch_;
    RewindMark headMark_;
};

// The difference encoding on its own, for tests: XOR of older and newer as runs,
// each "zeros, literal count, literal bytes", the counts as base-128 varints.
void encodeDifference(std::span<const uint8_t> older, std::span<const uint8_t> newer, std::vector<uint8_t>& out);

}  // namespace ports
