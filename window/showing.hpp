#pragma once
// Our programs' windows and the pictures in them, shown at the factor that makes the windows fit the screen.

#include <initializer_list>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

#include "window_record.hpp"

// Every window takes the size of its picture and shows nothing else: no
// toolbar, no status bar, none of their shortcuts (Ctrl+S would save the
// picture to disk).
constexpr int window_flags = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL;

// A picture to show, and the window to show it in.
struct Picture {
    const char* title;
    cv::Mat picture;
    Drawn drawn = Drawn::photo;
};

// Shows each picture in its window, unless the user closed it, at the one
// factor (at most 1) common to every window the program shows in, the
// largest at which they fit the screen in rows (placement.hpp). The factor
// needs the windows' frames, which the window manager draws later: until it
// is known, one from what is known now. A picture of another size than the
// window's last is fitted anew, as at start. Each window's record keeps its
// picture (sharing its pixels), so that it is shown again, as it is then,
// when the factor changes. The windows come on the screen only once they
// are placed (place_in_rows), each with its first picture, at its size.
void show_fitted(std::initializer_list<Picture> pictures);

// Shows every recorded picture again at the factor placement has found
// since the last show, if it found one; the key wait calls it as events
// come.
void show_refitted();

// The factor the pictures are shown at, 0 before any is shown.
double shown_scale();
