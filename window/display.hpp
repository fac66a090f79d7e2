#pragma once
// Setting up the display the windows are drawn on, before the library's
// window layer starts.

// Chooses the window system the program's windows are drawn on and checks
// that its display can be reached. Where an X server lets us in (GNOME's
// XWayland included) the windows are X windows, so that the desktop frames
// them and they can be placed; where only a Wayland compositor answers,
// they are its own. A platform the user set in QT_QPA_PLATFORM is kept.
// The choice is worked out once (display_target.hpp) and set in
// QT_QPA_PLATFORM for Qt; Qt's messages, a broken connection and a fault on
// a display that has gone end the program in one line from then on
// (qt_messages.hpp). Without a display the window layer aborts the process,
// so this looks first: false, after one line on stderr naming `program`,
// where there is none.
bool set_up_display(const char* program);

// The fonts loading beside the program's own work (load_fonts_ahead): the
// load, if it still runs, is waited for as this goes, so that it never
// outlives the toolkit it fills.
class FontsAhead {
public:
    FontsAhead() = default;
    ~FontsAhead();
    FontsAhead(const FontsAhead&) = delete;
    FontsAhead& operator=(const FontsAhead&) = delete;
};

// Starts loading, beside the program's own work and the toolkit's start,
// the fonts its windows draw text with (a slider's name and level), which
// the toolkit would otherwise load at the first paint, once everything else
// is done: tens of ms of the start. Loaded by the time the windows come on
// the screen. To be called once, before the first window is made, and held
// until the program ends.
[[nodiscard]] FontsAhead load_fonts_ahead();
