// Where the windows go and at what factor their pictures are shown.
#include "layout.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

// A factor of 1 or more never enlarges. Below that each side is rounded on its own but kept to at
// least 1 pixel: 300 at 0.001 rounds to 0 and becomes 1.
cv::Size scaled_size(cv::Size size, double scale) {
    if (scale >= 1.0) return size;
    return {std::max(1, cvRound(size.width * scale)), std::max(1, cvRound(size.height * scale))};
}

int to_device(int logical, double ratio) {
    // As Qt rounds: halves away from zero.
    return static_cast<int>(std::lround(logical * ratio));
}

cv::Size device_size(cv::Size logical, double ratio) {
    return {to_device(logical.width, ratio), to_device(logical.height, ratio)};
}

// The smallest logical coordinate whose device pixel is not before `device`. The division is only
// a first guess, which the loops correct against to_device's rounding: at ratio 1.5, device 100
// starts from 66, which lands on 99, so the answer is 67, on 101. The ratio must be positive.
int logical_at_or_after(int device, double ratio) {
    int logical = static_cast<int>(std::floor(device / ratio));
    while (to_device(logical, ratio) < device) ++logical;
    while (to_device(logical - 1, ratio) >= device) --logical;
    return logical;
}

cv::Rect usable_area(const std::vector<Monitor>& monitors, const cv::Rect& screen,
                     const std::optional<cv::Rect>& work_area) {
    cv::Rect monitor = screen;
    if (!monitors.empty()) {
        const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
        monitor = (primary != monitors.end() ? *primary : monitors.front()).rect & screen;
        // A monitor wholly off the screen leaves no overlap, so the whole screen stands in.
        if (monitor.empty()) monitor = screen;
    }
    if (!work_area) return monitor;
    const cv::Rect both = *work_area & monitor;
    return both.empty() ? monitor : both;
}

std::vector<cv::Point> rows(const std::vector<cv::Size>& frames, const cv::Rect& area, double ratio, bool* fits) {
    const auto reachable = [ratio](int device) { return to_device(logical_at_or_after(device, ratio), ratio); };
    std::vector<cv::Point> places;
    cv::Point at(reachable(area.x), reachable(area.y));
    int row_bottom = area.y;
    bool inside = true;
    for (const cv::Size& frame : frames) {
        // Reaching the right edge exactly still fits: in an area 1000 wide from 0 at ratio 1,
        // frames 600 and 400 wide share a row and a third wraps. A frame wider than the area is
        // placed all the same.
        if (at.x > area.x && at.x + frame.width > area.br().x) at = {reachable(area.x), reachable(row_bottom)};
        places.push_back(at);
        const cv::Rect placed(at, frame);
        inside = inside && (placed & area) == placed;
        row_bottom = std::max(row_bottom, placed.br().y);
        at.x = reachable(placed.br().x);
    }
    if (fits) *fits = inside;
    return places;
}

// Picture and inside are summed before the one rounding: 101 + 11 at ratio 1.5 gives 168, where
// rounding each would give 169. The frame is already in device pixels.
cv::Size frame_size(const WindowShape& window, double scale, double ratio) {
    return device_size(scaled_size(window.picture, scale) + window.inside, ratio) + window.frame;
}

Layout lay_out(const std::vector<WindowShape>& windows, const cv::Rect& area, double ratio) {
    const auto placed = [&](double scale, bool* fits) {
        std::vector<cv::Size> frames;
        for (const WindowShape& window : windows) frames.push_back(frame_size(window, scale, ratio));
        return Layout{scale, rows(frames, area, ratio, fits)};
    };
    bool fits = false;
    Layout layout = placed(1.0, &fits);
    if (fits) return layout;
    // Only the pictures' shown sizes matter, and they change only where one
    // of their sides takes another whole number of pixels: those factors
    // are the candidates, tried from the largest down.
    std::vector<double> candidates;
    // At k / side that side is shown k pixels long, as 3 / 4 shows 4 as 3; k stops short of side
    // because scale 1 has been tried.
    for (const WindowShape& window : windows)
        for (const int side : {window.picture.width, window.picture.height})
            for (int k = 1; k < side; ++k) candidates.push_back(static_cast<double>(k) / side);
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    for (const double scale : candidates) {
        layout = placed(scale, &fits);
        if (fits) return layout;
    }
    // When nothing fits, the smallest factor is used and frames may pass the area's edges.
    return candidates.empty() ? layout : placed(candidates.back(), &fits);
}
