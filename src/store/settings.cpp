// The Settings record and its load and store as record 0 of the settings file.
#include "store/settings.h"

#include "host/host.h"
#include "store/recordfile.h"

void resetSettings() {
    hostMemset(&Settings, 0, SettingsBytes);
    Settings.ufoCount = DefaultUfoCount;
    Settings.shipSpeed = DefaultShipSpeed;
}

bool loadStoredSettings() {
    const bool stored = countRecords(settingsPath) != 0;
    // A shorter record replaces only its leading bytes; the rest keep the defaults.
    if (stored) readRecord(settingsPath, 0, SettingsBytes, &Settings);
    StoredSettings = Settings;
    return stored;
}

void storeSettings() {
    writeRecord(settingsPath, 0, SettingsBytes, &Settings);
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
