// livetint's camera read against a stand-in for the library's V4L2 capture,
// with frames waiting in the driver's buffers.

#include <deque>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "newest_frame.hpp"

namespace {

// Behaves as the library's V4L2 backend does, seen from outside: grab()
// takes the oldest waiting frame or waits for the next; grab_newer() takes a
// waiting one without waiting, and after it neither grab takes another until
// the frame is retrieved (the library marks it pending).
struct QueuedCamera {
    std::deque<int> waiting;  // frame numbers in the driver's buffers, oldest first
    std::deque<int> coming;   // what a waiting grab() gets next
    int taken = 0;            // the frame grabbed last
    bool pending = false;
    int decoded = 0;

    bool grab() {
        if (pending) return true;
        if (waiting.empty() && !coming.empty()) {
            waiting.push_back(coming.front());
            coming.pop_front();
        }
        return take();
    }
    bool grab_newer() {
        if (pending) return true;
        pending = take();
        return pending;
    }
    bool retrieve(cv::Mat& out) {
        if (!taken) return false;
        pending = false;
        out.create(2, 2, CV_8UC1);
        out.setTo(taken);
        ++decoded;
        return true;
    }

private:
    bool take() {
        if (waiting.empty()) return false;
        taken = waiting.front();
        waiting.pop_front();
        return true;
    }
};

}  // namespace

TEST(NewestFrame, HandsBackTheNewestWaitingFrameOrWaitsForTheNext) {
    const struct {
        std::deque<int> waiting, coming;
        int read;
    } cases[] = {
        {{}, {7}, 7},            // nothing waits: the next to come
        {{3}, {4}, 3},           // one waits: it, without waiting for more
        {{3, 4, 5}, {6}, 5},     // several: the newest, the older ones passed over
        {{1, 2, 3, 4}, {}, 4},   // all four buffers full
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.waiting.size() << " waiting");
        QueuedCamera camera{c.waiting, c.coming};
        cv::Mat frame;
        ASSERT_TRUE(read_newest(camera, frame));
        EXPECT_EQ(frame.at<uchar>(0, 0), c.read);
        EXPECT_TRUE(camera.waiting.empty()) << "no frame older than the one read is left";
        EXPECT_EQ(camera.coming.size(), c.waiting.empty() ? 0u : c.coming.size()) << "waits only when nothing waits";
    }
}

TEST(NewestFrame, ReportsNoFrameWhenTheCameraHasNone) {
    QueuedCamera camera;
    cv::Mat frame;
    EXPECT_FALSE(read_newest(camera, frame));
    EXPECT_EQ(camera.decoded, 0);
}

TEST(NewestFrame, DecodesIntoTheSameBufferFrameAfterFrame) {
    QueuedCamera camera{{1, 2, 3}, {4, 5, 6}};
    cv::Mat frame;
    ASSERT_TRUE(read_newest(camera, frame));
    const uchar* buffer = frame.data;
    for (int n : {4, 5, 6}) {
        ASSERT_TRUE(read_newest(camera, frame));
        EXPECT_EQ(frame.at<uchar>(0, 0), n);
        EXPECT_EQ(frame.data, buffer);
    }
}

TEST(NewestFrame, TheKeyWaitEndsWhenTheNextFrameIsDueAndNeverAfterItsBound) {
    const struct {
        double made, frame, now;
        int wait;
        const char* what;
    } cases[] = {
        {1000, 1000.0 / 30, 1005, 28, "30 fps, 5 ms into the pass: ends just before the next frame"},
        {1000, 1000.0 / 30, 1000, 33, "30 fps, at once"},
        {1000, 1000.0 / 60, 1003, 13, "60 fps"},
        {1000, 100, 1010, 33, "10 fps: never more than the bound"},
        {1000, 1000.0 / 30, 1034, 1, "the next frame is there already: the shortest wait that ends"},
        {1000, 1000.0 / 30, 1500, 1, "long overdue"},
        {1000, 0, 1001, 33, "a camera that does not say its rate: the bound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ms_to_next_frame(c.made, c.frame, c.now, 33), c.wait);
    }
}
