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

// What this run owes the settings file since it last read or wrote it: the
// scores its game overs entered, best first (only three can reach the file),
// and each option as the player last set it on the options screen; and the
// record it last read or wrote, which a store builds on when it finds none
// (a file removed, or a read that failed).
struct StoreLedger {
    SettingsRecord known;
    uint32_t scores[3];
    uint8_t scoreCount;
    bool ufoCountSet, shipSpeedSet;
    uint8_t ufoCount, shipSpeed;
};

// Settings is the record as the game uses it; any bytes can come from a
// settings file, and the game takes them all. The ledger is kept out of
// snapshots, like the path: a loaded state, a rewind or a watched run neither
// adds a score to it nor takes one away, nor sets an option.
#define STORE_STATE(VALUE, BUFFER, TABLE, ADDRESS)        \
    VALUE(SettingsRecord, Settings, {}, Dumped, AnyValue) \
    ADDRESS(const char*, settingsPath)                    \
    ADDRESS(StoreLedger, Unstored)
STATE_DECLARE(STORE_STATE)

// All 16 bytes 0, then the options' defaults: of a record, of Settings.
void defaultSettings(SettingsRecord& record);
void resetSettings();
// Record 0 of the settings file over the current bytes; true when the file holds a
// record (a shorter one replaces only its leading bytes, a longer one gives its first 16).
bool loadStoredSettings();
// What the ledger is told: a game over's score, an option the player set
// (its value as Settings holds it now).
void noteEnteredScore(int32_t score);
void noteChosenUfoCount();
void noteChosenShipSpeed();
bool storeOwed();
// Record 0 of the settings file := the file's own record with the ledger
// added (see settings.cpp), under the host's lock on the file; not written
// when the file holds that already. Then the ledger is empty. false, with the
// ledger kept for the next store, when the lock could not be had.
bool storeSettings();
