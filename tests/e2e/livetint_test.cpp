// The real livetint, without a camera and on the emulated V4L2 camera
// (tests/camera), preloaded at /dev/video0. Nothing pins the library's
// capture backend: where GStreamer's camera source is installed, the library
// could read the camera through it, as on a GNOME desktop.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "on_camera.hpp"
#include "screen_file.hpp"

using namespace e2e;

namespace {

// How long a process's main thread has been ready to run but kept waiting
// for a processor, in ns: the scheduler's own count (/proc/PID/schedstat).
int64_t waited_for_a_processor(pid_t pid) {
    std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/schedstat"));
    int64_t ran = 0, waited = 0;
    stat >> ran >> waited;
    return waited;
}

}  // namespace

TEST(Livetint, WithoutACameraSaysSoAndEndsWithStatusOne) {
    for (const auto& entry : std::filesystem::directory_iterator("/dev"))
        if (entry.path().filename().string().rfind("video", 0) == 0)
            GTEST_SKIP() << "this machine has a camera: " << entry.path();
    Display display;
    App app(display, livetint().built, {"--help", "x"}, {gstreamer_registry});
    EXPECT_EQ(app.wait_exit(30s), 1);
    EXPECT_EQ(app.out(), "camera not found");
    EXPECT_EQ(app.err(), "");
    EXPECT_TRUE(window_gone(display, "video"));
}

TEST(LivetintOnACamera, ShowsEachFrameTintedAsTheCameraDeliversIt) {
    OnCamera run({30});
    ASSERT_FALSE(find_window(run.display(), "video").empty());
    ASSERT_TRUE(run.shows_a_frame());
    const uint32_t first = run.last_shown();
    EXPECT_GE(first, 1u);
    // Frames go on coming: a later screenshot shows a later frame, as exactly.
    ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) {
        const cv::Mat want = run.expected(shot);
        return run.last_shown() > first ? want : cv::Mat();
    }));
    send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
    EXPECT_EQ(run.app().wait_exit(20s), 0);
    EXPECT_EQ(run.app().out(), "") << "it found the camera";
    EXPECT_EQ(run.app().err(), "");
    const camera::Report report = run.report();
    EXPECT_EQ(report["buffers"], 4) << "as many buffers as the library's V4L2 backend asks for";
    EXPECT_EQ(report.ioctls.count("ENUM_FMT"), 0u) << "no other backend tried the camera first";
    EXPECT_GE(report["dequeued"], run.last_shown());
}

