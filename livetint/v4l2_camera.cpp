// livetint's own read of a V4L2 camera (v4l2_camera.hpp).
#include "v4l2_camera.hpp"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clock.hpp"
#include "newest_frame.hpp"

namespace {

constexpr int kBuffers = 4;     // as many as the library asks for
constexpr int kReadWaitMs = 33;  // a read never waits longer: the window is served between reads
constexpr int kWidth = 640, kHeight = 480;  // the size the library asks for

// Repeats a call that a signal interrupted, so callers see only real failures, with errno still
// set by the last attempt.
int xioctl(int fd, unsigned long request, void* arg) {
    int result;
    do result = ioctl(fd, request, arg);
    while (result == -1 && errno == EINTR);
    return result;
}

// The first of RawFrames' formats the driver takes at 640×480, and how its
// frames lie; none when it takes none.
bool choose_format(int fd, RawLayout& layout) {
    // Formats are tried in the order of RawFrames::formats, so the first usable one wins even if
    // the driver offers others.
    for (const uint32_t format : RawFrames::formats) {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.width = kWidth;
        f.fmt.pix.height = kHeight;
        f.fmt.pix.pixelformat = format;
        f.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd, VIDIOC_S_FMT, &f) != 0) {
            // A busy device would refuse every other format too, so the search ends; any other
            // error rules out this format alone.
            if (errno == EBUSY) return false;
            continue;
        }
        // VIDIOC_S_FMT may succeed with a different format put in place of the one asked for, so
        // the answer has to be compared.
        if (f.fmt.pix.pixelformat != format) continue;
        // Size and line length come from the driver's answer, not from the request: it may pick
        // another size or pad its lines.
        layout = {format, static_cast<int>(f.fmt.pix.width), static_cast<int>(f.fmt.pix.height), f.fmt.pix.bytesperline};
        if (RawFrames(layout).convertible()) return true;
    }
    return false;
}

// Frame time in milliseconds from the driver's seconds-per-frame fraction: 1/30 gives about 33.3.
// A failed query or a zero in either part gives 0, meaning unknown.
double frame_ms_of(int fd) {
    v4l2_streamparm p{};
    p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_G_PARM, &p) != 0) return 0;
    const v4l2_fract& t = p.parm.capture.timeperframe;
    return t.numerator > 0 && t.denominator > 0 ? 1000.0 * t.numerator / t.denominator : 0;
}

}  // namespace

std::unique_ptr<V4l2Camera> V4l2Camera::open(const char* path) {
    // O_NONBLOCK matters to read(): its loop empties the queue until VIDIOC_DQBUF fails with
    // EAGAIN, where a blocking descriptor would wait for another frame.
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    v4l2_capability cap{};
    // device_caps describes this node alone, capabilities the whole device, so the first is
    // preferred where the driver fills it in.
    const bool capture = xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
                         ((cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities) &
                             V4L2_CAP_VIDEO_CAPTURE &&
                         ((cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities) &
                             V4L2_CAP_STREAMING;
    RawLayout layout{};
    if (!capture || !choose_format(fd, layout)) {
        ::close(fd);
        return nullptr;
    }
    // The camera owns the descriptor from here on, so when map_buffers() fails the destructor
    // closes it and unmaps what was mapped.
    std::unique_ptr<V4l2Camera> camera(new V4l2Camera(fd, layout, frame_ms_of(fd)));
    if (!camera->map_buffers()) return nullptr;
    return camera;
}

V4l2Camera::V4l2Camera(int fd, const RawLayout& layout, double frame_ms)
    : fd_(fd), frames_(layout), frame_ms_(frame_ms) {}

V4l2Camera::~V4l2Camera() {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Teardown runs in reverse of setup: stop the stream, unmap, free the driver's buffers with a
    // count of 0, then close.
    if (streaming_) xioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (const Buffer& b : buffers_) munmap(b.start, b.length);
    v4l2_requestbuffers none{};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    if (!buffers_.empty()) xioctl(fd_, VIDIOC_REQBUFS, &none);
    ::close(fd_);
}

bool V4l2Camera::map_buffers() {
    v4l2_requestbuffers request{};
    request.count = kBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant more or fewer buffers than asked and writes the number back, so the
    // loop below goes by request.count.
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) != 0 || request.count < 1) return false;
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &b) != 0) return false;
        void* start = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
        if (start == MAP_FAILED) return false;
        // Entered only once mapped, and in driver order, so the vector's position is the V4L2
        // index that queue() and read() use.
        buffers_.push_back({start, b.length});
    }
    for (uint32_t i = 0; i < buffers_.size(); ++i)
        if (!queue(i)) return false;
    return true;
}

bool V4l2Camera::queue(uint32_t index) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = index;
    return xioctl(fd_, VIDIOC_QBUF, &b) == 0;
}

Read V4l2Camera::read(cv::Mat& frame) {
    // Set before the attempt, so a failed VIDIOC_STREAMON is not tried again and later reads also
    // return ended.
    if (!started_) {
        started_ = true;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        streaming_ = xioctl(fd_, VIDIOC_STREAMON, &type) == 0;
    }
    if (!streaming_) return Read::ended;  // the stream cannot be turned on (ENOSPC, EIO)
    pollfd ready{fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, kReadWaitMs);
    if (polled < 0) return errno == EINTR ? Read::none : Read::ended;
    if (polled == 0) return Read::none;
    // Every waiting frame, the newest kept and the older given back.
    v4l2_buffer newest{};
    bool have = false;
    // Bounded because buffers given back can be refilled meanwhile: with four buffers, at most
    // five dequeues a read.
    for (int i = 0; i <= static_cast<int>(buffers_.size()); ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
            if (errno == EAGAIN) break;
            // An error after a good dequeue does not cost the frame already in hand.
            if (have) break;
            return errno == ENODEV || errno == ENXIO ? Read::ended : Read::none;
        }
        if (have) queue(newest.index);
        newest = b;
        have = true;
    }
    if (!have || newest.index >= buffers_.size()) return Read::none;
    const Buffer& buffer = buffers_[newest.index];
    const bool damaged = (newest.flags & V4L2_BUF_FLAG_ERROR) != 0;
    const bool converted = !damaged && frames_.convert(static_cast<const uchar*>(buffer.start),
                                                       std::min<size_t>(newest.bytesused, buffer.length), frame);
    // Must follow convert(), since the driver may overwrite a queued buffer at any moment.
    queue(newest.index);  // converted already: the driver may fill it again
    // Damaged or empty frames are passed over as none; unshowable means data arrived intact but
    // could not be converted.
    if (!converted) return damaged || newest.bytesused == 0 ? Read::none : Read::unshowable;
    const double now = now_ms();
    const double stamp = newest.timestamp.tv_sec * 1000.0 + newest.timestamp.tv_usec / 1000.0;
    const bool monotonic = (newest.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    // The driver's stamp counts only if monotonic, not in the future and under a second old;
    // otherwise the frame is taken as 4 ms old. With now at 5000, a stamp of 4980 is kept, while
    // 3900 gives 4996.
    made_ms_ = monotonic && stamp <= now && now - stamp < 1000 ? stamp : now - 4;
    return Read::frame;
}

// The leading :: reaches the free function, which this member's name would otherwise hide.
int V4l2Camera::ms_to_next_frame(int most_ms) const { return ::ms_to_next_frame(made_ms_, frame_ms_, now_ms(), most_ms); }
