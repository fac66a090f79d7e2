#pragma once
// The small face every window system's placement has (X, Wayland, none),
// behind placement.hpp. A backend reads the window records and returns a
// factor or asks for one in the records (refit_scale); it never shows.

#include <vector>

#include "window_record.hpp"

class Placement {
public:
    virtual ~Placement() = default;
    // The factor at which these windows' pictures fit (placement.hpp).
    virtual double fitting_scale(const std::vector<const WindowRecord*>& windows) = 0;
    // Puts the windows recorded in rows (windows_in_rows) in that order, or
    // leaves them to the compositor, and follows them from then on where the
    // system needs it. A backend keeps no pointer to a record: the record
    // set may grow meanwhile.
    virtual void place() = 0;
    // Showing has shown every picture again at the factor asked.
    virtual void shown_again() {}
    // Whether the windows placed may come on the screen: their factor is
    // final, and they are put in place first where the system lets them be,
    // as far as it can tell before they are mapped. Until then they are
    // held off it.
    virtual bool ready() const { return true; }
    // From now on, once a key is pressed in one of the windows, as the
    // window system tells the backend's own line to it, which may hear it
    // before the toolkit does, the toolkit comes to the key first (see
    // serve_keys_first in placement.hpp), until keys_spent. Where the
    // backend has no line of its own, nothing changes.
    virtual void serve_keys_first() {}
    virtual void keys_spent() {}
};

// Where nothing tells of the screen and the frames: the pictures as they
// are, in one row from the screen's corner, a small gap standing in for the
// frames.
Placement& one_row_placement();

// Where the windows have no screen (Qt's offscreen and minimal platforms):
// nothing fitted, nothing placed.
Placement& no_placement();