TEST(LivetintOnACamera, EndsWithStatusZeroAndReleasesTheCamera) {
    enum class Ending { escape, close_button, camera_stops };
    const struct {
        const char* how;
        Ending ending;
        int fps, frames;
    } cases[] = {
        {"Escape", Ending::escape, 60, 0},
        {"the title bar's close button", Ending::close_button, 30, 0},
        {"the camera stops delivering frames", Ending::camera_stops, 15, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        OnCamera run({c.fps, c.frames}, c.ending == Ending::close_button ? managed_screen() : Screen{});
        const std::string window = find_window(run.display(), "video");
        ASSERT_FALSE(window.empty());
        if (c.ending != Ending::camera_stops) {
            ASSERT_TRUE(run.shows_a_frame());
        }
        if (c.ending == Ending::escape) send_keys(run.display(), window, {"Escape"});
        if (c.ending == Ending::close_button) {
            close_window(run.display(), "video");
            std::this_thread::sleep_for(1s);  // a window shown again after closing would be back by now
            EXPECT_TRUE(window_gone(run.display(), "video"));
        }
        EXPECT_EQ(run.app().wait_exit(30s), 0);
        const camera::Report report = run.report();
        EXPECT_TRUE(report.released()) << "stream off " << report["streamoff"] << ", mappings left "
                                       << report["mapped"] << ", closed " << report["closed"];
        EXPECT_GT(report["dequeued"], 0);
        if (c.frames) {
            EXPECT_EQ(report["produced"], c.frames);
        }
        EXPECT_TRUE(window_gone(run.display(), "video"));
        EXPECT_EQ(run.app().out(), "");
        EXPECT_EQ(run.app().err(), "");
    }
}

TEST(LivetintOnACamera, ShowsEveryFrameOfA30FpsCamera) {
    Screen screen;
    screen.width = 1280;
    screen.height = 1024;
    screen.in_file = true;  // read every 2 ms, fast enough to see each frame
    OnCamera run({30}, screen);
    const camera::ScreenFile file(run.display().runtime_dir());
    std::optional<cv::Rect> place;
    for (const auto deadline = Clock::now() + patient(30s); !place && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        cv::Mat bgr;
        cv::cvtColor(file.pixels(), bgr, cv::COLOR_BGRA2BGR);
        place = camera::find_tinted_frame(bgr);
    }
    ASSERT_TRUE(place) << "no tinted camera frame on the screen";
    // livetint draws each frame and its X server puts it on the screen.
    const auto waited = [&] {
        return waited_for_a_processor(run.app().pid()) + waited_for_a_processor(run.display().server_pid());
    };
    const int64_t waited_before = waited();
    const std::vector<camera::Sighting> seen = camera::watch(file.pixels()(*place), 4s);
    const int64_t waited_ns = waited() - waited_before;
    send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
    EXPECT_EQ(run.app().wait_exit(20s), 0);

    // Between two readings the frames in between were never on the screen,
    // unless the readings stand so far apart (this test's own thread kept
    // from running) that one could have come and gone unseen.
    constexpr int64_t kGapNs = 15'000'000;  // under half a frame time
    std::set<uint32_t> shown;
    long missed = 0, unseen = 0;
    std::optional<camera::Sighting> last;
    for (const camera::Sighting& s : seen) {
        if (!s.frame) continue;
        shown.insert(*s.frame);
        if (last && *s.frame > *last->frame + 1) {
            const long skipped = static_cast<long>(*s.frame - *last->frame - 1);
            (s.ns - last->ns > kGapNs ? unseen : missed) += skipped;
        }
        ASSERT_GE(*s.frame, last ? *last->frame : 0u) << "a frame older than one shown before";
        last = s;
    }
    ASSERT_GE(shown.size(), 60u) << "frames seen in 4 s";
    const long judged = static_cast<long>(*std::max_element(shown.begin(), shown.end()) - *shown.begin() + 1) - unseen;
    // Every frame, but for those a machine this busy kept from the screen: a
    // pass kept waiting for a processor for half a frame time on top of its
    // own work can lose one. The margin is for the rest of the machine's
    // doing. A loop that waits its whole 33 ms after each pass misses one
    // frame in twelve.
    constexpr int64_t kHalfFrameNs = 1'000'000'000 / 30 / 2;
    const long kept_away = static_cast<long>(waited_ns / kHalfFrameNs);
    EXPECT_LE(std::max(0L, missed - kept_away) * 100, judged * 3)
        << missed << " of " << judged << " frames never shown (" << unseen << " more could not be judged); "
        << waited_ns / 1'000'000 << " ms waiting for a processor excuse " << kept_away;
    EXPECT_EQ(run.report()["dropped"], 0) << "the driver had no buffer free";
}

TEST(LivetintOnACamera, ShowsACameraThatOffersOnlyOneOtherFormat) {
    const struct {
        const char* format;
        const char* how;
        int tolerance;
    } cases[] = {
        {"MJPEG", "the library's V4L2 backend decodes it", 0},
        // GStreamer's conversion makes the light level 253.
        {"YVYU", "the library's V4L2 backend refuses it: another backend (GStreamer's camera source) reads it", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.how);
        OnCamera run({30, 0, c.format});
        ASSERT_FALSE(find_window(run.display(), "video").empty());
        ASSERT_TRUE(run.shows_a_frame(c.tolerance));
        const uint32_t first = run.last_shown();
        ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) {
            run.expected(shot);  // reads the frame's number
            return run.last_shown() > first ? shot : cv::Mat();
        })) << "frames go on coming";
        send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
        EXPECT_EQ(run.app().wait_exit(20s), 0);
        EXPECT_EQ(run.app().out(), "") << "it found the camera";
        EXPECT_EQ(run.app().err(), "");
    }
}

