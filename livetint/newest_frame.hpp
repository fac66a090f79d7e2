#pragma once
// livetint's camera read: the newest frame the driver holds, not the oldest,
// and when the next one is due.
//
// A V4L2 driver fills its buffers (the library asks for four) in turn and a
// read hands back the one filled longest ago. Whenever livetint falls behind
// (a pass that took long, a busy machine, a camera faster than the screen),
// the buffers fill and from then on the picture would be passes old.
// Passing over the frames that wait behind the newest shows what the camera
// sees now. The key wait ends when the next frame is due, so that the loop
// keeps the camera's pace and no frame waits at all.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "clock.hpp"
#include "jpeg_frame.hpp"
#include "raw_frame.hpp"
#include "quiet_stderr.hpp"
#include "tint_frames.hpp"

// Grabs the oldest waiting frame (or waits for the next), then, as long as a
// newer one waits, takes that instead; the frame handed back is the last
// taken. No frame buffer is allocated: every frame goes into `frame`.
//   camera.grab() -> bool              takes the oldest waiting frame, or waits a while for one
//   camera.grab_newer() -> bool        takes a newer frame if one waits, never waits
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

// How long the key wait may last after a frame made at `made_ms` by a camera
// that makes one every `frame_ms` (0: it does not say): until the next is
// due, at most `most_ms`, and at least 1 ms, since a wait of 0 has no end.
// It ends at or just before that time: the read after it then waits until
// the frame is there, so the loop never slips behind.
inline int ms_to_next_frame(double made_ms, double frame_ms, double now_ms, int most_ms) {
    if (frame_ms <= 0) return most_ms;
    const double left = std::floor(made_ms + frame_ms - now_ms);
    return static_cast<int>(std::clamp(left, 1.0, static_cast<double>(most_ms)));
}

// An opened cv::VideoCapture read that way, and when its next frame is due.
// Only the library's V4L2 backend can tell whether a frame waits
// (VideoCapture::waitAny) and when a frame was made; on any other, read() is
// the capture's own and a frame counts as made about when the read hands it
// over.
//
// On V4L2 a read never waits long for a frame (kReadWaitMs): a camera that
// stalls must not freeze the window, whose keys and close button are served
// between reads. That needs the backend's own reads not to wait either: its
// wait for a frame, OPENCV_VIDEOIO_V4L_SELECT_TIMEOUT seconds, is set to 0
// before the camera is opened (never_wait_in_v4l2_reads), so that a grab
// takes a frame only when one is there, and waitAny does the waiting.
// MJPEG frames come as the camera sent them and are decoded here, once a
// read has found the newest: damaged ones are passed over (jpeg_frame.hpp).
class NewestFrame {
public:
    explicit NewestFrame(cv::VideoCapture& capture)
        : capture_(capture),
          can_tell_(capture.isOpened() && capture.getBackendName() == "V4L2"),
          frame_ms_(capture.isOpened() && capture.get(cv::CAP_PROP_FPS) > 0 ? 1000 / capture.get(cv::CAP_PROP_FPS) : 0),
          jpeg_(can_tell_ && static_cast<int>(capture.get(cv::CAP_PROP_FOURCC)) == cv::VideoWriter::fourcc('M', 'J', 'P', 'G') &&
                capture.set(cv::CAP_PROP_CONVERT_RGB, 0)),
          size_(static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH)), static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT))),
          streams_(1) {
        ready_.reserve(1);
    }

    Read read(cv::Mat& frame) {
        if (!can_tell_) {
            if (!capture_.read(frame)) return Read::ended;
        } else {
            ended_ = false;
            unconvertible_ = false;
            if (!read_newest(*this, frame)) return ended_ ? Read::ended : unconvertible_ ? Read::unshowable : Read::none;
            if (jpeg_ && !decode_jpeg_frame(jpeg_bytes_, {}, frame)) return Read::none;  // damaged: the next one
        }
        made_ms_ = made_ms();
        return Read::frame;
    }

    // What the camera sends, for a message ("BA81 frames of 641×481").
    std::string sends() const {
        return fourcc_name(static_cast<uint32_t>(capture_.get(cv::CAP_PROP_FOURCC))) + " frames of " +
               std::to_string(size_.width) + "\u00D7" + std::to_string(size_.height);
    }

    // How long the key wait after this frame may last, at most `most_ms`.
    int ms_to_next_frame(int most_ms) const { return ::ms_to_next_frame(made_ms_, frame_ms_, now_ms(), most_ms); }

    // The oldest waiting frame, or the next within kReadWaitMs. The first
    // grab turns the stream on.
    bool grab() {
        if (!started_) {
            started_ = true;
            QuietStderr quiet;  // the library warns when no frame is there yet
            if (capture_.grab()) return true;
        }
        return wait_for_frame(kReadWaitMs * 1'000'000LL);
    }
    bool grab_newer() { return newer_can_wait() && wait_for_frame(1); }
    bool retrieve(cv::Mat& frame) {
        try {
            return capture_.retrieve(jpeg_ ? jpeg_bytes_ : frame);
        } catch (const cv::Exception&) {
            unconvertible_ = true;  // a frame the library cannot convert: the next one
            return false;
        }
    }

