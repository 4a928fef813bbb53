// The record file: records walked from firstRecordOffset, trailer at the end.
// Header fields are encoded little-endian byte by byte, whatever the machine.
#include "store/recordfile.h"

#include "host/host.h"

static uint32_t readU16(HostFile file) {
    uint8_t b[2] = {0, 0};
    hostFileRead(file, 2, b);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8;
}

static uint32_t readU32(HostFile file) {
    uint8_t b[4] = {0, 0, 0, 0};
    hostFileRead(file, 4, b);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

static void writeU16(HostFile file, uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    hostFileWrite(file, 2, b);
}

static void writeU32(HostFile file, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    hostFileWrite(file, 4, b);
}

static bool hasSignature(HostFile file, uint32_t size) {
    uint8_t tail[4] = {0, 0, 0, 0};
    hostFileSeek(file, size - 4, 0);
    hostFileRead(file, 4, tail);
    for (int k = 0; k < 4; ++k)
        if (tail[k] != RecordSignature[k]) return false;
    return true;
}

// The walk of findRecord. For -2 position is where the walk ended: the
// trailer's start in a sound store, past it when the chain is damaged.
struct Walk {
    uint32_t first = 0, position = 0, capacity = 0, length = 0;
};

static int32_t walk(const char* path, int32_t index, Walk& w) {
    // A negative index names no record: the walk would stop before record 0
    // and report record 0's offset with a capacity of 0.
    if (index < 0) return -1;
    uint32_t size = hostFileSize(path);
    if (size <= 7) return -1;
    HostFile file = hostFileOpen(path, HostFileRead);
    if (!hasSignature(file, size)) {
        hostFileClose(file);
        return -1;
    }
    hostFileSeek(file, size - 8, 0);
    w.first = readU32(file);
    w.position = w.first;
    uint32_t end = size - 8;
    int32_t i = 0;
    while (i <= index && w.position < end) {
        hostFileSeek(file, w.position, 0);
        w.capacity = readU16(file);
        w.length = readU16(file);
        if (i < index) w.position += w.capacity + RecordHeaderBytes;
        ++i;
    }
    hostFileClose(file);
    if (i < index) return i + 1;
    if (i == index) return -2;
    return 0;
}

int32_t findRecord(const char* path, int32_t index, uint32_t* outOffset, uint16_t* outCapacity,
                   uint16_t* outLength, uint32_t* outFirst) {
    Walk w;
    int32_t r = walk(path, index, w);
    if (r != -1 && outFirst) *outFirst = w.first;
    if (r != 0) return r;
    if (outOffset) *outOffset = w.position;
    if (outCapacity) *outCapacity = uint16_t(w.capacity);
    if (outLength) *outLength = uint16_t(w.length);
    return 0;
}

int32_t readRecord(const char* path, int32_t index, int32_t maxLength, void* buffer) {
    uint32_t offset = 0;
    uint16_t length = 0;
    if (findRecord(path, index, &offset, nullptr, &length, nullptr) != 0) return -1;
    HostFile file = hostFileOpen(path, HostFileRead);
    int32_t n = maxLength < int32_t(length) ? maxLength : int32_t(length);
    if (n < 0) n = 0;  // a negative maximum would read without bound
    hostFileSeek(file, offset + RecordHeaderBytes, 0);
    hostFileRead(file, uint32_t(n), buffer);
    hostFileClose(file);
    return n;
}

// Rewrites record data in place, never past the start of the trailer: a
// damaged capacity chain must not let a rewrite overwrite the signature.
static int32_t rewriteRecord(HostFile file, uint32_t size, uint32_t offset, uint16_t capacity,
                             int32_t count, const void* data) {
    int64_t room = int64_t(size) - RecordTrailerBytes - int64_t(offset) - RecordHeaderBytes;
    if (room < 0) return -1;
    int64_t n = count < int32_t(capacity) ? count : int32_t(capacity);
    if (n > room) n = room;
    hostFileSeek(file, offset, 0);
    writeU16(file, capacity);
    writeU16(file, uint32_t(n));
    hostFileWrite(file, uint32_t(n), data);
    return int32_t(n);
}

// Where an append at the next free index goes, and the firstRecordOffset the
// new trailer holds; false when no record written there could be found again.
static bool appendPlace(uint32_t size, int32_t index, const Walk& w, uint32_t& position, uint32_t& first) {
    position = size - RecordTrailerBytes;
    first = w.first;
    if (w.position == position) return true;
    // No record is reachable (firstRecordOffset at or past the trailer): the
    // store starts again with the new record, which the old offset would hide.
    if (index == 0) {
        first = position;
        return true;
    }
    // The last record's capacity runs into the trailer: an appended record
    // would be looked for inside the new bytes.
    return false;
}

int32_t writeRecord(const char* path, int32_t index, int32_t count, const void* data) {
    if (count < 0 || count > 65535) return -1;  // capacity and length are 16-bit
    if (index < 0) return -1;                   // not a new store either
    uint32_t size = hostFileSize(path);
    Walk w;
    int32_t r = walk(path, index, w);
    uint32_t position = size, first = size;
    if (r == -2 && !appendPlace(size, index, w, position, first)) return -1;
    // A file without a store has no records: 0 is its next free index.
    if (r == -1 && index != 0) return -1;
    HostFile file = hostFileOpen(path, HostFileWrite);
    int32_t result = -1;
    if (r == 0) {
        result = rewriteRecord(file, size, w.position, uint16_t(w.capacity), count, data);
    } else if (r == -2 || r == -1) {
        // -1: a new store behind whatever the file holds (offset 0 for a missing file).
        hostFileSeek(file, position, 0);
        writeU16(file, uint32_t(count));
        writeU16(file, uint32_t(count));
        hostFileWrite(file, uint32_t(count), data);
        writeU32(file, first);
        hostFileWrite(file, 4, RecordSignature);
        result = count;
    }
    hostFileClose(file);
    return result;
}

int32_t countRecords(const char* path) {
    int32_t r = findRecord(path, 2147483647, nullptr, nullptr, nullptr, nullptr);
    return r - 1 >= 0 ? r - 1 : 0;
}

int32_t recordLength(const char* path, int32_t index) {
    uint16_t length = 0;
    return findRecord(path, index, nullptr, nullptr, &length, nullptr) == 0 ? length : -1;
}
