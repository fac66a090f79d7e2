#pragma once
// Our programs' windows and the pictures in them, shown at the factor that makes the windows fit the screen.

#include <initializer_list>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

// Every window takes the size of its picture and shows nothing else: no
// toolbar, no status bar, none of their shortcuts (Ctrl+S would save the
// picture to disk).
constexpr int window_flags = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL;

// How a picture is shown smaller: a photo by the library's area
// interpolation, outliner's drawing by shrink_outlines (its lines kept white).
enum class Drawn { photo, outlines };

// A picture to show, and the window to show it in.
struct Picture {
    const char* title;
    cv::Mat picture;
    Drawn drawn = Drawn::photo;
};

// Whether the window is still open: the user may close it before it shows
// anything, and showing a picture in it would make it anew.
bool window_open(const char* title);

// Shows each picture in its window, unless the user closed it, at the one
// factor (at most 1) common to every window the program shows in, the
// largest at which they fit the screen in rows (placement.hpp). The factor
// needs the windows' frames, which the window manager draws later: until it
// is known, one from what is known now. Each window keeps its picture
// (sharing its pixels), so that it is shown again, as it is then, when the
// factor changes.
void show_fitted(std::initializer_list<Picture> pictures);

// What placement asks and tells: the factor the pictures are shown at (0
// before any is shown), the size of the picture kept for a window (empty
// where none is), and a new factor to show every kept picture at.
double shown_scale();
cv::Size kept_picture(const char* title);
void show_at(double scale);
