#pragma once
// What a window shows: its screenshot (ImageMagick's import), compared pixel
// for pixel with the picture the fixture's construction implies; a failed
// comparison keeps both in the build tree (e2e-SUITE.TEST-shown.png, ...).

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "display.hpp"
#include "processes.hpp"

namespace e2e {

cv::Mat screenshot(const Display& display, const std::string& window);

// The height of the row that a slider and its label take under the picture,
// as the library's Qt windows draw it: 25 pixels with OpenCV 4.6 (Debian 12),
// 23 with 4.10 (Debian 13).
constexpr int slider_row = CV_VERSION_MAJOR * 100 + CV_VERSION_MINOR >= 410 ? 23 : 25;

// Whether the window shows exactly `expected` (8-bit, 1 or 3 channels) and
// nothing else: the picture at its top-left corner, the window its size, with
// `below` more rows under it (a slider's). Polls until it does or the timeout
// passes, then tells how it differs.
::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const cv::Mat& expected, Clock::duration timeout = 10s, int below = 0);
// The same for a picture that changes (a camera's): `expected_for` tells from
// each screenshot the picture it must show, or gives an empty one when it
// cannot tell.
::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const std::function<cv::Mat(const cv::Mat& shot)>& expected_for,
                                 Clock::duration timeout = 10s, int below = 0);

// Where `picture` stands, pixel for pixel, in `shot`, once and only once.
std::optional<cv::Point> find_picture(const cv::Mat& shot, const cv::Mat& picture);

// Keeps a screenshot that failed a check, and what it should have shown where
// that is known, in the working folder (the build tree, under ctest), named
// after the running test: e2e-SUITE.TEST[-PART]-shown.png and -expected.png.
void keep_for_inspection(const cv::Mat& shot, const cv::Mat& expected = {}, const std::string& part = "");

}  // namespace e2e
