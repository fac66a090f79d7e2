#pragma once
// Fitting our windows to the screen and putting them in rows, as the window system reports them.

#include <initializer_list>
#include <vector>

#include <opencv2/core.hpp>

// A window, by title, and the full size of the picture it shows.
struct Fitted {
    const char* title;
    cv::Size picture;
};

// The factor, at most 1, at which the pictures, each in its window, fit the
// screen in rows (see place_in_rows), frames, sliders and all, from what
// the window system has said so far; frames not drawn yet count as none.
// Where the compositor places the windows (Wayland), the factor at which
// each fits its screen's available area. Never waits.
double fitting_scale(const std::vector<Fitted>& windows);

// Puts the windows, in this order, left to right from the top-left corner
// of the work area on the primary monitor, where they are X windows
// (elsewhere the compositor places them), frame against frame; a window
// that would pass the right edge starts a new row under the lowest frame of
// the row above. Returns at once: the windows are placed, and their
// pictures shown again at the factor that fits once the frames are known
// (showing.hpp), in the program's event loop (its key wait), as the X
// server reports them mapped, framed and sized, and again whenever the
// window manager moves or resizes them before they stand where they belong,
// or the screen, its monitors or its work area change. A window the user
// has closed ends the placing.
void place_in_rows(std::initializer_list<const char*> titles);
