// Start-up and shut-down: the order in which the system comes up and goes down.
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "store/settings.h"

const char DefaultSettingsPath[] = "morvathelquint.settings";

void startUp(LaunchObject* launch) {
    resetSystemState();
    DisplayBuffer = hostDisplayPixels();
    resetSettings();
    // No launch object means no path from the host: use our own default rather
    // than reading through a null pointer.
    settingsPath = launch ? launch->settingsPath : DefaultSettingsPath;
    screenState = Intro;
    if (loadStoredSettings()) screenState = Title;
    seedRandom();
    initWorld();
    resetFrontEnd();
}

void shutDown() {
    storeSettings();
    hostFree(ShotTable);
    hostFree(UfoTable);
    ShotTable = nullptr;
    UfoTable = nullptr;
}
