// The entry point, the application object and the four hooks the host calls.
#include <cstring>

#include "frontend/frontend.h"
#include "game/world.h"
#include "shell/shell.h"

const uint8_t ProgramHeader[ProgramHeaderBytes] = {
    0x00, 0x00, 0x01, 0x20,                                             // header tag 0x20010000
    'M', 'o', 'r', 'v', 'a', 't', 'h', 'e', 'l', 'q', 'u', 'i', 'n', 't', 0, 0,  // title
    0x8F, 0xE8, 0x00, 0x00,                                             // host value 0x0000E88F
};

// Both slots carry the negated distance from timerClient back to the start of GameView, because
// the hooks placed in them take the view and not the client. The code pointers stay null until
// programEntry fills them.
static HostTimerClientMethods TimerClientMethods = {
    GameViewTimerClientOffset, 0,
    {{-GameViewTimerClientOffset, 0, nullptr}, {-GameViewTimerClientOffset, 0, nullptr}},
};

// Reads the unpatched copy, not view->methods, which points at the game copy: a hook calling
// through that would enter itself again. Valid from installGameMethods until teardownHook clears
// MethodBlock.
static const HostViewMethods* baseMethods() {
    return reinterpret_cast<const HostViewMethods*>(MethodBlock + MethodBlockBaseOffset);
}

static GameView* gameView(HostView* view) { return reinterpret_cast<GameView*>(view); }

// Needs a constructed view, since the table it copies is the one view->view.methods points at.
// Slots other than the three replaced here keep the base entries.
static void installGameMethods(GameView* view) {
    MethodBlock = static_cast<uint8_t*>(hostAlloc(MethodBlockBytes));
    void* base = hostMemcpy(MethodBlock + MethodBlockBaseOffset, view->view.methods, HostViewMethodsBytes);
    hostMemcpy(MethodBlock + MethodBlockGameOffset, base, HostViewMethodsBytes);
    auto* game = reinterpret_cast<HostViewMethods*>(MethodBlock + MethodBlockGameOffset);
    game->slots[HostViewSlotKey].code = reinterpret_cast<HostCode>(&keyHook);
    game->slots[HostViewSlotTeardown].code = reinterpret_cast<HostCode>(&teardownHook);
    game->slots[HostViewSlotPaint].code = reinterpret_cast<HostCode>(&paintHook);
    view->view.methods = game;
}

// startUp has to come first: it resets all state, MethodBlock included, and would lose a block
// installed earlier. The timer starts last, once the method table and the timer slots are filled.
HostView* programEntry(LaunchObject* launch) {
    startUp(launch);
    HostViewContext* context = hostViewContext();
    auto* view = static_cast<GameView*>(hostAlloc(GameViewBytes));
    void* owner = launch ? static_cast<void*>(launch) : hostDefaultOwner(DefaultOwnerId);
    hostViewConstruct(&view->view, owner, context);
    installGameMethods(view);
    view->timerClient.methods = &TimerClientMethods;
    TimerClientMethods.slots[0].code = reinterpret_cast<HostCode>(&tickHook);
    TimerClientMethods.slots[1].code = reinterpret_cast<HostCode>(&teardownHook);
    hostTimerInit(&view->timer, &view->timerClient);
    hostTimerStart(&view->timer, TickPeriod, 1);
    return &view->view;
}

// The base paints first, so what paintScreen draws lands on top of it.
void paintHook(HostView* view, HostCanvas* canvas) {
    reinterpret_cast<HostPaintOperation>(baseMethods()->slots[HostViewSlotPaint].code)(view, canvas);
    paintScreen(canvas);
}

int32_t keyHook(HostView* view, const HostKeyEvent* event) {
    handleKey(event->code, event->kind);
    return reinterpret_cast<HostKeyOperation>(baseMethods()->slots[HostViewSlotKey].code)(view, event);
}

void teardownHook(HostView* view, int32_t how) {
    // Released before shutDown frees the tables, so the timer is gone by the time the game's state
    // is.
    hostTimerRelease(&gameView(view)->timer, 2);
    shutDown();
    // The base teardown may release the view's storage: nothing reads it after.
    reinterpret_cast<HostTeardownOperation>(baseMethods()->slots[HostViewSlotTeardown].code)(view, how);
    // The base call above finds its code through this block, so the block can be freed only now.
    uint8_t* block = MethodBlock;
    MethodBlock = nullptr;
    hostFree(block);
}

void tickHook(HostView* view) {
    hostViewRedraw(view);
    // The game's time counts only while it is played.
    if (screenState == Game) difficultyTick();
    hostTimerRestart(&gameView(view)->timer);
}
