// The naive peers of the four programs, the measuring stick for their start
// and their placement: each does what its program does with the library's
// plain calls (cv::imread, cv::imshow, cv::waitKey) and nothing else; the
// window manager puts the windows wherever it puts new windows.
//   naive-peer outliner|tripane|duopane PICTURE
//   naive-peer livetint
// The windows have the programs' titles and flags.

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "saturate_sv.hpp"

namespace {

constexpr int flags = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL;

cv::Mat picture, gray;

void redraw(int level, void*) {
    std::vector<std::vector<cv::Point>> found;
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    cv::threshold(gray, gray, level, 255, cv::THRESH_BINARY);
    cv::findContours(gray, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    gray.setTo(0);
    cv::drawContours(gray, found, -1, cv::Scalar::all(255), 1, cv::LINE_8);
    cv::imshow("Contours", gray);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : "";
    const char* path = argc > 2 ? argv[2] : "";
    if (program == "outliner") {
        cv::namedWindow("Contours", flags);
        picture = cv::imread(path, cv::IMREAD_COLOR);
        cv::createTrackbar("Threshold", "Contours", nullptr, 255, redraw);
        cv::setTrackbarPos("Threshold", "Contours", 100);
        redraw(100, nullptr);
        cv::waitKey(0);
    } else if (program == "tripane") {
        cv::Mat img = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH), img2, img3;
        cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
        cv::cvtColor(img, img3, cv::COLOR_RGB2GRAY);
        cv::namedWindow("Nama windows1", flags);
        cv::namedWindow("Nama windows2 YCRCB", flags);
        cv::namedWindow("Nama windows3 HSV", flags);
        saturate_sv(img);
        cv::imshow("Nama windows1", img);
        cv::imshow("Nama windows2 YCRCB", img2);
        cv::imshow("Nama windows3 HSV", img3);
        cv::waitKey(0);
    } else if (program == "duopane") {
        cv::Mat img = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH), img2;
        cv::cvtColor(img, img2, cv::COLOR_RGB2YCrCb);
        cv::namedWindow("Nama windows", flags);
        cv::namedWindow("Nama windows1", flags);
        cv::imshow("Nama windows", img);
        cv::imshow("Nama windows1", img2);
        cv::waitKey(0);
    } else if (program == "livetint") {
        cv::namedWindow("video", flags);
        cv::VideoCapture capture(0);
        cv::Mat frame;
        while (capture.read(frame)) {
            saturate_sv(frame);
            cv::imshow("video", frame);
            if ((cv::waitKey(33) & 0xff) == 27) break;
        }
    } else {
        std::fprintf(stderr, "usage: naive-peer outliner|tripane|duopane PICTURE, or naive-peer livetint\n");
        return 2;
    }
    return 0;
}
