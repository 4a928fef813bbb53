// Arbitrary bytes as a settings file, then every record-file operation over
// it at indexes around the record count, each result checked against the
// format computed straight from the bytes, and each write checked byte for
// byte: what it may change, and nothing else.
#include <algorithm>
#include <climits>

#include "device/device.h"
#include "fuzz_common.h"
#include "store/recordfile.h"

using fuzz::Bytes;

namespace {

const std::filesystem::path& storePath() {
    static const auto path = fuzz::scratch() / "store";
    return path;
}

void checkFind(const Bytes& f, int32_t index) {
    const char* path = storePath().c_str();
    const fuzz::Found want = fuzz::modelFind(f, index);
    uint32_t offset = 0xDEADBEEF, first = 0xDEADBEEF;
    uint16_t capacity = 0xBEEF, length = 0xBEEF;
    const int32_t r = findRecord(path, index, &offset, &capacity, &length, &first);
    FUZZ_CHECK(r == want.result, r, index);
    FUZZ_CHECK(r >= -2, r, index);
    if (r != -1) FUZZ_CHECK(first == want.first, first, want.first);
    if (r == 0) {
        FUZZ_CHECK(offset == want.offset, offset, want.offset);
        FUZZ_CHECK(capacity == want.capacity, capacity, want.capacity);
        FUZZ_CHECK(length == want.length, length, want.length);
        FUZZ_CHECK(offset < f.size() - 8, offset, f.size());
    } else {
        FUZZ_CHECK(offset == 0xDEADBEEF && capacity == 0xBEEF && length == 0xBEEF, offset, capacity);
    }
    // Every out pointer may be null.
    FUZZ_CHECK(findRecord(path, index, nullptr, nullptr, nullptr, nullptr) == r, index, r);
    FUZZ_CHECK(recordLength(path, index) == (r == 0 ? int32_t(want.length) : -1), index, r);
}

void checkRead(const Bytes& f, int32_t index, int32_t maxLength) {
    const fuzz::Found want = fuzz::modelFind(f, index);
    // Exactly maxLength bytes, so the sanitizer sees any byte written past them.
    Bytes buffer(std::size_t(std::max(maxLength, 0)), 0xA5);
    const int32_t r = readRecord(storePath().c_str(), index, maxLength, buffer.data());
    if (want.result != 0) {
        FUZZ_CHECK(r == -1, r, want.result);
        FUZZ_CHECK(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; }), index, 0);
        return;
    }
    const int32_t expected = std::max(0, std::min<int32_t>(maxLength, want.length));
    FUZZ_CHECK(r == expected, r, expected);
    FUZZ_CHECK(r <= std::max(maxLength, 0), r, maxLength);
    for (int32_t k = 0; k < r; ++k) {
        const uint64_t at = uint64_t(want.offset) + 4 + uint64_t(k);
        // Bytes past the file's end are not there to read: the buffer keeps its own.
        const uint8_t byte = at < f.size() ? f[at] : uint8_t(0xA5);
        FUZZ_CHECK(buffer[std::size_t(k)] == byte, k, at);
    }
    for (std::size_t k = std::size_t(r); k < buffer.size(); ++k) FUZZ_CHECK(buffer[k] == 0xA5, k, r);
}

void putU16(Bytes& f, uint32_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
}

void putU32(Bytes& f, uint32_t v) {
    putU16(f, v & 0xFFFF);
    putU16(f, v >> 16);
}

// What writeRecord must leave in the file, and its result.
int32_t modelWrite(Bytes& f, int32_t index, int32_t count, const Bytes& data) {
    if (count < 0 || count > 65535) return -1;
    const fuzz::Found found = fuzz::modelFind(f, index);
    const auto append = [&](std::size_t at, uint32_t first) {
        f.resize(at);
        putU16(f, uint32_t(count));
        putU16(f, uint32_t(count));
        f.insert(f.end(), data.begin(), data.begin() + count);
        putU32(f, first);
        for (uint8_t b : {0x7F, 0x51, 0x4F, 0x56}) f.push_back(b);
        return count;
    };
    if (found.result == -1) {
        if (index != 0) return -1;  // 0 is the next free index of a file without a store
        return append(f.size(), uint32_t(f.size()));
    }
    if (found.result == -2) {
        const std::size_t trailer = f.size() - 8;
        if (found.end == trailer) return append(trailer, found.first);
        // No record reachable: the store starts again at the new record.
        if (index == 0) return append(trailer, uint32_t(trailer));
        return -1;  // the chain runs into the trailer: an append could not be found again
    }
    if (found.result != 0) return -1;
    // In place, never into the trailer.
    const int64_t room = int64_t(f.size()) - 8 - int64_t(found.offset) - 4;
    if (room < 0) return -1;
    const int32_t n = int32_t(std::min<int64_t>({count, found.capacity, room}));
    f[found.offset + 2] = uint8_t(n);
    f[found.offset + 3] = uint8_t(n >> 8);
    std::copy_n(data.begin(), n, f.begin() + found.offset + 4);
    return n;
}

