// outliner's slider moves on a 12-megapixel grainy picture, fitted to the
// screen as outliner shows it: the median callback and move-to-screen times
// (see move_timing.hpp), and beside them the library's own work for a move
// (gray, threshold, contours and drawing at full size), the gray conversion
// alone and the shrink alone. Needs a display: bench/outliner_move.sh.
//   outliner-move-bench MOVES

#define main outliner_main
#include "outliner.cpp"
#undef main

#include <cstdio>
#include <cstdlib>

#include "move_timing.hpp"

int main(int argc, char** argv) try {
    const int moves = argc > 1 ? std::atoi(argv[1]) : 20;
    g_image = twelve_megapixels(BENCH_SAMPLE, 2);
    // As outliner's main does it, the picture read.
    cv::namedWindow("Contours", window_flags);
    cv::createTrackbar("Threshold", "Contours", nullptr, 255, on_slider);
    cv::setTrackbarPos("Threshold", "Contours", g_thresh);
    g_scale = fit_scale({"Contours"}, {g_image.size()});
    on_trackbar(0);
    place_in_rows({"Contours"});
    MoveTimes times = time_moves("Contours", "Threshold", 100, 128, moves);

    std::vector<double> work, gray, shrink;
    cv::Mat drawing, shown;
    std::vector<std::vector<cv::Point>> found;
    for (int i = 0; i < moves; ++i) {
        const double start = now_ms();
        cv::cvtColor(g_image, drawing, cv::COLOR_BGR2GRAY);
        const double converted = now_ms();
        cv::threshold(drawing, drawing, i % 2 ? 128 : 100, 255, cv::THRESH_BINARY);
        found.clear();
        cv::findContours(drawing, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        drawing.setTo(0);
        cv::drawContours(drawing, found, -1, cv::Scalar::all(255), 1, cv::LINE_8);
        const double drawn = now_ms();
        shrink_outlines(drawing, g_shown.size(), shown);
        shrink.push_back(now_ms() - drawn);
        work.push_back(drawn - start);
        gray.push_back(converted - start);
        cv::waitKey(30);  // as between the timed moves
    }
    report("outliner", {{"callback", times.callback}, {"screen", times.screen}, {"work", work}, {"gray", gray},
                        {"shrink", shrink}});
    std::printf("scale %.3f shown %dx%d\n", g_scale, g_shown.cols, g_shown.rows);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "outliner-move-bench: %s\n", error.what());
    return 1;
}
