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
    StoredSettings = Settings;
    return stored;
}

static void sortBestFirst(uint32_t* scores, int count) {
    for (int i = 1; i < count; ++i)
        for (int k = i; k > 0 && scores[k] > scores[k - 1]; --k) {
            const uint32_t higher = scores[k];
            scores[k] = scores[k - 1];
            scores[k - 1] = higher;
        }
}

// The three best of both tables, where a score that stands twice in either
// stays twice: the file's entries, then each of the run's that the file does
// not hold as often, best first. A run that adds nothing to the best three
// leaves the file's table as it is, in its own order; false then.
static bool mergeHiscores(const uint32_t (&run)[3], uint32_t (&table)[3]) {
    uint32_t all[6] = {table[0], table[1], table[2]};
    bool matched[3] = {};
    int count = 3;
    for (const uint32_t score : run) {
        int k = 0;
        while (k < 3 && (matched[k] || table[k] != score)) ++k;
        if (k < 3) matched[k] = true;
        else all[count++] = score;
    }
    if (count == 3) return false;
    sortBestFirst(all, count);
    uint32_t own[3] = {table[0], table[1], table[2]};
    sortBestFirst(own, 3);
    // The run's entries may all rank below the file's three.
    if (own[0] == all[0] && own[1] == all[1] && own[2] == all[2]) return false;
    for (int i = 0; i < 3; ++i) table[i] = all[i];
    return true;
}

// What reaches the file is what it holds now (another window may have stored
// since, or a state or a rewind took this run back to before its own last
// store) together with this run: the best hiscores of both, and each option
// as this run changed it since it last read or wrote the file, else the file's.
// Nothing is written when that is what the file holds already.
void storeSettings() {
    SettingsRecord record = Settings;
    const bool whole = countRecords(settingsPath) != 0 && recordLength(settingsPath, 0) == SettingsBytes &&
                       readRecord(settingsPath, 0, SettingsBytes, &record) == SettingsBytes;
    bool changed = !whole;
    if (whole) {
        changed = mergeHiscores(Settings.hiscores, record.hiscores);
        if (Settings.ufoCount != StoredSettings.ufoCount && record.ufoCount != Settings.ufoCount) {
            record.ufoCount = Settings.ufoCount;
            changed = true;
        }
        if (Settings.shipSpeed != StoredSettings.shipSpeed && record.shipSpeed != Settings.shipSpeed) {
            record.shipSpeed = Settings.shipSpeed;
            changed = true;
        }
    }
    if (changed) writeRecord(settingsPath, 0, SettingsBytes, &record);
    // This run has nothing left to store: its table is in the file, its options
    // are either there or were the file's to keep.
    StoredSettings = Settings;
}

bool hiscoresChanged() {
    for (int i = 0; i < 3; ++i)
        if (Settings.hiscores[i] != StoredSettings.hiscores[i]) return true;
    return false;
}

bool optionsChanged() {
    return Settings.ufoCount != StoredSettings.ufoCount || Settings.shipSpeed != StoredSettings.shipSpeed;
}
