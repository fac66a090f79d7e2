#pragma once
// What differs with the toolkit that draws the library's windows, chosen
// once, in window/CMakeLists.txt: toolkit_qt.cpp where the windows are Qt's,
// toolkit_none.cpp elsewhere.

#include <vector>

class Placement;

// The placement for the window system the windows are drawn on, chosen the
// first time it is asked (the windows exist by then).
Placement& platform_placement();

// Whether the toolkit has an event queue the key wait can sleep in.
bool has_event_queue();

// Sleeps in that queue until events come and are served, or `timeout_ms`
// has passed (0: no limit).
void sleep_in_event_queue(int timeout_ms);

// Tells the toolkit that each picture shown in the window `title` covers
// all of its view, so that it no longer fills the view's background before
// the picture is drawn over it (under a camera's frames, a fifth of
// livetint's processor time). To be called once the window shows its
// first picture: before, nothing covers the view.
void pictures_cover_window(const char* title);

// Puts the windows with these titles on the screen, in this order, now that
// they show their pictures at their sizes: the library's windows are held
// off the screen from the moment it makes them (it shows them at once,
// empty) until then. Does nothing to a window already on the screen.
void show_on_screen(const std::vector<const char*>& titles);

// Puts on the screen, empty, every window held off it for longer than
// `ms` since the library made it: a window whose picture does not come
// (a camera that sends nothing) is still one the user sees and can close.
void show_held_longer_than(int ms);
