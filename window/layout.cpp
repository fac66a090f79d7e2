// Where the windows go and at what factor their pictures are shown.
#include "layout.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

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

cv::Rect usable_area(const std::vector<Monitor>& monitors, const cv::Rect& screen,
                     const std::optional<cv::Rect>& work_area) {
    cv::Rect monitor = screen;
    if (!monitors.empty()) {
        // Without a primary, the first that holds no other: a monitor made
        // to split the screen is listed beside the one of the whole output.
        const auto holds_another = [&](const Monitor& m) {
            return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& other) {
                return &other != &m && other.rect != m.rect && (other.rect & m.rect) == other.rect;
            });
        };
        auto chosen = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
        if (chosen == monitors.end())
            chosen = std::find_if(monitors.begin(), monitors.end(), [&](const Monitor& m) { return !holds_another(m); });
        monitor = (chosen != monitors.end() ? *chosen : monitors.front()).rect & screen;
        if (monitor.empty()) monitor = screen;
    }
    if (!work_area) return monitor;
    const cv::Rect both = *work_area & monitor;
    return both.empty() ? monitor : both;
}

std::vector<cv::Point> rows(const std::vector<cv::Size>& frames, const cv::Rect& area, bool* fits) {
    std::vector<cv::Point> places;
    cv::Point at = area.tl();
    int row_bottom = area.y;
    bool inside = true;
    for (const cv::Size& frame : frames) {
        if (at.x > area.x && at.x + frame.width > area.br().x) at = {area.x, row_bottom};
        places.push_back(at);
        const cv::Rect placed(at, frame);
        inside = inside && (placed & area) == placed;
        row_bottom = std::max(row_bottom, placed.br().y);
        at.x = placed.br().x;
    }
    if (fits) *fits = inside;
    return places;
}

cv::Size frame_size(const WindowShape& window, double scale, double ratio) {
    // At a ratio that is not whole the toolkit may round a size the other
    // way: a pixel to spare.
    const int spare = ratio == std::floor(ratio) ? 0 : 1;
    return device_size(scaled_size(window.picture, scale) + window.inside, ratio) + window.frame +
           cv::Size(spare, spare);
}

Layout lay_out(const std::vector<WindowShape>& windows, const cv::Rect& area, double ratio) {
    const auto placed = [&](double scale, bool* fits) {
        std::vector<cv::Size> frames;
        for (const WindowShape& window : windows) frames.push_back(frame_size(window, scale, ratio));
        return Layout{scale, rows(frames, area, fits)};
    };
    bool fits = false;
    Layout layout = placed(1.0, &fits);
    if (fits) return layout;
    // Only the pictures' shown sizes matter, and they change only where one
    // of their sides takes another whole number of pixels: those factors
    // are the candidates, tried from the largest down.
    std::vector<double> candidates;
    for (const WindowShape& window : windows)
        for (const int side : {window.picture.width, window.picture.height})
            for (int k = 1; k < side; ++k) candidates.push_back(static_cast<double>(k) / side);
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    for (const double scale : candidates) {
        layout = placed(scale, &fits);
        if (fits) return layout;
    }
    return candidates.empty() ? layout : placed(candidates.back(), &fits);
}
