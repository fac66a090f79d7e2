#pragma once
// Qt's messages and the display's end: Qt's noise kept off stderr, and a
// display that has gone told in one line of ours instead of Qt's abort,
// Xlib's exit, SIGPIPE or a fault. Each is called before Qt starts.

struct DisplayTarget;

// From now on Qt's messages go through our handler: the lines that tell the
// user nothing they can act on are dropped, and one that says (or follows
// from) the display of `target` having gone ends the program with
// "`program`: the display closed" and status 1. The target is copied.
void filter_qt_messages(const char* program, const DisplayTarget& target);

// From now on Xlib finding its connection broken, a write to a display that
// has gone (SIGPIPE, now ignored) and a fault while the display no longer
// answers end the program with the same line. The target is copied.
void end_in_one_line_when_display_closes(const char* program, const DisplayTarget& target);

// Turns Qt's GLX integration off, unless the user chose one: the windows
// draw no OpenGL. KDE's theme's complaints about it are dropped then.
void draw_without_glx();
