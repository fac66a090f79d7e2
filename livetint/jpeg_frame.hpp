#pragma once
// A camera's MJPEG frame, checked before it is shown. A camera sends an
// empty frame (no bytes) or one cut short now and then; the decoder would
// fail on the first and turn the second into a picture with a grey or
// smeared lower part. Such a frame is passed over: the next one is shown.

#include <cstddef>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

// Whether `bytes` hold a whole JPEG: its start-of-image marker first and its
// end-of-image marker after it. Cameras may pad a frame after its end, so
// the end is looked for from the back. In the coded data a 0xFF byte is
// never followed by 0xD9, so a frame cut short has no end marker.
inline bool whole_jpeg(const uchar* bytes, size_t size) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    for (size_t i = size - 1; i >= 3; --i)
        if (bytes[i] == 0xD9 && bytes[i - 1] == 0xFF) return true;
    return false;
}

// Decodes the MJPEG frame `bytes` into `frame` (8-bit BGR, into its own
// buffer when that has the size already). Returns false, `frame` then
// undefined, when the frame is not whole or does not decode to `size`
// (any size when `size` is empty).
inline bool decode_jpeg_frame(const cv::Mat& bytes, cv::Size size, cv::Mat& frame) {
    if (!bytes.isContinuous() || !whole_jpeg(bytes.ptr(), bytes.total() * bytes.elemSize())) return false;
    try {
        cv::imdecode(bytes, cv::IMREAD_COLOR, &frame);
    } catch (const cv::Exception&) {
        return false;
    }
    return !frame.empty() && (size.empty() || frame.size() == size);
}
