// What the window layer asks of the toolkit where another than Qt draws the
// library's windows: nothing to ask it. Which display it draws on is its own
// business, nothing tells of the screen and the frames, and the library's
// own key wait serves the windows.
#include "display.hpp"
#include "placement_backend.hpp"
#include "toolkit.hpp"
#include "window_events.hpp"

bool set_up_display(const char*) { return true; }

Placement& platform_placement() { return one_row_placement(); }

bool has_event_queue() { return false; }
void sleep_in_event_queue(int) {}
void pictures_cover_window(const char*) {}

unsigned long keys_pressed() { return 0; }

void load_fonts_ahead() {}
FontsAhead load_fonts_ahead() { return {}; }  // the toolkit loads them in its own time
FontsAhead::~FontsAhead() = default;
void show_on_screen(const std::vector<const char*>&) {}  // the toolkit shows its windows in its own time
void show_held_longer_than(int) {}

int take_key_with_ctrl() { return -1; }
