#include "ports/common/rewind.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace ports {

namespace {

// A literal ends at a run of this many zero bytes; shorter runs cost less inside it.
constexpr std::size_t ZeroBreak = 4;

void putVarint(std::vector<uint8_t>& out, std::size_t value) {
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

}  // namespace

void encodeDifference(std::span<const uint8_t> older, std::span<const uint8_t> newer, std::vector<uint8_t>& out) {
    assert(older.size() == newer.size());
    out.clear();
    const std::size_t n = older.size();
    const auto zeroAt = [&](std::size_t i) { return older[i] == newer[i]; };
    std::size_t i = 0;
    while (i < n) {
        std::size_t zeros = 0;
        while (i + zeros < n && zeroAt(i + zeros)) ++zeros;
        i += zeros;
        std::size_t end = i;
        while (end < n) {
            if (!zeroAt(end)) {
                ++end;
                continue;
            }
            std::size_t run = 0;
            while (end + run < n && run < ZeroBreak && zeroAt(end + run)) ++run;
            if (run == ZeroBreak || end + run == n) break;
            end += run;
        }
        putVarint(out, zeros);
        putVarint(out, end - i);
        for (; i < end; ++i) out.push_back(uint8_t(older[i] ^ newer[i]));
    }
}

RewindRing::RewindRing(std::size_t budgetBytes, std::size_t maxDepth) : budget_(budgetBytes), maxDepth_(maxDepth) {}

void RewindRing::allocate(std::size_t snapshotBytes) {
    const std::size_t index = maxDepth_ * sizeof(Entry);
    // The scratch holds one encoded difference, at worst about 1.5 times a snapshot.
    const std::size_t fixed = index + snapshotBytes * 3;
    if (budget_ < fixed + snapshotBytes * 2) throw std::invalid_argument("rewind budget too small for one snapshot");
    snapshotBytes_ = snapshotBytes;
    entries_.assign(maxDepth_, Entry{});
    head_.reserve(snapshotBytes);
    scratch_.reserve(snapshotBytes * 2);
    capacity_ = budget_ - fixed;
    bytes_ = std::make_unique_for_overwrite<uint8_t[]>(capacity_);
}

std::size_t RewindRing::bytesHeld() const {
    return capacity_ + head_.capacity() + scratch_.capacity() + entries_.capacity() * sizeof(Entry);
}

void RewindRing::dropOldest() {
    used_ -= entries_[first_].size;
    first_ = (first_ + 1) % entries_.size();
    --count_;
}

void RewindRing::write(std::size_t offset, std::span<const uint8_t> bytes) {
    const std::size_t start = offset % capacity_;
    const std::size_t first = std::min(bytes.size(), capacity_ - start);
    std::copy_n(bytes.begin(), first, bytes_.get() + start);
    std::copy(bytes.begin() + std::ptrdiff_t(first), bytes.end(), bytes_.get());
}

void RewindRing::push(std::span<const uint8_t> snapshot, RewindMark mark) {
    if (!bytes_) allocate(snapshot.size());
    if (snapshot.size() != snapshotBytes_) throw std::invalid_argument("rewind snapshots differ in size");
    if (!head_.empty()) {
        encodeDifference(head_, snapshot, scratch_);
        if (scratch_.size() > capacity_) {
            clear();
        } else {
            while (count_ > 0 && (count_ == maxDepth_ || used_ + scratch_.size() > capacity_)) dropOldest();
            // Differences lie back to back, the next after the newest.
            std::size_t offset = 0;
            if (count_ == 0) {
                first_ = 0;
            } else {
                const Entry& last = entries_[(first_ + count_ - 1) % entries_.size()];
                offset = last.offset + last.size;
            }
            write(offset, scratch_);
            entries_[(first_ + count_) % entries_.size()] = Entry{offset % capacity_, scratch_.size(), headMark_};
            ++count_;
            used_ += scratch_.size();
        }
    }
    head_.assign(snapshot.begin(), snapshot.end());
    headMark_ = mark;
}

bool RewindRing::pop() {
    if (count_ == 0) return false;
    const Entry entry = entries_[(first_ + count_ - 1) % entries_.size()];
    std::size_t p = entry.offset, end = entry.offset + entry.size, i = 0;
    const auto varint = [&] {
        std::size_t value = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t byte = at(p++);
            value |= std::size_t(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
    };
    while (p < end) {
        i += varint();
        const std::size_t literal = varint();
        for (std::size_t k = 0; k < literal; ++k) head_[i++] ^= at(p++);
    }
    headMark_ = entry.mark;
    --count_;
    used_ -= entry.size;
    return true;
}

void RewindRing::clear() {
    count_ = first_ = used_ = 0;
    head_.clear();
}

}  // namespace ports
