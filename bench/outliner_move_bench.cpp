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

#include "layout.hpp"
#include "move_timing.hpp"
#include "outline_shrink.hpp"

namespace {

cv::Mat drawing, shown;

// The library's own work for a move, then the shrink alone, on its drawing.
std::string work_and_shrink(int level) {
    const std::string work = library_work(g_image, level, drawing);
    const double start = now_ms();
    shrink_outlines(drawing, scaled_size(drawing.size(), shown_scale()), shown);
    return work + " shrink " + std::to_string(now_ms() - start);
}

}  // namespace

int main() try {
    g_image = twelve_megapixels(BENCH_SAMPLE, 2);
    // As outliner's main does it, the picture read.
    cv::namedWindow("Contours", window_flags);
    cv::createTrackbar("Threshold", "Contours", nullptr, 255, on_slider);
    cv::setTrackbarPos("Threshold", "Contours", g_thresh);
    on_trackbar(0);
    place_in_rows({"Contours"});
    const cv::Size fitted = scaled_size(g_image.size(), shown_scale());
    std::fprintf(stderr, "outliner at factor %.3f: %dx%d\n", shown_scale(), fitted.width, fitted.height);
    time_moves("outliner", "Contours", "Threshold", 100, 128, work_and_shrink);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "outliner-move-bench: %s\n", error.what());
    return 1;
}
