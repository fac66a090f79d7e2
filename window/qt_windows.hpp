#pragma once
// What Qt says of the library's windows: which platform they are on, one by title, what it holds besides its picture; holding them off the screen until their pictures are in; showing them again whole.

#include <functional>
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

// The library shows each window the moment it makes it, empty, at a size of
// its own, and takes its picture's size only once a picture is shown in it:
// each of its windows is held off the screen from then on (Qt makes it, with
// its X or Wayland window, but does not map it) until show_held puts it on
// the screen at its picture's size, so that its first frame shows its
// picture and no empty window ever shows.
//
// Puts the held windows with these titles on the screen, in this order, at
// the sizes they take from what they hold now; does nothing to one already
// on the screen.
void show_held(const std::vector<const char*>& titles);

// Calls `each` with each held window as it is put on the screen, laid out
// and painted (into Qt's backing store) at its size, and `then` once
// before Qt maps the windows put together (show_held's); one pair of
// hooks, replacing any before.
void on_putting_on_screen(std::function<void(QWidget*)> each, std::function<void()> then);

// Whether the window is held so, not on the screen yet.
bool held_off_screen(const QWidget* w);

// Puts on the screen every window held for more than `ms` since the library
// made it.
void show_held_since(int ms);
