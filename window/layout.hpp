#pragma once
// Where the windows go and at what factor their pictures are shown: sizes in, places out, in device pixels.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

// One monitor of the screen, in device pixels.
struct Monitor {
    cv::Rect rect;
    bool primary = false;
};

// One window to lay out. Its picture is shown at the common factor; what
// the window holds besides the picture (slider rows) is in the toolkit's
// logical pixels and scales with the device-pixel ratio; the frame the
// window manager puts round it (left and right, top and bottom, together)
// is in device pixels.
struct WindowShape {
    cv::Size picture;
    cv::Size inside;
    cv::Size frame;
};

// The factor, at most 1, common to every picture, and where each frame's
// top-left corner goes, in device pixels. `shift` is zero where the frames
// stand in rows clear of the occupied ones (see lay_out); else how far the
// rows they would take alone are moved, down and right, so that the frames
// under them still show their corners.
struct Layout {
    double scale = 1.0;
    std::vector<cv::Point> places;
    cv::Point shift;
};

// The size of a picture of `size` shown at `scale`.
cv::Size scaled_size(cv::Size size, double scale);

// A length, size or coordinate of the toolkit's in device pixels, rounded
// as the toolkit rounds it.
int to_device(int logical, double ratio);
cv::Size device_size(cv::Size logical, double ratio);

// The part of the screen windows go in: the primary monitor (where none
// is, the first that holds no other), within the work area the window manager leaves where that
// overlaps it; the whole screen where no monitor is known.
cv::Rect usable_area(const std::vector<Monitor>& monitors, const cv::Rect& screen,
                     const std::optional<cv::Rect>& work_area);

// Where frames of these sizes go, in this order: left to right from the
// top-left corner of `area`, frame against frame; one that would pass the
// right edge starts a new row under the lowest frame of the row above.
// A frame that would overlap one of `occupied` (another program's frames)
// goes on right past it, in the same row where it still fits; a row in
// which none of ours fits starts the next one under the first occupied
// frame that ends there. `fits` tells whether every frame lies wholly in
// the area.
std::vector<cv::Point> rows(const std::vector<cv::Size>& frames, const cv::Rect& area, bool* fits = nullptr,
                            const std::vector<cv::Rect>& occupied = {});

// Where frames of these sizes go in a layout found with these occupied
// frames: in rows around them, or, where the layout is shifted, in rows as
// if alone, moved by the shift and kept in the area.
std::vector<cv::Point> places_in(const Layout& layout, const std::vector<cv::Size>& frames, const cv::Rect& area,
                                 const std::vector<cv::Rect>& occupied);

// The frame of a window whose picture is shown at `scale`, in device
// pixels; at a ratio that is not whole, with a pixel to spare each way.
cv::Size frame_size(const WindowShape& window, double scale, double ratio);

// The largest factor, at most 1, at which the windows fit `area` in rows,
// and their places there. Where nothing fits, the smallest factor a
// picture can take.
//
// With `occupied` frames (those of the program's instance started before,
// which stay where they are): the largest factor, no larger than alone and
// no smaller than a third of that, at which the windows fit the area in rows
// around them, covering none; where none does, the factor alone and rows
// shifted from the occupied frames' corners by a title bar's height
// (Layout::shift), as a window manager cascades windows.
Layout lay_out(const std::vector<WindowShape>& windows, const cv::Rect& area, double ratio,
               const std::vector<cv::Rect>& occupied = {});
