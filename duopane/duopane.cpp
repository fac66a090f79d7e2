// duopane: the fixed picture as loaded and as YCrCb.

#include <initializer_list>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "display.hpp"
#include "failure.hpp"
#include "key_wait.hpp"
#include "picture.hpp"
#include "placement.hpp"
#include "showing.hpp"

// The windows' titles, each written once: the picture as loaded, as YCrCb;
// in the order they are made, placed and destroyed.
static const char* const loaded = "Nama windows";
static const char* const ycrcb = "Nama windows1";
static const std::initializer_list<const char*> windows = {loaded, ycrcb};

int main() try {
    if (!set_up_display("duopane")) return 1;
    cv::Mat img = read_picture("duopane", cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
    if (img.empty()) return 1;
    cv::Mat img2(img.size(), CV_MAKETYPE(img.depth(), 3));
    // Channel 0 holds blue but is read as red: the window shows it so.
    cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
    for (const char* title : windows) cv::namedWindow(title, window_flags);
    // One factor for both, 1 where they fit the screen as they are.
    show_fitted({{loaded, img}, {ycrcb, img2}});
    place_in_rows(windows);
    wait_key(windows);  // a key, or one of the windows closed
    img.release();
    img2.release();
    for (const char* title : windows) cv::destroyWindow(title);
    return 0;
} catch (const std::exception& error) {
    return end_on_error("duopane", error);
}
