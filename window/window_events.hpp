#pragma once
// What the user does to the library's windows that its key wait does not
// see: a key held with Ctrl, which the library takes for its own shortcuts
// and drops, and the close of a window, which the library would let Qt hide
// and delete while a frame of it may still be painted (on Wayland the
// program then died painting it). Both are recorded as they happen, for
// wait_key to take: the key here, the close in the window's record
// (window_record.hpp).

// How many keys have been pressed in the program's windows so far: the
// library can have a key for its key wait only when this has grown.
unsigned long keys_pressed();

// The code of the latest key pressed with Ctrl held, as the library codes
// keys (the key's keysym), or -1; taking it forgets it.
int take_key_with_ctrl();
