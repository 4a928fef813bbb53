// The one record that survives between runs: hiscores and the two options.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "host/state_map.h"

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

// Settings is the record as the game uses it; StoredSettings what the file was
// last read or written with, so a change can be stored when it happens. Any
// bytes can come from a settings file, and the game takes them all.
#define STORE_STATE(VALUE, BUFFER, TABLE, ADDRESS)                \
    VALUE(SettingsRecord, Settings, {}, Dumped, AnyValue)         \
    VALUE(SettingsRecord, StoredSettings, {}, NotDumped, AnyValue) \
    ADDRESS(const char*, settingsPath)
STATE_DECLARE(STORE_STATE)

// All 16 bytes 0, then the options' defaults: of a record, of Settings.
void defaultSettings(SettingsRecord& record);
void resetSettings();
// Record 0 of the settings file over the current bytes; true when the file holds a
// record. Either way what it leaves is what the file is taken to hold.
bool loadStoredSettings();
// Record 0 of the settings file := the file's own record and this run's taken
// together (see settings.cpp); not written when the file holds that already.
void storeSettings();
// Whether the hiscores or the options differ from what was last read or stored.
bool hiscoresChanged();
bool optionsChanged();
