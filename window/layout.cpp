// Where the windows go and at what factor their pictures are shown.
#include "layout.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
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

std::vector<cv::Point> rows(const std::vector<cv::Size>& frames, const cv::Rect& area, bool* fits,
                            const std::vector<cv::Rect>& occupied) {
    std::vector<cv::Point> places;
    std::vector<cv::Rect> taken;  // the occupied frames within reach, then ours as they are placed
    for (const cv::Rect& r : occupied)
        if (!r.empty()) taken.push_back(r);
    cv::Point at = area.tl();
    int lowest = area.y;  // the lowest edge of our frames so far
    bool inside = true;
    bool placed_in_row = false;
    int blocked_until = INT_MAX;  // where the occupied frames that stood in this row's way end, the highest of them
    for (const cv::Size& frame : frames) {
        for (;;) {
            if (at.x > area.x && at.x + frame.width > area.br().x) {
                // A new row: under our lowest frame, or, where none of ours
                // went in this one, under the first occupied frame that ends.
                at = {area.x, placed_in_row || blocked_until == INT_MAX ? std::max(lowest, at.y) : blocked_until};
                placed_in_row = false;
                blocked_until = INT_MAX;
            }
            const cv::Rect wanted(at, frame);
            int past = at.x;
            for (const cv::Rect& r : taken)
                if (!(r & wanted).empty()) {
                    past = std::max(past, r.br().x);
                    blocked_until = std::min(blocked_until, r.br().y);
                }
            if (past == at.x) break;
            at.x = past;
        }
        places.push_back(at);
        const cv::Rect placed(at, frame);
        taken.push_back(placed);
        placed_in_row = true;
        inside = inside && (placed & area) == placed;
        lowest = std::max(lowest, placed.br().y);
        at.x = placed.br().x;
    }
    if (fits) *fits = inside;
    return places;
}

namespace {

// How far the rows are shifted where they find no room among the occupied
// frames: the least number of title bars (the frames' top and bottom
// edges, or 24 pixels where the windows have no frame) that leaves no
// corner on an occupied frame's corner, so that every title shows; at
// most half the area's shorter side.
cv::Point shift_off(const std::vector<WindowShape>& windows, const std::vector<cv::Point>& places,
                    const std::vector<cv::Rect>& occupied, const cv::Rect& area, double ratio) {
    int step = 0;
    for (const WindowShape& w : windows) step = std::max(step, w.frame.height);
    if (step == 0) step = to_device(24, ratio);
    const auto near_a_corner = [&](int shift) {
        for (const cv::Point& p : places)
            for (const cv::Rect& r : occupied)
                if (std::abs(p.x + shift - r.x) < step && std::abs(p.y + shift - r.y) < step) return true;
        return false;
    };
    int k = 1;
    while ((k + 1) * step <= std::min(area.width, area.height) / 2 && near_a_corner(k * step)) ++k;
    return {k * step, k * step};
}

// The area less a shift at its top and left.
cv::Rect shifted_area(const cv::Rect& area, cv::Point shift) {
    return {area.x + shift.x, area.y + shift.y, std::max(0, area.width - shift.x), std::max(0, area.height - shift.y)};
}

}  // namespace

std::vector<cv::Point> places_in(const Layout& layout, const std::vector<cv::Size>& frames, const cv::Rect& area,
                                 const std::vector<cv::Rect>& occupied) {
    if (layout.shift == cv::Point()) return rows(frames, area, nullptr, occupied);
    return rows(frames, shifted_area(area, layout.shift));
}

cv::Size frame_size(const WindowShape& window, double scale, double ratio) {
    // At a ratio that is not whole the toolkit may round a size the other
    // way: a pixel to spare.
    const int spare = ratio == std::floor(ratio) ? 0 : 1;
    return device_size(scaled_size(window.picture, scale) + window.inside, ratio) + window.frame +
           cv::Size(spare, spare);
}

Layout lay_out(const std::vector<WindowShape>& windows, const cv::Rect& area, double ratio,
               const std::vector<cv::Rect>& occupied) {
    // The occupied frames that reach into the area; the others stand in no one's way.
    std::vector<cv::Rect> in_way;
    for (const cv::Rect& r : occupied)
        if (!(r & area).empty()) in_way.push_back(r);
    const auto placed = [&](double scale, const std::vector<cv::Rect>& around, bool* fits) {
        std::vector<cv::Size> frames;
        for (const WindowShape& window : windows) frames.push_back(frame_size(window, scale, ratio));
        return Layout{scale, rows(frames, area, fits, around), {}};
    };
    // Only the pictures' shown sizes matter, and they change only where one
    // of their sides takes another whole number of pixels: those factors
    // are the candidates, tried from the largest down.
    std::vector<double> candidates{1.0};
    for (const WindowShape& window : windows)
        for (const int side : {window.picture.width, window.picture.height})
            for (int k = 1; k < side; ++k) candidates.push_back(static_cast<double>(k) / side);
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // The first candidate from `from` down to `floor` at which they fit.
    const auto first_fit = [&](size_t from, double floor, const std::vector<cv::Rect>& around, size_t* at) {
        for (size_t i = from; i < candidates.size() && candidates[i] >= floor; ++i) {
            bool fits = false;
            Layout layout = placed(candidates[i], around, &fits);
            if (fits) {
                *at = i;
                return std::optional<Layout>(layout);
            }
        }
        return std::optional<Layout>();
    };
    size_t alone_at = 0;
    const std::optional<Layout> alone = first_fit(0, 0.0, {}, &alone_at);
    if (!alone) {
        bool fits = false;
        return placed(candidates.back(), {}, &fits);
    }
    if (in_way.empty()) return *alone;
    size_t around_at = 0;
    if (const auto around = first_fit(alone_at, alone->scale / 3, in_way, &around_at)) return *around;
    // No room beside them: the rows as alone, moved off the occupied
    // frames' corners, at the largest factor that fits what is left.
    const cv::Point shift = shift_off(windows, alone->places, in_way, area, ratio);
    Layout shifted = lay_out(windows, shifted_area(area, shift), ratio);
    shifted.shift = shift;
    return shifted;
}
