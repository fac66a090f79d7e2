#pragma once
// Fitting our windows to the screen and putting them in rows, on whichever
// window system draws them: the face showing and the programs call.

#include <initializer_list>

// The factor, at most 1, at which the recorded pictures, each in its
// window, fit the screen in rows (see place_in_rows), frames, sliders and
// all, from what the window system has said so far; frames not drawn yet
// count as none. Where the compositor places the windows (Wayland), the
// factor at which each fits its screen's available area. Never waits.
double fitting_scale();

// Puts the windows, in this order, left to right from the top-left corner
// of the work area on the primary monitor, where they are X windows
// (elsewhere the compositor places them), frame against frame; a window
// that would pass the right edge starts a new row under the lowest frame of
// the row above. Returns at once: the windows are placed, and a new factor
// found once the frames are known (for show_refitted to apply), in the
// program's event loop (its key wait), as the X server reports them mapped,
// framed and sized, and again whenever the window manager moves or resizes
// them before they stand where they belong, or the screen, its monitors or
// its work area change. A window the user has closed ends the placing.
// The windows come on the screen here, or in show_once_placed, each
// showing the picture shown in it (showing.hpp), where the window system
// lets them be put in place first.
void place_in_rows(std::initializer_list<const char*> titles);

// Puts the windows in rows on the screen once placement knows their factor
// and places among the other instances' windows (asked of the X server
// without waiting), where place_in_rows could not yet: each window is then
// mapped once, at its place, with its final picture. To be called after
// show_refitted, as events come (the key wait does); does nothing once they
// are on the screen.
void show_once_placed();

// What placement does once showing has shown every picture again at the
// factor it found.
void shown_again();

// For the key wait: from now on, once a key is pressed in one of the
// program's windows, the toolkit leaves unserved those of the windows'
// changes it would wait on the server to handle (their moves and
// properties) and comes to the key, until the wait has seen it
// (keys_spent). On a far display a key then ends a program within a
// round trip or two, where it would wait behind the replies the toolkit
// waits for, one after another, as the manager frames windows just shown.
void serve_keys_first();

// The key wait has seen the keys pressed so far, and goes on (a slider
// took them) or may be waited in again (livetint's): the windows' changes
// are served again, until the next key.
void keys_spent();
