// Whether frames stand in rows, and whether frames of given sizes could.

#include "rows.hpp"

#include <algorithm>
#include <sstream>
#include <string>

namespace e2e {

// Judges whether window frames fill an area in rows, left to right and then downwards.
// why_not_in_rows() takes frames already placed, holds each against the one before it and gathers
// the complaints in one string, which stays empty when there are none. fit_in_rows() takes sizes
// alone and lays them out itself, starting a new row only when a frame would pass the right edge.
std::string why_not_in_rows(const std::vector<Placement>& all, const cv::Rect& area, cv::Size kept_apart) {
    std::ostringstream why;
    int row_top = area.y, row_bottom = area.y;
    for (size_t i = 0; i < all.size(); ++i) {
        const cv::Rect f = all[i].frame;
        if (f.empty()) return "window " + std::to_string(i) + " has no frame yet";
        if ((f & area) != f) why << "frame " << i << " " << f << " passes the work area " << area << "; ";
        for (size_t j = 0; j < i; ++j)
            if (!(f & all[j].frame).empty()) why << "frame " << i << " " << f << " covers frame " << j << "; ";
        if (i == 0) {
            if (f.tl() != area.tl()) why << "frame 0 at " << f.tl() << ", not " << area.tl() << "; ";
        } else {
            const cv::Rect before = all[i - 1].frame;
            const auto against = [](int at, int edge, int apart) { return at == edge || (apart > 0 && at == edge + apart); };
            const bool same_row = f.y == row_top && against(f.x, before.br().x, kept_apart.width);
            // A new row counts only where the frame had no room left: in an area from 0 to 1000,
            // after a frame ending at 700, a width of 300 must stay in the row and 301 may wrap.
            const bool next_row = f.x == area.x && against(f.y, row_bottom, kept_apart.height) &&
                                  before.br().x + f.width > area.br().x;
            if (!same_row && !next_row) why << "frame " << i << " " << f << " after " << before << "; ";
            if (next_row) row_top = f.y;
        }
        // The lowest edge so far, not the last frame's, so the next row clears the tallest frame.
        row_bottom = std::max(row_bottom, f.br().y);
    }
    return why.str();
}

// Whether frames of these sizes fit the area in rows.
bool fit_in_rows(const std::vector<cv::Size>& frames, const cv::Rect& area) {
    int x = area.x, y = area.y, bottom = area.y;
    for (const cv::Size& f : frames) {
        // A frame already at the left edge is not wrapped; if it is too wide, the check below
        // refuses it.
        if (x > area.x && x + f.width > area.br().x) {
            x = area.x;
            y = bottom;
        }
        if (x + f.width > area.br().x || y + f.height > area.br().y) return false;
        bottom = std::max(bottom, y + f.height);
        x += f.width;
    }
    return true;
}

}  // namespace e2e
