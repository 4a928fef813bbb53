// The application object and the hooks the host calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/state_map.h"

// A HostView extended with a timer client and a timer, in the host's layout.
struct GameView {
    HostView view;
    HostTimerClient timerClient;
    HostTimer timer;
};
constexpr int GameViewTimerClientOffset = offsetof(GameView, timerClient);
constexpr int GameViewTimerOffset = offsetof(GameView, timer);
constexpr uint32_t GameViewBytes = sizeof(GameView);
// The timer-client word follows the HostView, and the HostTimer follows that word.
static_assert(GameViewTimerClientOffset == sizeof(HostView));
static_assert(GameViewTimerOffset == GameViewTimerClientOffset + sizeof(HostTimerClient));
static_assert(GameViewBytes == GameViewTimerOffset + sizeof(HostTimer));

// Block of copied view method tables: the base copy, the game copy, 8 spare bytes.
constexpr uint32_t MethodBlockBaseOffset = 0;
constexpr uint32_t MethodBlockGameOffset = HostViewMethodsBytes;
constexpr uint32_t MethodBlockBytes = 2 * HostViewMethodsBytes + 8;


// MethodBlock: the copied view tables, kept for the teardown, which frees the block last.
#define SHELL_STATE(VALUE, BUFFER, TABLE, ADDRESS) ADDRESS(uint8_t*, MethodBlock)
STATE_DECLARE(SHELL_STATE)
constexpr int32_t DefaultOwnerId = 2000;

void paintHook(HostView* view, HostCanvas* canvas);
int32_t keyHook(HostView* view, const HostKeyEvent* event);
void teardownHook(HostView* view, int32_t how);
void tickHook(HostView* view);

void startUp(LaunchObject* launch);
void shutDown();

// Settings path used when the entry point receives no launch object.
extern const char DefaultSettingsPath[];
