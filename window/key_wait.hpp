#pragma once
// The key wait every program ends in: a key, a window closed, or the time up.

#include <initializer_list>

// What wait_key returns when the user closed one of the windows it watches.
// Key codes are never negative, and -1 means the time ran out.
constexpr int window_closed = -2;

// Waits for a key in any of the program's windows and returns its full code,
// as cv::waitKeyEx does; a modifier key pressed and released alone (Shift,
// Ctrl, Alt, AltGr, Super, Caps Lock, Num Lock) is not a key. It also
// returns when the user closes one of `windows` (window_closed) or, when
// `delay_ms` is above 0, once that many milliseconds have passed (-1). While
// nothing happens it sleeps in the window system's event queue; the windows
// are repainted, their sliders served and their pictures shown again at the
// factor placement finds (show_refitted) meanwhile, and a window whose
// first picture has not come for a second is put on the screen empty.
// A key is served ahead of what Qt waits on the server to handle
// (serve_keys_first in placement.hpp): on a far display it ends the wait
// within a round trip or two, even as the manager frames the windows.
int wait_key(std::initializer_list<const char*> windows, int delay_ms = 0);
