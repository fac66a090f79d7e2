// outliner: the fixed picture's contours at a threshold set with a slider.

#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "display.hpp"
#include "failure.hpp"
#include "key_wait.hpp"
#include "picture.hpp"
#include "placement.hpp"
#include "showing.hpp"

// The window's and the slider's titles, each written once.
static const char* const window = "Contours";
static const char* const slider = "Threshold";

cv::Mat g_image;   // the picture as loaded, 8-bit BGR
cv::Mat g_gray;    // work image: gray, then thresholded, then the drawing shown
int g_thresh = 100;
std::vector<std::vector<cv::Point>> g_storage;  // contours of the latest run

void on_trackbar(int) {
    if (g_gray.empty())
        g_gray.create(g_image.size(), CV_8UC1);  // first run; later runs reuse it
    else
        g_storage.clear();  // drops the previous run's contours
    cv::cvtColor(g_image, g_gray, cv::COLOR_BGR2GRAY);
    cv::threshold(g_gray, g_gray, static_cast<double>(g_thresh), 255.0, cv::THRESH_BINARY);
    cv::findContours(g_gray, g_storage, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    g_gray.setTo(cv::Scalar::all(0));
    if (!g_storage.empty())
        cv::drawContours(g_gray, g_storage, -1, cv::Scalar::all(255), 1, cv::LINE_8,
                         cv::noArray(), 100, cv::Point(0, 0));
    show_fitted({{window, g_gray, Drawn::outlines}});  // shrunk where the window would not fit the screen
}

// The slider reports its new position here; the level lives in g_thresh.
static void on_slider(int pos, void*) {
    if (pos == g_thresh) return;  // setting the start position is not a move
    g_thresh = pos;
    on_trackbar(pos);
}

int main() try {
    if (!set_up_display("outliner")) return 1;
    const FontsAhead fonts = load_fonts_ahead();  // the slider's name and level, loaded while Qt starts
    cv::namedWindow(window, window_flags);
    g_image = read_picture("outliner", cv::IMREAD_COLOR);
    if (g_image.empty()) {
        cv::destroyWindow(window);
        return 1;
    }
    cv::createTrackbar(slider, window, nullptr, 255, on_slider);
    cv::setTrackbarPos(slider, window, g_thresh);
    on_trackbar(0);
    place_in_rows({window});
    wait_key({window});  // a key, or the window closed
    return 0;
} catch (const std::exception& error) {
    return end_on_error("outliner", error);
}
