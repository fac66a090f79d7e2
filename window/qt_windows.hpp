#pragma once
// What Qt says of the library's windows: which platform they are on, one by title, what it holds besides its picture; showing them again whole.

#include <vector>

#include <opencv2/core.hpp>

class QWidget;

// Whether Qt draws through X (its xcb platform), or natively on a Wayland
// compositor.
bool on_x();
bool on_wayland();

// The visible top-level window with this title, or null.
QWidget* find_window(const char* title);

// What the window holds besides its picture, in logical pixels: the rows
// of its sliders.
cv::Size inside_less_picture(const QWidget* w);

// Where the compositor places a window by its first frame, as Wayland's do,
// shows the windows again now that they have their pictures' sizes: the
// library shows that frame before the picture is in, and a window placed by
// it may end up hanging past the screen's edge.
void show_whole(const std::vector<const char*>& titles);
