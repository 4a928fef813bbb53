// A SendEvent that reaches the X server after its window is gone, in a program
// that set up SDL's video as the window does: it must go on and exit with 0,
// not end with Xlib's "BadWindow (X_SendEvent)" and status 1.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "x_errors.h"

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "cannot start SDL: %s\n", SDL_GetError());
        return 2;
    }
    desktop::passLateXEvents();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 8;
    XSendEvent(display, gone, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    SDL_Quit();
    std::puts("went on");
    return 0;
}
