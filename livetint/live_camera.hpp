#pragma once
// The camera livetint shows: camera 0 read by livetint itself
// (v4l2_camera.hpp) where it can take it, else through the library's
// capture backends (newest_frame.hpp), in the library's order; where the
// user sets OPENCV_VIDEOIO_PRIORITY_LIST, the library's order, which that
// sets, decides alone.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/videoio.hpp>
#include <opencv2/videoio/registry.hpp>

#include "newest_frame.hpp"
#include "quiet_stderr.hpp"
#include "tint_frames.hpp"
#include "v4l2_camera.hpp"

class LiveCamera {
public:
    // Opens camera 0; opened() tells whether one was.
    LiveCamera() {
        const char* order = std::getenv("OPENCV_VIDEOIO_PRIORITY_LIST");
        if (!(order && *order)) own_ = V4l2Camera::open("/dev/video0");
        if (!own_ && open_in_library()) newest_.emplace(capture_);
    }
    ~LiveCamera() { release(); }

    // Lets go of the camera: the stream off, its buffers and device closed.
    void release() {
        own_.reset();
        newest_.reset();
        QuietStderr quiet;  // a camera that has gone makes the library warn as it lets go
        capture_.release();
    }
    LiveCamera(const LiveCamera&) = delete;
    LiveCamera& operator=(const LiveCamera&) = delete;

    bool opened() const { return own_ || newest_; }
    Read read(cv::Mat& frame) { return own_ ? own_->read(frame) : newest_ ? newest_->read(frame) : Read::ended; }
    int ms_to_next_frame(int most_ms) const {
        return own_ ? own_->ms_to_next_frame(most_ms) : newest_ ? newest_->ms_to_next_frame(most_ms) : most_ms;
    }
    std::string sends() const { return own_ ? own_->sends() : newest_ ? newest_->sends() : std::string(); }

private:
    // Through the library's V4L2 backend first (where livetint's own read
    // could not take the camera, it may: Bayer and other formats it
    // converts), then its others, in the library's order.
    bool open_in_library() {
        never_wait_in_v4l2_reads();  // a camera that sends nothing must not freeze the window
        QuietStderr quiet;           // each backend that finds no camera warns; we say it once
        const char* order = std::getenv("OPENCV_VIDEOIO_PRIORITY_LIST");
        if (order && *order) return capture_.open(0, cv::CAP_ANY);
        if (capture_.open(0, cv::CAP_V4L2)) return true;
        for (const cv::VideoCaptureAPIs backend : cv::videoio_registry::getCameraBackends())
            if (backend != cv::CAP_V4L2 && capture_.open(0, backend)) return true;
        return false;
    }

    std::unique_ptr<V4l2Camera> own_;
    cv::VideoCapture capture_;
    std::optional<NewestFrame> newest_;
};
