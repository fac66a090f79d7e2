// duopane: the fixed picture as loaded and as YCrCb.

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "key_wait.hpp"
#include "picture.hpp"

int main() {
    cv::Mat img = read_picture("duopane", cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
    if (img.empty()) return 1;
    cv::Mat img2(img.size(), CV_MAKETYPE(img.depth(), 3));
    // Channel 0 holds blue but is read as red: the window shows it so.
    cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
    cv::namedWindow("Nama windows", cv::WINDOW_AUTOSIZE);
    cv::namedWindow("Nama windows1", cv::WINDOW_AUTOSIZE);
    cv::imshow("Nama windows", img);
    cv::imshow("Nama windows1", img2);
    wait_key({"Nama windows", "Nama windows1"});
    img.release();
    img2.release();
    cv::destroyWindow("Nama windows");
    cv::destroyWindow("Nama windows1");
    return 0;
}