private:
    static constexpr int kReadWaitMs = 33;

    // Takes a frame, when one comes within `timeout_ns`.
    bool wait_for_frame(int64_t timeout_ns) {
        // waitAny wants a list of captures; this one shares the camera only
        // for the call, so that capture.release() still closes it.
        streams_[0] = capture_;
        ready_.clear();
        bool got = false;
        try {
            got = cv::VideoCapture::waitAny(streams_, ready_, timeout_ns) && !ready_.empty();
        } catch (const cv::Exception&) {
            ended_ = true;  // the camera has gone, or it never streamed
        }
        streams_[0] = cv::VideoCapture();
        return got;
    }

    // The camera makes a frame at most every 1/fps seconds: while the frame
    // taken last is younger than that, no newer one can wait, and waitAny's
    // poll is spared. The age comes from the driver's timestamp, on the
    // monotonic clock V4L2 drivers stamp with; a timestamp from any other
    // clock only costs the poll.
    bool newer_can_wait() const {
        if (frame_ms_ <= 0) return true;
        const double age_ms = now_ms() - capture_.get(cv::CAP_PROP_POS_MSEC);
        return age_ms < 0 || age_ms >= frame_ms_;
    }

    // When the frame read last was made: the driver's timestamp where the
    // backend gives one on this clock. Else a little before the read handed
    // it over: the read's own time and the slack of the window system's
    // timer would otherwise end each wait a little after the next frame
    // came, later pass after pass, until the backend drops one.
    double made_ms() const {
        constexpr double kEarlyMs = 4;
        const double now = now_ms();
        if (!can_tell_) return now - kEarlyMs;
        const double stamp = capture_.get(cv::CAP_PROP_POS_MSEC);
        return stamp <= now && now - stamp < 1000 ? stamp : now - kEarlyMs;
    }

    cv::VideoCapture& capture_;
    const bool can_tell_;
    const double frame_ms_;  // the camera's frame time, 0 when it does not say
    const bool jpeg_;        // MJPEG frames, decoded here from jpeg_bytes_
    const cv::Size size_;    // the camera's frame size, empty when it does not say
    cv::Mat jpeg_bytes_;
    bool started_ = false;
    bool ended_ = false;     // the last read found the camera gone
    bool unconvertible_ = false;  // the last read found a frame the library cannot convert
    double made_ms_ = 0;     // when the frame read last was made
    std::vector<cv::VideoCapture> streams_;
    std::vector<int> ready_;
};

// Makes the library's V4L2 backend take a frame only when one is there
// instead of waiting up to 10 s for it; to be called before the camera is
// opened. The backend reads the setting once, at its first wait.
inline void never_wait_in_v4l2_reads() { setenv("OPENCV_VIDEOIO_V4L_SELECT_TIMEOUT", "0", 1); }
