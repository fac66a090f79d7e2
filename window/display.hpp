#pragma once
// Whether a display can be reached, and on which window system the windows
// are made.

// Whether the program can open windows, and on which window system. Where
// an X server lets us in (GNOME's XWayland included) the windows are X
// windows, so that the desktop frames them and they can be placed; where
// only a Wayland compositor answers, they are its own. A platform the user
// set in QT_QPA_PLATFORM is kept. Without a display the window layer aborts
// the process, so this looks first and, when there is none, says so on
// stderr in one line naming `program`.
bool can_open_windows(const char* program);
