// The real livetint, without a camera and on the emulated V4L2 camera
// (tests/camera), preloaded at /dev/video0.

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera_picture.hpp"
#include "camera_report.hpp"
#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

TEST(Livetint, WithoutACameraSaysSoAndEndsWithStatusOne) {
    for (const auto& entry : std::filesystem::directory_iterator("/dev"))
        if (entry.path().filename().string().rfind("video", 0) == 0)
            GTEST_SKIP() << "this machine has a camera: " << entry.path();
    Display display;
    App app(display, LIVETINT, {"--help", "x"});
    EXPECT_EQ(app.wait_exit(30s), 1);
    EXPECT_EQ(app.out(), "camera not found");
    EXPECT_EQ(app.err(), "");
    EXPECT_TRUE(window_gone(display, "video"));
}

namespace {

// livetint on the emulated camera at `fps`, which is gone after `frames`
// (0: never).
class OnCamera {
public:
    explicit OnCamera(int fps, int frames = 0, Screen screen = {})
        : display_(screen),
          app_(display_, LIVETINT, {},
               {"LD_PRELOAD=" EMULATED_CAMERA, "EMULATED_CAMERA_FPS=" + std::to_string(fps),
                "EMULATED_CAMERA_FRAMES=" + std::to_string(frames), "EMULATED_CAMERA_REPORT=" + report_path(),
                // The library's V4L2 backend, even where GStreamer's camera source is installed.
                "OPENCV_VIDEOIO_PRIORITY_LIST=V4L2"}) {}

    Display& display() { return display_; }
    App& app() { return app_; }
    camera::Report report() const { return camera::read_report(report_path()).value_or(camera::Report{}); }

    // The tinted frame the screenshot should show, from the number it shows
    // (none when no whole frame can be read); remembers the number.
    cv::Mat expected(const cv::Mat& shot) {
        const auto place = camera::find_tinted_frame(shot);
        const auto n = place ? camera::frame_number(shot(*place)) : std::nullopt;
        if (!n) return {};
        last_shown_ = *n;
        return fixtures::tinted(camera::picture(*n));
    }
    ::testing::AssertionResult shows_a_frame() {
        return e2e::shows(display_, "video", [this](const cv::Mat& shot) { return expected(shot); });
    }
    uint32_t last_shown() const { return last_shown_; }

private:
    std::string report_path() const { return files_.path() + "/camera-report"; }

    TempDir files_;  // first: the others use it
    Display display_;
    App app_;
    uint32_t last_shown_ = 0;
};

}  // namespace

TEST(LivetintOnACamera, ShowsEachFrameTintedAsTheCameraDeliversIt) {
    OnCamera run(30);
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
    EXPECT_EQ(report["buffers"], 4) << "the library's own number of buffers";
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
        OnCamera run(c.fps, c.frames, c.ending == Ending::close_button ? managed_screen() : Screen{});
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
