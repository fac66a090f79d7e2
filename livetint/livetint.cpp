// livetint: the first camera, live, every frame tinted, until Escape.

#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

#include "display.hpp"
#include "failure.hpp"
#include "key_wait.hpp"
#include "newest_frame.hpp"
#include "placement.hpp"
#include "quiet_stderr.hpp"
#include "showing.hpp"
#include "tint_frames.hpp"

static const char* const window = "video";  // the title, written once

// The first frame decides the window's scale, below 1 only on a screen
// smaller than the frames, and the window's place.
static void show(const cv::Mat& frame) {
    static bool placed = false;
    show_fitted({{window, frame}});
    if (!placed) place_in_rows({window});
    placed = true;
}

// Camera 0 through the library's V4L2 backend, which hands each frame over as
// soon as the driver has it; through its other backends, in the library's
// order, only where V4L2 cannot read the camera (a pixel format it cannot
// convert). Where the user sets OPENCV_VIDEOIO_PRIORITY_LIST, the library's
// order, which that sets, decides alone.
static bool open_camera(cv::VideoCapture& capture) {
    never_wait_in_v4l2_reads();  // a camera that sends nothing must not freeze the window
    QuietStderr quiet;           // each backend that finds no camera warns; we say it once
    const char* order = std::getenv("OPENCV_VIDEOIO_PRIORITY_LIST");
    if (order && *order) return capture.open(0, cv::CAP_ANY);
    if (capture.open(0, cv::CAP_V4L2)) return true;
    for (const cv::VideoCaptureAPIs backend : cv::videoio_registry::getCameraBackends())
        if (backend != cv::CAP_V4L2 && capture.open(0, backend)) return true;
    return false;
}

int main() try {
    if (!set_up_display("livetint")) return 1;
    // A camera frame is small: the library's worker threads, which spin a
    // while after each conversion, would cost more than they save.
    cv::setNumThreads(1);
    cv::namedWindow(window, window_flags);
    cv::VideoCapture capture;
    const bool opened = open_camera(capture);
    if (!opened) say_camera_not_found();
    NewestFrame camera(capture);  // the newest frame, not the oldest the driver queued
    // The wait ends when the camera's next frame is due, so that every frame
    // is shown, and never lasts more than 33 ms.
    const auto wait = [&camera] { return wait_key({window}, camera.ms_to_next_frame(33)); };
    // A camera that opens but sends no frame is no camera either: the loop
    // says "camera not found" then.
    const int status = opened ? tint_frames(camera, show, wait) : 1;
    {
        QuietStderr quiet;  // a camera that has gone makes the library warn as it lets go
        capture.release();
    }
    cv::destroyWindow(window);
    return status;
} catch (const std::exception& error) {
    return end_on_error("livetint", error);
}
