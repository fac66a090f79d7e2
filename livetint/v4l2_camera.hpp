#pragma once
// livetint's own read of a V4L2 camera: the driver's memory-mapped buffers,
// the newest frame converted straight from its buffer (raw_frame.hpp), no
// copy and no thread between the driver and the window.
//
// The library's V4L2 backend copies every frame twice before livetint sees
// it, assumes lines of its own length (rows come sheared at widths such as
// 641 or 1366) and takes NV12 for RGB; its raw frames lose bytes at such
// widths, so they cannot be converted right either. This read asks for the
// same formats, at the same size (640×480, what the driver makes of it), and
// the same four buffers as the library, and reads the camera as the library
// would: a camera it cannot take (none, busy, or no format it converts) is
// left to the library's backends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "raw_frame.hpp"
#include "tint_frames.hpp"

class V4l2Camera {
public:
    // The camera at `path`, streaming not yet; null when it cannot be taken.
    static std::unique_ptr<V4l2Camera> open(const char* path);
    ~V4l2Camera();
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    // The newest frame the driver holds, or the next within 33 ms, into
    // `frame` (which then shares this camera's buffer); the first read
    // turns the stream on. Older frames that wait are given back unread.
    Read read(cv::Mat& frame);

    // How long the key wait after the frame read last may last, at most
    // `most_ms`: until the camera's next frame is due.
    int ms_to_next_frame(int most_ms) const;

    // What the camera sends, for a message ("NV12 frames of 641×481").
    std::string sends() const { return frames_.describe(); }

private:
    struct Buffer {
        void* start;
        size_t length;
    };
    V4l2Camera(int fd, const RawLayout& layout, double frame_ms);
    bool map_buffers();
    bool queue(uint32_t index);

    int fd_;
    RawFrames frames_;
    const double frame_ms_;  // the camera's frame time, 0 when it does not say
    std::vector<Buffer> buffers_;
    bool streaming_ = false, started_ = false;
    double made_ms_ = 0;  // when the frame read last was made
};
