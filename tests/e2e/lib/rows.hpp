#pragma once
// Whether windows stand in rows, as the programs place them: from the work
// area's top-left corner, frame against frame, each row below the last.

#include <vector>

#include <opencv2/core.hpp>

#include "windows.hpp"

namespace e2e {

// Why the frames do not stand in rows, in this order, from the area's
// top-left corner, wholly in it, none over another, frame against frame to
// the pixel, or "".
// `kept_apart`: a space, each way, a manager may leave between neighbours
// instead of none.
std::string why_not_in_rows(const std::vector<Placement>& all, const cv::Rect& area, cv::Size kept_apart = {});
// Whether frames of these sizes fit the area in rows.
bool fit_in_rows(const std::vector<cv::Size>& frames, const cv::Rect& area);

}  // namespace e2e
