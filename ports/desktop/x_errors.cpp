/*
 * Puts a handler in front of Xlib's current one, so that a BadWindow answer to a SendEvent is
 * dropped and any other error goes on to the handler found there.
 */
#include "x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <SDL.h>

#include <string_view>

namespace desktop {

namespace {

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
XErrorHandlerFunction previousHandler = nullptr;

extern "C" int onXError(Display* display, XErrorEvent* error) {
    if (harmlessXError(error->error_code, error->request_code)) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

bool harmlessXError(int errorCode, int requestCode) { return errorCode == BadWindow && requestCode == X_SendEvent; }

void passLateXEvents() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") return;
    // SDL loads Xlib itself; the handler is set through the copy it loaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD finds only a library already in the process, so null means there is no loaded
    // copy to set a handler in.
    if (!xlib) return;
    using SetHandler = XErrorHandlerFunction (*)(XErrorHandlerFunction);
    // To be done once only: a second call would get onXError back as its own predecessor.
    if (void* set = dlsym(xlib, "XSetErrorHandler")) previousHandler = reinterpret_cast<SetHandler>(set)(&onXError);
    dlclose(xlib);
}

}  // namespace desktop
