// The Settings record and its load and store as record 0 of the settings file.
#include "store/settings.h"

#include "host/host.h"
#include "store/recordfile.h"

void defaultSettings(SettingsRecord& record) {
    hostMemset(&record, 0, SettingsBytes);
    record.ufoCount = DefaultUfoCount;
    record.shipSpeed = DefaultShipSpeed;
}

void resetSettings() { defaultSettings(Settings); }

bool loadStoredSettings() {
    const bool stored = countRecords(settingsPath) != 0;
    // A shorter record replaces only its leading bytes; the rest keep the defaults.
    if (stored) readRecord(settingsPath, 0, SettingsBytes, &Settings);
    Unstored.known = Settings;
    return stored;
}

// Into a table of count scores, best first, keeping its three best.
static void addBestFirst(uint32_t* scores, uint8_t& count, uint32_t score) {
    int i = count < 3 ? count++ : 3;
    if (i == 3 && scores[2] >= score) return;
    if (i == 3) i = 2;
    for (; i > 0 && scores[i - 1] < score; --i) scores[i] = scores[i - 1];
    scores[i] = score;
}

void noteEnteredScore(int32_t score) { addBestFirst(Unstored.scores, Unstored.scoreCount, uint32_t(score)); }

void noteChosenUfoCount() {
    Unstored.ufoCountSet = true;
    Unstored.ufoCount = Settings.ufoCount;
}

void noteChosenShipSpeed() {
    Unstored.shipSpeedSet = true;
    Unstored.shipSpeed = Settings.shipSpeed;
}

bool storeOwed() { return Unstored.scoreCount != 0 || Unstored.ufoCountSet || Unstored.shipSpeedSet; }

// The best three of the file's table and the ledger's scores, where every
// entry counts (two games' equal scores stand twice). A table the ledger adds
// nothing to keeps its own order, even one that is not best first.
static void owedHiscores(const SettingsRecord& file, uint32_t (&out)[3]) {
    uint32_t best[3] = {};
    uint8_t count = 0;
    for (const uint32_t score : file.hiscores) addBestFirst(best, count, score);
    bool added = false;
    for (int i = 0; i < Unstored.scoreCount; ++i) {
        added = added || Unstored.scores[i] > best[2];
        addBestFirst(best, count, Unstored.scores[i]);
    }
    for (int i = 0; i < 3; ++i) out[i] = added ? best[i] : file.hiscores[i];
}

// What reaches the file is what it holds now (another program may have stored
// since; a state or a rewind may have taken this run's Settings anywhere) with
// this run's own entries added: its game overs' scores and the options its
// player set. Settings itself is left as it plays.
bool storeSettings() {
    if (!hostFileLock(settingsPath)) return false;
    SettingsRecord record = Unstored.known;
    uint16_t capacity = 0;
    const bool found = findRecord(settingsPath, 0, nullptr, &capacity, nullptr, nullptr) == 0;
    // A record of another length: its leading bytes, or its first 16; the
    // rest, and all of it when none is found or read, as this run last knew it.
    const int32_t held = found ? readRecord(settingsPath, 0, SettingsBytes, &record) : -1;
    SettingsRecord next = record;
    owedHiscores(record, next.hiscores);
    if (Unstored.ufoCountSet) next.ufoCount = Unstored.ufoCount;
    if (Unstored.shipSpeedSet) next.shipSpeed = Unstored.shipSpeed;
    // A rewrite in place stores as many bytes as the record can hold; the file
    // already holds them when a read would give the same bytes afterwards.
    const int32_t kept = capacity < SettingsBytes ? capacity : SettingsBytes;
    bool same = found && held == kept;
    const auto* was = reinterpret_cast<const uint8_t*>(&record);
    const auto* now = reinterpret_cast<const uint8_t*>(&next);
    for (int32_t i = 0; same && i < kept; ++i) same = was[i] == now[i];
    if (!same) writeRecord(settingsPath, 0, SettingsBytes, &next);
    Unstored = {};
    Unstored.known = next;
    hostFileUnlock(settingsPath);
    return true;
}
