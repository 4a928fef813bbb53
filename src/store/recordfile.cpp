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

int32_t findRecord(const char* path, int32_t index, uint32_t* outOffset, uint16_t* outCapacity,
                   uint16_t* outLength, uint32_t* outFirst) {
    uint32_t size = hostFileSize(path);
    if (size <= 7) return -1;
    HostFile file = hostFileOpen(path, HostFileRead);
    if (!hasSignature(file, size)) {
        hostFileClose(file);
        return -1;
    }
    hostFileSeek(file, size - 8, 0);
    uint32_t first = readU32(file);
    if (outFirst) *outFirst = first;
    uint32_t position = first, end = size - 8, capacity = 0, length = 0;
    int32_t i = 0;
    while (i <= index && position < end) {
        hostFileSeek(file, position, 0);
        capacity = readU16(file);
        length = readU16(file);
        if (i < index) position += capacity + RecordHeaderBytes;
        ++i;
    }
    hostFileClose(file);
    if (i < index) return i + 1;
    if (i == index) return -2;
    if (outOffset) *outOffset = position;
    if (outCapacity) *outCapacity = uint16_t(capacity);
    if (outLength) *outLength = uint16_t(length);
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

int32_t writeRecord(const char* path, int32_t index, int32_t count, const void* data) {
    if (count < 0 || count > 65535) return -1;  // capacity and length are 16-bit
    uint32_t size = hostFileSize(path);
    uint32_t offset = 0, first = 0;
    uint16_t capacity = 0, oldLength = 0;
    int32_t r = findRecord(path, index, &offset, &capacity, &oldLength, &first);
    HostFile file = hostFileOpen(path, HostFileWrite);
    int32_t result = -1;
    if (r == 0) {
        result = rewriteRecord(file, size, offset, capacity, count, data);
    } else if (r == -2 || r == -1) {
        uint32_t position = size - RecordTrailerBytes;
        if (r == -1) first = position = size;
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
