/*
 * Keeps a history of equal-sized snapshots as a chain of XOR differences leading back from the
 * newest, the only one held whole. A push encodes the current newest against the incoming
 * snapshot, drops entries from the old end until the result fits, and appends it to a circular
 * buffer. A pop takes the last entry and XORs it into head_, turning the newest snapshot into the
 * one before it. Decoding therefore works from the newest end only, and first_, count_ and used_
 * must change together with the entries.
 */
#include "ports/common/rewind.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>

#include "device/misuse.h"

namespace ports {

namespace {

// A literal ends at a run of this many zero bytes; shorter runs cost less inside it.
constexpr std::size_t ZeroBreak = 4;

// The low seven bits go first, and a set top bit says another byte follows: 300 becomes 0xAC 0x02.
// The reader in pop relies on this order.
void putVarint(std::vector<uint8_t>& out, std::size_t value) {
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

}  // namespace

// For 16 bytes that differ only at 5 and 7 the output is 5, 3, x5, 0, x7, then 8, 0: the equal
// byte at 6 stays in the literal as a zero, and the equal tail becomes a last pair with no literal
// bytes.
void encodeDifference(std::span<const uint8_t> older, std::span<const uint8_t> newer, std::vector<uint8_t>& out) {
    assert(older.size() == newer.size());
    out.clear();
    const std::size_t n = older.size();
    const uint8_t* a = older.data();
    const uint8_t* b = newer.data();
    // Most of a snapshot is as it was: equal stretches are skipped eight bytes at a time.
    const auto skipEqual = [&](std::size_t i) {
        for (uint64_t x, y; i + 8 <= n; i += 8) {
            // memcpy allows any alignment; a block that differs is left to the byte loop below,
            // which finds the exact position.
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) break;
        }
        while (i < n && a[i] == b[i]) ++i;
        return i;
    };
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = skipEqual(i);
        std::size_t end = start;
        while (end < n) {
            if (a[end] != b[end]) {
                ++end;
                continue;
            }
            std::size_t run = 0;
            while (end + run < n && run < ZeroBreak && a[end + run] == b[end + run]) ++run;
            if (run == ZeroBreak || end + run == n) break;
            end += run;
        }
        putVarint(out, start - i);
        putVarint(out, end - start);
        const std::size_t at = out.size();
        out.resize(at + (end - start));
        for (std::size_t k = start; k < end; ++k) out[at + k - start] = uint8_t(a[k] ^ b[k]);
        i = end;
    }
}

RewindRing::RewindRing(std::size_t budgetBytes, std::size_t maxDepth) : budget_(budgetBytes), maxDepth_(maxDepth) {}

void RewindRing::allocate(std::size_t snapshotBytes) {
    const std::size_t index = maxDepth_ * sizeof(Entry);
    // The scratch holds one encoded difference, at worst about 1.5 times a snapshot.
    const std::size_t fixed = index + snapshotBytes * 3;
    // head_ takes one snapshot and scratch_ two, hence the three in fixed; the differences get the
    // rest, at least two snapshots' worth.
    if (budget_ < fixed + snapshotBytes * 2)
        device::misuse<std::invalid_argument>("rewind budget too small for one snapshot");
    snapshotBytes_ = snapshotBytes;
    entries_.assign(maxDepth_, Entry{});
    head_.reserve(snapshotBytes);
    scratch_.reserve(snapshotBytes * 2);
    capacity_ = budget_ - fixed;
    // Left uninitialised (new without a value), so the pages are touched only as it fills.
    bytes_ = std::unique_ptr<uint8_t[]>(new uint8_t[capacity_]);
}

std::size_t RewindRing::bytesHeld() const {
    return capacity_ + head_.capacity() + scratch_.capacity() + entries_.capacity() * sizeof(Entry);
}

void RewindRing::dropOldest() {
    // Needs count_ above zero. Only the index moves, since no newer entry is decoded from the
    // oldest.
    used_ -= entries_[first_].size;
    first_ = (first_ + 1) % entries_.size();
    --count_;
}

void RewindRing::write(std::size_t offset, std::span<const uint8_t> bytes) {
    // The offset may lie past the end. With a capacity of 100, 20 bytes at 90 fill 90 to 99, then
    // 0 to 9.
    const std::size_t start = offset % capacity_;
    const std::size_t first = std::min(bytes.size(), capacity_ - start);
    std::copy_n(bytes.begin(), first, bytes_.get() + start);
    std::copy(bytes.begin() + std::ptrdiff_t(first), bytes.end(), bytes_.get());
}

void RewindRing::push(std::span<const uint8_t> snapshot, RewindMark mark) {
    if (!bytes_) allocate(snapshot.size());
    if (snapshot.size() != snapshotBytes_) device::misuse<std::invalid_argument>("rewind snapshots differ in size");
    if (!head_.empty()) {
        encodeDifference(head_, snapshot, scratch_);
        // A difference too big for even an empty buffer breaks the chain, so the history is
        // dropped and this snapshot starts a new one.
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
            // The entry carries the mark of the snapshot it leads back to, so it is stored before
            // headMark_ is overwritten below.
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
    // The difference in one piece (it may wrap around the buffer's end), then decoded.
    scratch_.resize(entry.size);
    const std::size_t first = std::min(entry.size, capacity_ - entry.offset);
    std::memcpy(scratch_.data(), bytes_.get() + entry.offset, first);
    std::memcpy(scratch_.data() + first, bytes_.get(), entry.size - first);
    const uint8_t* p = scratch_.data();
    const uint8_t* const end = p + entry.size;
    const auto varint = [&p] {
        std::size_t value = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t byte = *p++;
            value |= std::size_t(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
    };
    for (std::size_t i = 0; p < end;) {
        i += varint();
        const std::size_t literal = varint();
        // XOR undoes itself, so newest ^ difference gives the older bytes in place; skipped bytes
        // are already right.
        for (std::size_t k = 0; k < literal; ++k) head_[i++] ^= *p++;
    }
    headMark_ = entry.mark;
    --count_;
    used_ -= entry.size;
    return true;
}

void RewindRing::clear() {
    // The buffers and snapshotBytes_ stay, so later pushes must still match the first one's size.
    count_ = first_ = used_ = 0;
    head_.clear();
}

}  // namespace ports
