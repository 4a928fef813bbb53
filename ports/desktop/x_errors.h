// The X errors the window lets pass. SDL's X11 driver wakes its own wait by
// sending a message to the window from a second display connection; a window
// destroyed before the X server got to that message (at a quit, on a busy
// machine) makes the server answer BadWindow, which Xlib's default handler
// turns into an exit with status 1 after everything was stored and closed.
#pragma once

namespace desktop {

// True for the errors let pass: a BadWindow for a SendEvent (X's codes).
bool harmlessXError(int errorCode, int requestCode);

// When SDL's video runs on X11: puts a handler in front of the one there that
// lets the harmless errors pass and hands every other one on. Called once
// SDL's video has started (it has loaded Xlib by then).
void passLateXEvents();

}  // namespace desktop
