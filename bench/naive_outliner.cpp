// A naive outliner, the measuring stick for outliner's slider moves: every
// move converts the picture to gray, thresholds it, finds and draws its
// contours at full size and shows the drawing as it is, in a window of its
// full size. Its moves are timed as move_timing.hpp says, with how long its
// cv::imshow took ("show") and, after each, the library's own work for it.
// Needs a display: bench/outliner_move.sh.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "move_timing.hpp"

namespace {

cv::Mat picture, work;
std::vector<std::vector<cv::Point>> found;
double showing = 0;  // how long the latest move's cv::imshow took

void redraw(int level, void*) {
    cv::cvtColor(picture, work, cv::COLOR_BGR2GRAY);
    cv::threshold(work, work, level, 255, cv::THRESH_BINARY);
    found.clear();
    cv::findContours(work, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    work.setTo(0);
    cv::drawContours(work, found, -1, cv::Scalar::all(255), 1, cv::LINE_8);
    const double start = now_ms();
    cv::imshow("Contours", work);
    showing = now_ms() - start;
}

}  // namespace

int main() try {
    picture = twelve_megapixels(BENCH_SAMPLE, 2);
    cv::namedWindow("Contours", cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);  // the picture and the slider
    cv::createTrackbar("Threshold", "Contours", nullptr, 255, redraw);
    cv::setTrackbarPos("Threshold", "Contours", 100);
    redraw(100, nullptr);
    cv::Mat drawing;
    time_moves("peer", "Contours", "Threshold", 100, 128, [&](int level) {
        const std::string shown = " show " + std::to_string(showing);  // before the work below
        return shown + library_work(picture, level, drawing);
    });
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "naive-outliner: %s\n", error.what());
    return 1;
}
