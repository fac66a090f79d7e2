#pragma once
// How our programs' windows are made, fitted to the screen and placed.

#include <initializer_list>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

// Every window takes the size of its picture and shows nothing else: no
// toolbar, no status bar, none of their shortcuts (Ctrl+S would save the
// picture to disk).
constexpr int window_flags = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL;

// The factor, at most 1, by which `pictures` must be shown, each in the
// window of the same place in `titles`, so that the windows fit the screen's
// work area in rows (see place_in_rows), frames, sliders and all: 1 when they
// fit as they are, else the largest that fits. The windows must have been
// made; this waits, briefly, for the window manager to frame them.
double fit_scale(std::initializer_list<const char*> titles, std::initializer_list<cv::Size> pictures);

// The size of a picture of `size` shown at `scale`.
cv::Size scaled_size(cv::Size size, double scale);

// Whether the window is still open: the user may close it before it shows
// anything, and showing a picture in it would make it anew.
bool window_open(const char* title);

// Shows `picture` in the window `title`, unless the user closed it: as it is
// at scale 1, else resized to scaled_size with the library's area
// interpolation into `shown`, which is reused from call to call.
void show_scaled(const char* title, const cv::Mat& picture, double scale, cv::Mat& shown);

// Puts the windows, in this order, left to right from the top-left corner of
// the screen's work area, where they are X windows (elsewhere the
// compositor places them), frame against frame; a window that would pass the
// right edge starts a new row under the lowest frame of the row above. The
// windows must be showing their pictures: this waits until the X server has
// them at their final size, mapped and framed, places them, and returns once
// they stand where they belong (or after a few seconds). A window the user
// has closed leaves the others where they are.
void place_in_rows(std::initializer_list<const char*> titles);

// Where the compositor places a window by its first frame, as Wayland's do,
// shows the windows again now that they have their pictures' sizes: the
// library shows that frame before the picture is in, and a window placed by
// it may end up hanging past the screen's edge. There a window the user
// closes is also only hidden, until the program destroys it. Elsewhere does
// nothing.
void show_whole(std::initializer_list<const char*> titles);
