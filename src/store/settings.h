// The one record that survives between runs: hiscores and the two options.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

struct SettingsRecord {
    uint32_t hiscores[3];
    uint8_t ufoCount;
    uint8_t shipSpeed;
    uint8_t reserved[2];
};
static_assert(sizeof(SettingsRecord) == 16);
static_assert(offsetof(SettingsRecord, hiscores) == 0);
static_assert(offsetof(SettingsRecord, ufoCount) == 12);
static_assert(offsetof(SettingsRecord, shipSpeed) == 13);
static_assert(offsetof(SettingsRecord, reserved) == 14);
// The record's bytes in memory are the file's bytes, which are little-endian.
static_assert(std::endian::native == std::endian::little);

constexpr int32_t SettingsBytes = sizeof(SettingsRecord);
constexpr uint8_t DefaultUfoCount = 8;
constexpr uint8_t DefaultShipSpeed = 2;

extern SettingsRecord Settings;
extern const char* settingsPath;

// All 16 bytes 0, then the options' defaults.
void resetSettings();
// Record 0 of the settings file over the current bytes; true when the file holds a record.
bool loadStoredSettings();
// Record 0 of the settings file := the record; the result is not examined.
void storeSettings();
