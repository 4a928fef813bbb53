// The Settings record and its load and store as record 0 of the settings file.
#include "store/settings.h"

#include "host/host.h"
#include "store/recordfile.h"

SettingsRecord Settings;
const char* settingsPath;

void resetSettings() {
    hostMemset(&Settings, 0, SettingsBytes);
    Settings.ufoCount = DefaultUfoCount;
    Settings.shipSpeed = DefaultShipSpeed;
}

bool loadStoredSettings() {
    if (countRecords(settingsPath) == 0) return false;
    // A shorter record replaces only its leading bytes; the rest keep the defaults.
    readRecord(settingsPath, 0, SettingsBytes, &Settings);
    return true;
}

void storeSettings() { writeRecord(settingsPath, 0, SettingsBytes, &Settings); }
