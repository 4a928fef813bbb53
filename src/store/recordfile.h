// Numbered byte records kept at the end of a file, behind an 8-byte trailer
// {firstRecordOffset, signature}. Every call opens, uses and closes the file.
#pragma once

#include <cstdint>

constexpr uint8_t RecordSignature[4] = {0x7F, 0x51, 0x4F, 0x56};
constexpr int32_t RecordTrailerBytes = 8;
constexpr int32_t RecordHeaderBytes = 4;

// 0 found; -1 not a store; -2 index is the next free one; n + 1 beyond that.
int32_t findRecord(const char* path, int32_t index, uint32_t* outOffset, uint16_t* outCapacity,
                   uint16_t* outLength, uint32_t* outFirst);
int32_t readRecord(const char* path, int32_t index, int32_t maxLength, void* buffer);
int32_t writeRecord(const char* path, int32_t index, int32_t count, const void* data);
int32_t countRecords(const char* path);
int32_t recordLength(const char* path, int32_t index);
