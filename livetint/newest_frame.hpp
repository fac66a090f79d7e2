#pragma once
// livetint's camera read: the newest frame the driver holds, not the oldest.
//
// A V4L2 driver fills its buffers (the library asks for four) in turn and a
// read hands back the one filled longest ago. livetint's pass (read, tint,
// show, the 33 ms key wait) takes a little longer than a 30 fps camera's
// frame time, so the buffers fill within seconds and from then on the
// picture is four passes old. Passing over the frames that wait behind the
// newest keeps the loop's pace and shows what the camera sees now.

#include <chrono>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// Grabs the oldest waiting frame (or waits for the next), then, as long as a
// newer one waits, takes that instead; the frame handed back is the last
// taken. No frame buffer is allocated: every frame goes into `frame`.
//   camera.grab() -> bool              takes the oldest waiting frame, or waits for one
//   camera.grab_newer() -> bool        takes a newer frame if one waits, never waits long
//   camera.retrieve(cv::Mat&) -> bool  decodes the frame taken last
// The library takes no newer frame until the one it took is retrieved, so
// each one taken is retrieved before asking again.
template <class Camera>
bool read_newest(Camera& camera, cv::Mat& frame) {
    constexpr int kMostWaiting = 10;  // the library's largest buffer count
    if (!camera.grab()) return false;
    bool retrieved = false;
    for (int i = 0; i < kMostWaiting && camera.grab_newer(); ++i) {
        if (!camera.retrieve(frame)) return false;
        retrieved = true;
    }
    return retrieved || camera.retrieve(frame);
}

// An opened cv::VideoCapture read that way. Only the library's V4L2 backend
// can tell whether a frame waits (VideoCapture::waitAny); on any other,
// read() is the capture's own.
class NewestFrame {
public:
    explicit NewestFrame(cv::VideoCapture& capture)
        : capture_(capture),
          can_tell_(capture.isOpened() && capture.getBackendName() == "V4L2"),
          frame_ms_(can_tell_ && capture.get(cv::CAP_PROP_FPS) > 0 ? 1000 / capture.get(cv::CAP_PROP_FPS) : 0),
          streams_(1) {
        ready_.reserve(1);
    }

    bool read(cv::Mat& frame) { return can_tell_ ? read_newest(*this, frame) : capture_.read(frame); }

    bool grab() { return capture_.grab(); }
    bool retrieve(cv::Mat& frame) { return capture_.retrieve(frame); }
    bool grab_newer() {
        if (!newer_can_wait()) return false;
        // waitAny wants a list of captures; this one shares the camera only
        // for the call, so that capture.release() still closes it.
        streams_[0] = capture_;
        ready_.clear();
        bool newer = false;
        try {
            newer = cv::VideoCapture::waitAny(streams_, ready_, 1) && !ready_.empty();  // polls for 1 ms
        } catch (const cv::Exception&) {
            // A camera in trouble: the next grab() says so.
        }
        streams_[0] = cv::VideoCapture();
        return newer;
    }

private:
    // The camera makes a frame at most every 1/fps seconds: while the frame
    // taken last is younger than that, no newer one can wait, and waitAny's
    // 1 ms poll is spared. The age comes from the driver's timestamp, on the
    // monotonic clock V4L2 drivers stamp with; a timestamp from any other
    // clock only costs the poll.
    bool newer_can_wait() const {
        if (frame_ms_ <= 0) return true;
        const double now_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        const double age_ms = now_ms - capture_.get(cv::CAP_PROP_POS_MSEC);
        return age_ms < 0 || age_ms >= frame_ms_;
    }

    cv::VideoCapture& capture_;
    const bool can_tell_;
    const double frame_ms_;  // the camera's frame time, 0 when it does not say
    std::vector<cv::VideoCapture> streams_;
    std::vector<int> ready_;
};
