#pragma once
// The X window system's placement: the windows in rows, moved through our
// own connection to the X server, at the factor their frames leave room for.

#include "placement_backend.hpp"

// The X placement, made the first time it is asked, with its connection to
// the X server that DISPLAY names; it lives as long as Qt's application.
Placement& x_placement();
