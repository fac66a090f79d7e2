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
// ends, or stalls when `stalls`, or goes on sending frames that cannot be
// shown when `unshowable`. An empty frame is a read that found no
// frame (none had come, or a damaged one was passed over). Each read that
// finds none takes `wait_ms` of the clock, as the real read's wait does.
struct StandInCamera {
    std::vector<cv::Mat> frames;
    bool stalls = false;
    bool unshowable = false;
    double* clock_ms = nullptr;
    double wait_ms = 33;
    size_t reads = 0;
    int fresh_buffers = 0;               // reads that found no buffer of the right shape
    std::vector<const uchar*> written;   // where each frame went

    Read read(cv::Mat& out) {
        ++reads;
        if (reads > frames.size() && unshowable) {
            none();
            return Read::unshowable;
        }
        if (reads > frames.size()) return stalls ? none() : Read::ended;
        const cv::Mat& next = frames[reads - 1];
        if (next.empty()) return none();
        if (out.size() != next.size() || out.type() != next.type()) ++fresh_buffers;
        next.copyTo(out);
        written.push_back(out.data);
        return Read::frame;
    }
    std::string sends() const { return "XY12 frames of 120×24"; }

private:
    Read none() {
        if (clock_ms) *clock_ms += wait_ms;
        return Read::none;
    }
};

struct FakeClock {
    double* ms;
    double operator()() const { return *ms; }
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
    size_t waits = 0;
    int operator()() {
        ++waits;
        return next < codes.size() ? codes[next++] : -1;
    }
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

TEST(TintFrames, EndsOnEscapeWithOrWithoutModifiersAndOnNoOtherKey) {
    const struct {
        int key;
        bool ends;
    } cases[] = {
        // Escape, as the key wait reports it with or without Shift, Alt or
        // Super held; with a backend's modifier bits above the low 16
        // (GTK's Shift, Ctrl, Alt, Num Lock).
        {27, true}, {27 | 0x10000, true}, {27 | 0x40000, true}, {27 | 0x80000, true}, {27 | 0x100000, true},
        {0xff1b, true},  // Escape's X keysym
        {-1, false}, {'a', false}, {' ', false}, {0x1B00, false}, {'a' | 0x100000, false}, {155, false},
        // Keys whose code ends in 0x1b, as the key wait reports them (their
        // X keysyms): t with comma below (Romanian), Devanagari CHA (Hindi),
        // e with caron, Thai PO PLA, the reversed single quote, the
        // full-width semicolon; and 0x11b, the low bits of e with caron.
        {0x100021b, false}, {0x100091b, false}, {0x100011b, false}, {0x1000e1b, false}, {0x100201b, false},
        {0x100ff1b, false}, {27 + 256, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key);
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

TEST(TintFrames, ACameraThatSendsNoFrameIsCameraNotFound) {
    for (const bool stalls : {false, true}) {
        SCOPED_TRACE(stalls ? "it stalls from the start" : "it ends at once (it could not stream)");
        double now = 0;
        StandInCamera camera;
        camera.stalls = stalls;
        camera.clock_ms = &now;
        Screen screen;
        Keys keys;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = tint_frames(camera, std::ref(screen), std::ref(keys), FakeClock{&now});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "camera not found");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(screen.shown.empty());
        if (stalls) {
            EXPECT_GE(now, stall_seconds * 1000.0) << "it waits a few seconds for the first frame";
            EXPECT_LE(now, stall_seconds * 1000.0 + 100);
            EXPECT_GE(keys.waits, 100u) << "the window is served meanwhile";
        }
    }
}

TEST(TintFrames, PassesOverReadsWithoutAFrameAndServesTheWindowMeanwhile) {
    double now = 0;
    StandInCamera camera;
    camera.clock_ms = &now;
    camera.frames = {frame(1), cv::Mat(), frame(2), cv::Mat(), cv::Mat(), cv::Mat(), frame(3)};
    Screen screen;
    Keys keys;
    const int status = tint_frames(camera, std::ref(screen), std::ref(keys), FakeClock{&now});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(screen.shown.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cv::norm(screen.shown[i], fixtures::tinted(frame(i + 1)), cv::NORM_INF), 0) << i;
    EXPECT_EQ(keys.waits, 7u) << "a key wait after every read";
}

TEST(TintFrames, EndsWithAMessageWhenTheCameraStallsAndOnEscapeAtOnceMeanwhile) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape during the stall" : "nothing pressed");
        double now = 0;
        StandInCamera camera;
        camera.clock_ms = &now;
        camera.frames = {frame(1), frame(2)};
        camera.stalls = true;
        Screen screen;
        Keys keys;
        if (escape) keys.codes = {-1, -1, -1, -1, -1, 27};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = tint_frames(camera, std::ref(screen), std::ref(keys), FakeClock{&now});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(screen.shown.size(), 2u);
        if (escape) {
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(status, 0);
            EXPECT_EQ(keys.waits, 6u);
        } else {
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "livetint: the camera has sent no frame for " +
                                                                  std::to_string(stall_seconds) + " seconds\n");
            EXPECT_EQ(status, 1);
            EXPECT_GE(now, stall_seconds * 1000.0);
            EXPECT_LE(now, stall_seconds * 1000.0 + 100);
        }
    }
}

TEST(TintFrames, FramesThatCannotBeShownEndInALineThatSaysWhatTheCameraSends) {
    for (const int shown_first : {0, 2}) {
        SCOPED_TRACE(shown_first ? "after frames that were shown" : "from the first frame on");
        double now = 0;
        StandInCamera camera;
        camera.clock_ms = &now;
        for (int i = 0; i < shown_first; ++i) camera.frames.push_back(frame(i + 1));
        camera.unshowable = true;
        Screen screen;
        Keys keys;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = tint_frames(camera, std::ref(screen), std::ref(keys), FakeClock{&now});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "not \"camera not found\": frames came";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "livetint: the camera sends XY12 frames of 120×24, which livetint cannot show\n");
        EXPECT_EQ(status, 1);
        EXPECT_EQ(screen.shown.size(), static_cast<size_t>(shown_first));
        EXPECT_LE(now, stall_seconds * 1000.0 + 100) << "it gives up as on a camera that stalls";
    }
}
