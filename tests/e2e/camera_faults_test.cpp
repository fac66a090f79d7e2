// livetint on a camera in trouble, and the keys that end it or do not:
// a camera that opens but cannot stream, one that sends damaged frames, one
// that stalls; keys whose codes end in Escape's byte.

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "on_camera.hpp"
#include "screen_file.hpp"

using namespace e2e;

TEST(LivetintOnACamera, ACameraThatCannotStreamIsCameraNotFoundAndStatusOne) {
    // ENOSPC: the USB bus has not the bandwidth for the stream; EIO: the
    // camera does not answer.
    for (const std::string error : {"ENOSPC", "EIO"}) {
        SCOPED_TRACE(error);
        OnCamera run({30, 0, "YUYV", false, {"EMULATED_CAMERA_STREAMON_ERROR=" + error}});
        EXPECT_EQ(run.app().wait_exit(30s), 1);
        EXPECT_EQ(run.app().out(), "camera not found");
        EXPECT_EQ(run.app().err(), "");
        EXPECT_TRUE(window_gone(run.display(), "video"));
        const camera::Report report = run.report();
        EXPECT_EQ(report.ioctls.count("STREAMON"), 1u) << "it tried to stream";
        EXPECT_EQ(report["closed"], 1) << "the camera is let go";
        EXPECT_EQ(report["produced"], 0);
    }
}

TEST(LivetintOnACamera, PassesOverEmptyAndCutOffFramesAndShowsTheNext) {
    // Of frames 1 to 150 of an MJPEG camera, two in three come damaged:
    // empty (bytesused 0) or cut off after a third of their bytes.
    std::string bad;
    std::set<uint32_t> damaged;
    for (uint32_t n = 1; n <= 150; ++n) {
        if (n % 3 == 0) continue;
        damaged.insert(n);
        bad += (bad.empty() ? "" : ",") + std::to_string(n) + (n % 3 == 1 ? ":empty" : ":short");
    }
    Screen screen;
    screen.width = 1280;
    screen.height = 1024;
    screen.in_file = true;  // read every 2 ms: a frame shown even once is seen
    OnCamera run({30, 0, "MJPEG", false, {"EMULATED_CAMERA_BAD_FRAMES=" + bad}}, screen);
    const camera::ScreenFile file(run.display().runtime_dir());
    std::optional<cv::Rect> place;
    for (const auto deadline = Clock::now() + patient(30s); !place && Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        cv::Mat bgr;
        cv::cvtColor(file.pixels(), bgr, cv::COLOR_BGRA2BGR);
        place = camera::find_tinted_frame(bgr);
    }
    ASSERT_TRUE(place) << "no tinted camera frame on the screen";
    const std::vector<camera::Sighting> seen = camera::watch(file.pixels()(*place), 2s);
    std::set<uint32_t> shown;
    for (const camera::Sighting& s : seen)
        if (s.frame) shown.insert(*s.frame);
    ASSERT_GE(shown.size(), 10u) << "whole frames go on being shown";
    for (uint32_t n : shown) EXPECT_EQ(damaged.count(n), 0u) << "damaged frame " << n << " was shown";
    // And what stands on the screen is a whole frame, tinted, exactly.
    EXPECT_TRUE(run.shows_a_frame());
    send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
    EXPECT_EQ(run.app().wait_exit(20s), 0);
    EXPECT_EQ(run.app().out(), "");
    EXPECT_EQ(run.app().err(), "");
}

TEST(LivetintOnACamera, AStalledCameraKeepsTheWindowServedAndEndsWithALineAfterFiveSeconds) {
    enum class Ending { nothing, escape, close_button };
    const struct {
        const char* how;
        int stall_after;  // frames before the stall
        Ending ending;
        int status;
        const char* out;
        const char* err;
        const char* manager = "";  // for the close button
    } cases[] = {
        {"a stall after 15 frames, nothing pressed", 15, Ending::nothing, 1, "",
         "livetint: the camera has sent no frame for 5 seconds\n"},
        {"a stall after 15 frames, then Escape", 15, Ending::escape, 0, "", ""},
        {"a stall after 15 frames, then the close button (openbox)", 15, Ending::close_button, 0, "", "", "openbox"},
        {"a stall after 15 frames, then the close button (xfwm4)", 15, Ending::close_button, 0, "", "", "xfwm4"},
        {"no first frame, then the close button (mutter)", 0, Ending::close_button, 0, "", "", "mutter"},
        {"no first frame, nothing pressed", 0, Ending::nothing, 1, "camera not found", ""},
        {"no first frame, then Escape", 0, Ending::escape, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        OnCamera run({30, 0, "YUYV", false, {"EMULATED_CAMERA_STALL=" + std::to_string(c.stall_after)}},
                     c.ending == Ending::close_button ? managed_screen(1920, 1080, c.manager) : Screen{});
        const std::string window = find_window(run.display(), "video");
        ASSERT_FALSE(window.empty());
        if (c.stall_after) {
            ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) {
                const cv::Mat want = run.expected(shot);
                return run.last_shown() == static_cast<uint32_t>(c.stall_after) ? want : cv::Mat();
            })) << "the last frame before the stall stays on the screen";
        }
        std::this_thread::sleep_for(1s);  // well into the stall
        ASSERT_TRUE(run.app().running());
        const auto asked = Clock::now();
        if (c.ending == Ending::escape) send_keys(run.display(), window, {"Escape"});
        if (c.ending == Ending::close_button) close_window(run.display(), "video");
        EXPECT_EQ(run.app().wait_exit(30s), c.status);
        if (c.ending != Ending::nothing) {
            EXPECT_LT(Clock::now() - asked, 3s) << "at once, not at the end of the stall";
        }
        EXPECT_EQ(run.app().out(), c.out);
        EXPECT_EQ(run.app().err(), c.err);
        EXPECT_TRUE(window_gone(run.display(), "video"));
        EXPECT_TRUE(run.report().released());
    }
}

TEST(LivetintOnACamera, KeysWhoseCodesEndInEscapesByteEndNothingEscapeWithModifiersEnds) {
    // As X keysyms: t with comma below (Romanian), Devanagari CHA (Hindi),
    // e with caron, Thai PO PLA, the reversed single quote, the full-width
    // semicolon; each code's low byte is 0x1b.
    const std::vector<std::string> not_escape = {"U021B", "U091B", "U011B", "U0E1B", "U201B", "UFF1B"};
    for (const std::string escape : {"shift+Escape", "super+Escape", "ctrl+shift+Escape"}) {
        SCOPED_TRACE(escape);
        OnCamera run({30}, managed_screen());
        const std::string window = find_window(run.display(), "video");
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(run.shows_a_frame());
        type_keys(run.display(), window, not_escape);
        const uint32_t before = run.last_shown();
        ASSERT_TRUE(e2e::shows(run.display(), "video", [&](const cv::Mat& shot) {
            const cv::Mat want = run.expected(shot);
            return run.last_shown() > before + 15 ? want : cv::Mat();
        })) << "still running, half a second of frames after the keys";
        EXPECT_TRUE(run.app().running());
        type_keys(run.display(), window, {escape});
        EXPECT_EQ(run.app().wait_exit(20s), 0);
        EXPECT_EQ(run.app().err(), "");
    }
}
