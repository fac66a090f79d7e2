// outliner's slider moves on a 12-megapixel grainy picture, fitted to the
// screen as outliner shows it, timed as move_timing.hpp says; after each, the
// library's own work for a move at the same level, timed alone ("work": gray,
// threshold, contours and drawing at full size), the gray conversion alone
// ("gray") and the shrink alone ("shrink"). Needs a display:
// bench/outliner_move.sh.

#define main outliner_main
#include "outliner.cpp"
#undef main

#include <cstdio>
#include <string>

#include "move_timing.hpp"

namespace {

cv::Mat drawing, shown;
std::vector<std::vector<cv::Point>> found;

std::string library_work(int level) {
    const double start = now_ms();
    cv::cvtColor(g_image, drawing, cv::COLOR_BGR2GRAY);
    const double converted = now_ms();
    cv::threshold(drawing, drawing, level, 255, cv::THRESH_BINARY);
    found.clear();
    cv::findContours(drawing, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    drawing.setTo(0);
    cv::drawContours(drawing, found, -1, cv::Scalar::all(255), 1, cv::LINE_8);
    const double drawn = now_ms();
    shrink_outlines(drawing, g_shown.size(), shown);
    const double shrunk = now_ms();
    return " work " + std::to_string(drawn - start) + " gray " + std::to_string(converted - start) + " shrink " +
           std::to_string(shrunk - drawn);
}

}  // namespace

int main() try {
    g_image = twelve_megapixels(BENCH_SAMPLE, 2);
    // As outliner's main does it, the picture read.
    cv::namedWindow("Contours", window_flags);
    cv::createTrackbar("Threshold", "Contours", nullptr, 255, on_slider);
    cv::setTrackbarPos("Threshold", "Contours", g_thresh);
    g_scale = fit_scale({"Contours"}, {g_image.size()});
    on_trackbar(0);
    place_in_rows({"Contours"});
    std::fprintf(stderr, "outliner at factor %.3f: %dx%d\n", g_scale, g_shown.cols, g_shown.rows);
    time_moves("outliner", "Contours", "Threshold", 100, 128, library_work);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "outliner-move-bench: %s\n", error.what());
    return 1;
}
