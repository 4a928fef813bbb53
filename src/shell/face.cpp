// The application's answers to its host (ProgramFace): the device puts a
// port's questions through these, so no port reads the system's globals.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "shell/shell.h"
#include "store/recordfile.h"
#include "store/settings.h"

static_assert(SettingsBytes == SettingsRecordBytes);

static bool inGame() { return screenState == Game; }
static bool onTitle() { return screenState == Title; }
static bool onGameOver() { return screenState == GameOver; }
static void settingsInPlay(uint8_t* out) { hostMemcpy(out, &Settings, SettingsBytes); }

static bool readSettingsRecord(const char* path, uint8_t* out) {
    if (countRecords(path) == 0) return false;
    SettingsRecord record;
    defaultSettings(record);
    // A shorter record replaces only its leading bytes, as at start-up.
    readRecord(path, 0, SettingsBytes, &record);
    hostMemcpy(out, &record, SettingsBytes);
    return true;
}

static void writeSettingsRecord(const char* path, const uint8_t* record) {
    writeRecord(path, 0, SettingsBytes, record);
}

static void moveSettings(const char* path) {
    settingsPath = path;
    Unstored = {};
    defaultSettings(Unstored.known);
    readSettingsRecord(path, reinterpret_cast<uint8_t*>(&Unstored.known));
}

static bool actsHeld(uint16_t code, bool heldByHost) {
    const uint32_t bits = digitBits(code);
    return bits ? (InputMask & bits) == bits : heldByHost;
}

static int32_t score() { return Player.score; }

const ProgramFace ProgramAnswers = {DefaultSettingsPath, inGame,        onTitle,      onGameOver,
                                    settingsInPlay,      storeSettings, moveSettings, readSettingsRecord,
                                    writeSettingsRecord, UfoSprite,     actsHeld,     score};
