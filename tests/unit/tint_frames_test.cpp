// livetint's loop driven by a stand-in camera and scripted keys.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "fixtures.hpp"
#include "tint_frames.hpp"

namespace {

// Plays its frames into the buffer it is handed, as a camera does, then
// reports no frame.
struct StandInCamera {
    std::vector<cv::Mat> frames;
    size_t reads = 0;
    int fresh_buffers = 0;               // reads that found no buffer of the right shape
    std::vector<const uchar*> written;   // where each frame went

    bool read(cv::Mat& out) {
        ++reads;
        if (reads > frames.size()) return false;
        const cv::Mat& next = frames[reads - 1];
        if (out.size() != next.size() || out.type() != next.type()) ++fresh_buffers;
        next.copyTo(out);
        written.push_back(out.data);
        return true;
    }
};

struct Screen {
    std::vector<cv::Mat> shown;          // copies of what the window got
    std::vector<const uchar*> buffers;   // and where it lay
    void operator()(const cv::Mat& frame) {
        shown.push_back(frame.clone());
        buffers.push_back(frame.data);
    }
};

struct Keys {
    std::vector<int> codes;
    size_t next = 0;
    int operator()() { return next < codes.size() ? codes[next++] : -1; }
};

cv::Mat frame(int seed, int type = CV_8UC3) {
    cv::Mat m(24, 120, type);
    cv::theRNG().state = seed;
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(200));
    return m;
}

struct Session {
    int status;
    StandInCamera camera;
    Screen screen;
};

Session run(int frames, std::vector<int> keys) {
    Session r{};
    for (int i = 0; i < frames; ++i) r.camera.frames.push_back(frame(i + 1));
    Keys k{std::move(keys)};
    r.status = tint_frames(r.camera, std::ref(r.screen), std::ref(k));
    return r;
}

}  // namespace

TEST(TintFrames, ShowsEveryFrameTintedUntilTheCameraHasNoMore) {
    const Session r = run(4, {});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.screen.shown.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(cv::norm(r.screen.shown[i], fixtures::tinted(r.camera.frames[i]), cv::NORM_INF), 0) << i;
    EXPECT_EQ(r.camera.reads, 5u) << "the first missing frame ends the loop";
}

TEST(TintFrames, EndsOnlyOnAKeyWhoseLowEightBitsAreEscape) {
    const struct {
        int key;
        bool ends;
    } cases[] = {
        {27, true},           {27 | 0x100000, true}, {27 | 0x10000, true}, {27 + 256, true},
        {-1, false},          {'a', false},          {' ', false},         {0x1B00, false},
        {'a' | 0x100000, false}, {155, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        const Session r = run(5, {-1, c.key, -1});
        EXPECT_EQ(r.status, 0);
        // Escape ends the loop after the frame on screen when it came.
        EXPECT_EQ(r.screen.shown.size(), c.ends ? 2u : 5u);
    }
}

TEST(TintFrames, TintsTheCamerasOwnBufferWithoutACopyOrANewBufferPerFrame) {
    const Session r = run(6, {});
    ASSERT_EQ(r.screen.buffers.size(), 6u);
    EXPECT_EQ(r.screen.buffers, r.camera.written) << "the window gets the camera's buffer";
    EXPECT_EQ(r.camera.fresh_buffers, 1) << "only the first frame finds no buffer to fill";
    for (const uchar* b : r.camera.written) EXPECT_EQ(b, r.camera.written.front());
}

TEST(TintFrames, StopsWithAMessageOnAFrameItCannotTint) {
    for (int type : {CV_8UC1, CV_8UC4, CV_16UC3}) {
        SCOPED_TRACE(type);
        StandInCamera camera;
        camera.frames = {frame(1), frame(2, type), frame(3)};
        Screen screen;
        testing::internal::CaptureStderr();
        const int status = tint_frames(camera, std::ref(screen), [] { return -1; });
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "livetint: the camera delivers frames that are not 8-bit colour\n");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(screen.shown.size(), 1u);
    }
}

TEST(TintFrames, ShowsNothingWhenTheCameraGivesNoFrame) {
    const Session r = run(0, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.screen.shown.empty());
}
