#pragma once
// What differs with the toolkit that draws the library's windows, chosen
// once, in window/CMakeLists.txt: toolkit_qt.cpp where the windows are Qt's,
// toolkit_none.cpp elsewhere.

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
