#pragma once
// The emulated camera's frames as a program sees them after the library's
// YUYV to BGR conversion, and the frame number read back from a picture of
// one, tinted or not (frame_pattern.h says what each frame shows).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "frame_pattern.h"

namespace camera {

// BT.601 with studio-swing luma, the conversion a YUYV camera's frames get.
inline cv::Vec3b bt601_bgr(int y, int u, int v) {
    const double luma = 1.164 * (y - 16);
    // Rounded as an int: `long` is 32 bits on some targets, where the library
    // has no saturate_cast from it.
    const auto level = [](double c) { return cv::saturate_cast<uchar>(static_cast<int>(std::lround(c))); };
    return {level(luma + 2.018 * (u - 128)), level(luma - 0.813 * (v - 128) - 0.391 * (u - 128)),
            level(luma + 1.596 * (v - 128))};
}

// Frame n in BGR: black where the luma is dark, white where it is light.
inline cv::Mat picture(uint32_t n) {
    const cv::Vec3b dark = bt601_bgr(CAMERA_DARK, CAMERA_NEUTRAL, CAMERA_NEUTRAL);
    const cv::Vec3b light = bt601_bgr(CAMERA_LIGHT, CAMERA_NEUTRAL, CAMERA_NEUTRAL);
    cv::Mat out(CAMERA_HEIGHT, CAMERA_WIDTH, CV_8UC3);
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) out.at<cv::Vec3b>(y, x) = camera_light(n, x, y) ? light : dark;
    return out;
}

// Frame n of `size` in BGR, the dark squares in colour where `colours`
// (frame_pattern.h).
inline cv::Mat picture(uint32_t n, cv::Size size, bool colours) {
    cv::Mat out(size, CV_8UC3);
    uint8_t yuv[3];
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            camera_yuv(n, x, y, colours, yuv);
            out.at<cv::Vec3b>(y, x) = bt601_bgr(yuv[0], yuv[1], yuv[2]);
        }
    return out;
}

// The number of the frame that `shown` (a 640x480 picture of it, 3 or 4
// channels, blue first, tinted or not) comes from, read from channel 0 at
// the cells' centres; none when the two bands disagree, as in a picture
// mixed from two frames.
// Pictures of other sizes, at least 640x80, are read the same.
inline std::optional<uint32_t> frame_number(const cv::Mat& shown) {
    if (shown.cols < CAMERA_WIDTH || shown.rows < 2 * CAMERA_CELL || shown.depth() != CV_8U) return {};
    const auto bits = [&](int y) {
        const uchar* row = shown.ptr<uchar>(y);
        uint32_t n = 0;
        for (int i = 0; i < CAMERA_BITS; ++i)  // the centres miss the tint's columns 1, 51, ...
            n = (n << 1) | (row[(CAMERA_CELL / 2 + i * CAMERA_CELL) * shown.channels()] > 127 ? 1u : 0u);
        return n;
    };
    const uint32_t n = bits(CAMERA_CELL / 2), inverted = bits(CAMERA_CELL + CAMERA_CELL / 2);
    if ((n ^ inverted) != (1u << CAMERA_BITS) - 1) return {};
    return n;
}

// Where a tinted frame stands in a window's screenshot: the box of the
// pixels that have the tint's green and red, if it has the frame's size
// (640x480 unless said).
inline std::optional<cv::Rect> find_tinted_frame(const cv::Mat& shot,
                                                 cv::Size size = {CAMERA_WIDTH, CAMERA_HEIGHT}) {
    if (shot.empty() || shot.type() != CV_8UC3) return {};
    cv::Mat tint;
    cv::inRange(shot, cv::Scalar(0, 20, 155), cv::Scalar(255, 20, 155), tint);
    const cv::Rect box = cv::boundingRect(tint);
    if (box.size() != size) return {};
    return box;
}

}  // namespace camera
