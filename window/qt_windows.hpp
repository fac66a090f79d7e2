#pragma once
// What Qt says of the library's windows: which platform they are on, one by title, what it holds besides its picture; Wayland's fit and re-show.

#include <initializer_list>
#include <vector>

#include <opencv2/core.hpp>

#include "placement.hpp"

class QWidget;

bool on_x();
bool on_wayland();

// The visible top-level window with this title, or null.
QWidget* find_window(const char* title);

// What the window holds besides its picture, in logical pixels: the rows
// of its sliders.
cv::Size inside_less_picture(const QWidget* w);

// Natively on Wayland, where the compositor places the windows: the factor
// at which each fits its screen's available area with the decorations Qt
// draws round it, and room for a panel where the compositor says nothing
// of its own.
double wayland_scale(const std::vector<Fitted>& windows);

// Natively on Wayland: fits the windows again, and shows them whole, once
// Qt knows its decorations round them (they come with the compositor's
// first answer, after the windows show).
void fit_on_wayland(std::initializer_list<const char*> titles);

// Where the compositor places a window by its first frame, as Wayland's do,
// shows the windows again now that they have their pictures' sizes: the
// library shows that frame before the picture is in, and a window placed by
// it may end up hanging past the screen's edge.
void show_whole(std::initializer_list<const char*> titles);
