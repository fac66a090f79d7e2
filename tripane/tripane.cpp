// tripane: the fixed picture three ways: tinted, as YCrCb, as gray.

#include <cstdio>
#include <initializer_list>
#include <stdexcept>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "display.hpp"
#include "failure.hpp"
#include "key_wait.hpp"
#include "picture.hpp"
#include "placement.hpp"
#include "showing.hpp"
#include "saturate_sv.hpp"

// The windows' titles, each written once: the picture tinted, as YCrCb, as
// gray; in the order they are made, placed and destroyed.
static const char* const tinted = "Nama windows1";
static const char* const ycrcb = "Nama windows2 YCRCB";
static const char* const gray = "Nama windows3 HSV";
static const std::initializer_list<const char*> windows = {tinted, ycrcb, gray};

static void destroy_windows() {
    for (const char* title : windows) cv::destroyWindow(title);
}

int main() try {
    if (!set_up_display("tripane")) return 1;
    cv::Mat img = read_picture("tripane", cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
    if (img.empty()) return 1;
    cv::Mat img2(img.size(), CV_MAKETYPE(img.depth(), 3));
    cv::Mat img3(img.size(), CV_MAKETYPE(img.depth(), 1));
    // Channel 0 holds blue but is read as red: the windows show it so.
    cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
    cv::cvtColor(img, img3, cv::COLOR_RGB2GRAY);
    for (const char* title : windows) cv::namedWindow(title, window_flags);
    try {
        saturate_sv(img);  // after both conversions: they show the untinted picture
    } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "tripane: cannot tint picture \"%s\": it is not 8-bit\n", picture_path);
        destroy_windows();
        return 1;
    }
    // One factor for all three, 1 where they fit the screen as they are.
    show_fitted({{tinted, img}, {ycrcb, img2}, {gray, img3}});
    place_in_rows(windows);
    wait_key(windows);  // a key, or one of the windows closed
    img.release();
    img2.release();
    img3.release();
    destroy_windows();
    return 0;
} catch (const std::exception& error) {
    return end_on_error("tripane", error);
}
