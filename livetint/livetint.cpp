// livetint: the first camera, live, every frame tinted, until Escape.

#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/videoio.hpp>

#include "desktop.hpp"
#include "key_wait.hpp"
#include "newest_frame.hpp"
#include "quiet_stderr.hpp"
#include "tint_frames.hpp"

// The first frame decides the window's scale, below 1 only on a screen
// smaller than the frames, and the window's place.
static void show(const cv::Mat& frame) {
    static double scale = 0.0;
    static cv::Mat shown;
    const bool first = scale == 0.0;
    if (first) scale = fit_scale({"video"}, {frame.size()});
    show_scaled("video", frame, scale, shown);
    if (first) place_in_rows({"video"});
}
static int wait_33ms() { return wait_key({"video"}, 33); }

int main() try {
    if (!can_open_windows("livetint")) return 1;
    // A camera frame is small: the library's worker threads, which spin a
    // while after each conversion, would cost more than they save.
    cv::setNumThreads(1);
    cv::namedWindow("video", window_flags);
    cv::VideoCapture capture;
    {
        QuietStderr quiet;  // each backend that finds no camera warns; we say it once
        capture.open(0, cv::CAP_ANY);
    }
    const bool opened = capture.isOpened();
    if (!opened) {
        std::printf("camera not found");
        std::fflush(stdout);
    }
    NewestFrame camera(capture);  // the newest frame, not the oldest the driver queued
    const int status = tint_frames(camera, show, wait_33ms);  // no camera: no frame
    {
        QuietStderr quiet;  // a camera that has gone makes the library warn as it lets go
        capture.release();
    }
    cv::destroyWindow("video");
    return opened ? status : 1;
} catch (const std::exception& error) {
    return end_on_error("livetint", error);
}
