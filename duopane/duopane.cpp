// duopane: the fixed picture as loaded and as YCrCb.

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "display.hpp"
#include "failure.hpp"
#include "key_wait.hpp"
#include "picture.hpp"
#include "placement.hpp"
#include "showing.hpp"

int main() try {
    if (!can_open_windows("duopane")) return 1;
    cv::Mat img = read_picture("duopane", cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
    if (img.empty()) return 1;
    cv::Mat img2(img.size(), CV_MAKETYPE(img.depth(), 3));
    // Channel 0 holds blue but is read as red: the window shows it so.
    cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
    cv::namedWindow("Nama windows", window_flags);
    cv::namedWindow("Nama windows1", window_flags);
    // One factor for both, 1 where they fit the screen as they are.
    show_fitted({{"Nama windows", img}, {"Nama windows1", img2}});
    place_in_rows({"Nama windows", "Nama windows1"});
    wait_key({"Nama windows", "Nama windows1"});  // a key, or one of the windows closed
    img.release();
    img2.release();
    cv::destroyWindow("Nama windows");
    cv::destroyWindow("Nama windows1");
    return 0;
} catch (const std::exception& error) {
    return end_on_error("duopane", error);
}
