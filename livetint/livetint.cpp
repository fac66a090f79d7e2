// livetint: the first camera, live, every frame tinted, until Escape.

#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

#include "display.hpp"
#include "failure.hpp"
#include "key_wait.hpp"
#include "live_camera.hpp"
#include "placement.hpp"
#include "showing.hpp"
#include "tint_frames.hpp"
#include "toolkit.hpp"

static const char* const window = "video";  // the title, written once

// The first frame decides the window's scale, below 1 only on a screen
// smaller than the frames, and the window's place.
static void show(const cv::Mat& frame) {
    static bool placed = false;
    show_fitted({{window, frame}});
    if (!placed) {
        place_in_rows({window});
        pictures_cover_window(window);
    }
    placed = true;
}

int main() try {
    if (!set_up_display("livetint")) return 1;
    // A camera frame is small: the library's worker threads, which spin a
    // while after each conversion, would cost more than they save.
    cv::setNumThreads(1);
    cv::namedWindow(window, window_flags);
    LiveCamera camera;  // the newest frame, not the oldest the driver queued
    const bool opened = camera.opened();
    if (!opened) say_camera_not_found();
    // The wait ends when the camera's next frame is due, so that every frame
    // is shown, and never lasts more than 33 ms.
    const auto wait = [&camera] { return wait_key({window}, camera.ms_to_next_frame(33)); };
    // A camera that opens but sends no frame is no camera either: the loop
    // says "camera not found" then.
    const int status = opened ? tint_frames(camera, show, wait) : 1;
    camera.release();
    cv::destroyWindow(window);
    return status;
} catch (const std::exception& error) {
    return end_on_error("livetint", error);
}