TEST(LivetintOnACamera, ABusyCameraIsCameraNotFoundAndStatusOne) {
    OnCamera run({30, 0, "YUYV", true});
    EXPECT_EQ(run.app().wait_exit(30s), 1);
    EXPECT_EQ(run.app().out(), "camera not found");
    EXPECT_EQ(run.app().err(), "");
    EXPECT_TRUE(window_gone(run.display(), "video"));
}

TEST(LivetintOnACamera, ABackendOrderTheUserSetsDecides) {
    OnCamera run({30, 0, "YUYV", false, {"OPENCV_VIDEOIO_PRIORITY_LIST=GSTREAMER"}});
    ASSERT_FALSE(find_window(run.display(), "video").empty());
    ASSERT_TRUE(run.shows_a_frame(4));
    send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
    EXPECT_EQ(run.app().wait_exit(20s), 0);
    EXPECT_EQ(run.app().err(), "");
    // GStreamer's camera source asks the camera for its formats; the
    // library's V4L2 backend tries formats of its own list instead.
    EXPECT_GT(run.report().ioctls.count("ENUM_FMT"), 0u) << "read through GStreamer";
}

// Raw formats at sizes whose lines the library's own conversion gets wrong
// (NV12's channels swapped, the rows of 1366- and 641-pixel-wide frames
// sheared): every frame shown is the camera's picture, channel for channel.
// The dark squares are in colour, so that swapped channels or shifted rows
// cannot pass.
TEST(LivetintOnACamera, ShowsEveryRawFormatExactlyAtAnySize) {
    const struct {
        const char* format;
        cv::Size size;
    } cases[] = {
        {"NV12", {640, 480}}, {"YUYV", {1366, 768}}, {"YUYV", {641, 481}}, {"NV12", {641, 481}}, {"RGB24", {641, 481}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        Camera camera{30, 0, c.format};
        camera.size = c.size;
        camera.colours = true;
        OnCamera run(camera);
        ASSERT_FALSE(find_window(run.display(), "video").empty());
        ASSERT_TRUE(run.shows_a_frame());
        const uint32_t first = run.last_shown();
        ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) {
            const cv::Mat want = run.expected(shot);
            return run.last_shown() > first ? want : cv::Mat();
        })) << "frames go on coming, as exactly";
        send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
        EXPECT_EQ(run.app().wait_exit(20s), 0);
        EXPECT_EQ(run.app().out(), "");
        EXPECT_EQ(run.app().err(), "");
    }
}

// An MJPEG camera that changes its frame size mid-stream: the window takes
// the new size, as at start, and goes on showing every frame.
TEST(LivetintOnACamera, FollowsAFrameSizeChangeMidStream) {
    constexpr uint32_t kResizeAt = 30;  // a second in
    const cv::Size wide(1280, 720);
    OnCamera run({30, 0, "MJPEG", false, {"EMULATED_CAMERA_RESIZE=" + std::to_string(kResizeAt) + ":1280x720"}});
    ASSERT_FALSE(find_window(run.display(), "video").empty());
    ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) { return run.expected(shot); }))
        << "the first frames at 640x480";
    ASSERT_LT(run.last_shown(), kResizeAt) << "the test's start was too slow to see the first size";
    ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) { return run.expected(shot, wide); }))
        << "frames at the new size";
    const uint32_t first = run.last_shown();
    EXPECT_GE(first, kResizeAt);
    ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) {
        const cv::Mat want = run.expected(shot, wide);
        return run.last_shown() > first ? want : cv::Mat();
    })) << "frames go on coming at the new size";
    send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
    EXPECT_EQ(run.app().wait_exit(20s), 0);
    EXPECT_EQ(run.app().out(), "");
    EXPECT_EQ(run.app().err(), "");
}