void checkWrite(Bytes& f, int32_t index, int32_t count, fuzz::Mix& mix) {
    Bytes data(std::size_t(std::clamp(count, 0, 65535)));
    for (auto& b : data) b = uint8_t(mix.next());
    const bool wasValid = fuzz::validStore(f);
    const std::size_t oldSize = f.size();
    Bytes expected = f;
    const int32_t want = modelWrite(expected, index, count, data);
    const int32_t r = writeRecord(storePath().c_str(), index, count, data.data());
    const Bytes after = fuzz::readFile(storePath());
    FUZZ_CHECK(r == want, r, want);
    FUZZ_CHECK(r <= std::max(count, 0), r, count);
    FUZZ_CHECK(after.size() == expected.size(), after.size(), expected.size());
    for (std::size_t k = 0; k < after.size(); ++k) FUZZ_CHECK(after[k] == expected[k], k, after[k]);
    if (r == -1) FUZZ_CHECK(after == f, index, count);
    if (wasValid || r >= 0) FUZZ_CHECK(fuzz::validStore(after), index, r);
    // Bytes before the store are never touched.
    if (!wasValid) FUZZ_CHECK(std::equal(f.begin(), f.end(), after.begin()), oldSize, r);
    f = after;
    // What a write reports as written reads back.
    if (r >= 0) {
        Bytes back(std::size_t(r) + 1, 0xA5);
        FUZZ_CHECK(readRecord(storePath().c_str(), index, r + 1, back.data()) == r, index, r);
        FUZZ_CHECK(std::equal(data.begin(), data.begin() + r, back.begin()), index, r);
        FUZZ_CHECK(recordLength(storePath().c_str(), index) == r, index, r);
    }
}

std::vector<int32_t> indexesFor(int32_t n, fuzz::Mix& mix) {
    return {0, 1, 2, n - 1, n, n + 1, n + 2, int32_t(mix.below(uint32_t(n) + 4)), 65536, INT_MAX, -1, INT_MIN};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return -1;
    fuzz::writeFile(storePath(), data, size);
    Bytes f(data, data + size);
    fuzz::Mix mix(data, size);
    device::Device dev;

    for (int round = 0; round < 3; ++round) {
        const int32_t n = countRecords(storePath().c_str());
        FUZZ_CHECK(n == fuzz::modelCount(f), n, fuzz::modelCount(f));
        FUZZ_CHECK(n >= 0 && int64_t(n) <= int64_t(f.size() / 4), n, f.size());
        for (int32_t index : indexesFor(n, mix)) {
            checkFind(f, index);
            const int32_t length = recordLength(storePath().c_str(), index);
            if (length < 0) {
                checkRead(f, index, 16);
                continue;
            }
            for (int32_t maxLength : {0, length - 1, length, length + 1, int32_t(mix.below(300)), -1})
                checkRead(f, index, maxLength);
        }
        // A few writes, each at one of the interesting indexes with a count
        // around the record's capacity.
        for (int w = 0; w < 3; ++w) {
            auto indexes = indexesFor(n, mix);
            const int32_t index = indexes[mix.below(uint32_t(indexes.size()))];
            uint16_t capacity = 0;
            findRecord(storePath().c_str(), index, nullptr, &capacity, nullptr, nullptr);
            const int32_t counts[] = {0, 1, 12, 16, capacity - 1, int32_t(capacity), capacity + 1,
                                      int32_t(mix.below(200)), 65535, 65536, -1};
            int32_t count = counts[mix.below(sizeof counts / sizeof counts[0])];
            // The largest record only last: every later operation would read it.
            if (count == 65535 && (round < 2 || w < 2)) count = 17;
            checkWrite(f, index, count, mix);
        }
    }
    return 0;
}
