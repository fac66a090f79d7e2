// A camera's MJPEG frames: whole ones decoded into the frame buffer,
// empty and cut-off ones refused.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "jpeg_frame.hpp"

namespace {

// Encodes random pictures, cuts or pads the bytes, and checks both what decode_jpeg_frame()
// returns and what it leaves in the frame. The helpers take their bytes by value, so the whole
// JPEG stays intact for the next case. A second test checks that the frame's memory is kept
// between decodes.
const cv::Size camera_size(64, 48);

std::vector<uchar> jpeg(cv::Size size = camera_size) {
    cv::Mat picture(size, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    std::vector<uchar> bytes;
    cv::imencode(".jpg", picture, bytes);
    return bytes;
}

// keep must not exceed the size, or resize() would append zeros instead of cutting.
std::vector<uchar> cut(std::vector<uchar> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

std::vector<uchar> padded(std::vector<uchar> bytes, uchar fill) {
    bytes.insert(bytes.end(), 300, fill);
    return bytes;
}

}  // namespace

TEST(JpegFrame, DecodesWholeFramesAndRefusesEmptyAndCutOffOnes) {
    const std::vector<uchar> whole = jpeg();
    std::vector<uchar> png;
    cv::imencode(".png", cv::Mat(camera_size, CV_8UC3, cv::Scalar::all(9)), png);
    const struct {
        const char* what;
        std::vector<uchar> bytes;
        bool shown;
    } cases[] = {
        {"a whole frame", whole, true},
        {"padded with zeros after its end, as some cameras send it", padded(whole, 0), true},
        {"other bytes after its end", padded(whole, 0x5A), true},
        {"empty (bytesused 0)", {}, false},
        {"only its start marker", cut(whole, 2), false},
        {"its headers only", cut(whole, 600), false},
        {"cut off at a third", cut(whole, whole.size() / 3), false},
        {"cut off at two thirds", cut(whole, whole.size() * 2 / 3), false},
        {"without its last byte", cut(whole, whole.size() - 1), false},
        {"cut off, then zeros", padded(cut(whole, whole.size() / 2), 0), false},
        {"not a JPEG", png, false},
        {"a whole JPEG of another size", jpeg({32, 48}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat frame;
        // A one-row header over the case's own bytes, not a copy; the cast is there because
        // cv::Mat takes no const pointer.
        const cv::Mat bytes(1, static_cast<int>(c.bytes.size()), CV_8UC1, const_cast<uchar*>(c.bytes.data()));
        // An empty case passes an empty Mat, as the vector's data() may then be null.
        EXPECT_EQ(decode_jpeg_frame(c.bytes.empty() ? cv::Mat() : bytes, camera_size, frame), c.shown);
        if (c.shown) {
            EXPECT_EQ(frame.size(), camera_size);
            EXPECT_EQ(frame.type(), CV_8UC3);
            // Compared with OpenCV's own decoding of the same bytes, not with the random picture,
            // which JPEG's loss has changed.
            EXPECT_EQ(cv::norm(frame, cv::imdecode(c.bytes, cv::IMREAD_COLOR), cv::NORM_INF), 0);
        }
    }
}

TEST(JpegFrame, DecodesIntoTheSameBufferFrameAfterFrame) {
    std::vector<uchar> first = jpeg(), second = jpeg();
    cv::Mat frame;
    // Wraps the vector without copying and makes it a single row, so the vector must outlive the
    // call.
    ASSERT_TRUE(decode_jpeg_frame(cv::Mat(first, false).reshape(1, 1), camera_size, frame));
    const uchar* buffer = frame.data;
    ASSERT_TRUE(decode_jpeg_frame(cv::Mat(second, false).reshape(1, 1), camera_size, frame));
    // An equal pointer shows that the second decode wrote into the first one's memory.
    EXPECT_EQ(frame.data, buffer);
}
