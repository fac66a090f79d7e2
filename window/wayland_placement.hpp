#pragma once
// The Wayland placement: the compositor places the windows; each picture is
// fitted to its screen's available area and its window shown whole.

#include "placement_backend.hpp"

// The Wayland placement, made the first time it is asked; it lives as long
// as Qt's application.
Placement& wayland_placement();
