#pragma once
// livetint on the emulated V4L2 camera (tests/camera), preloaded at
// /dev/video0, for the tests that run it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera_picture.hpp"
#include "camera_report.hpp"
#include "fixtures.hpp"
#include "harness.hpp"

namespace e2e {

// GStreamer keeps its list of plugins in the build tree, not in $HOME.
inline const std::string gstreamer_registry = "GST_REGISTRY=" GSTREAMER_REGISTRY;

// The emulated camera of one run (tests/camera/emulated_camera.c).
struct Camera {
    int fps = 30;
    int frames = 0;  // made before it is gone; 0: never gone
    std::string format = "YUYV";
    bool busy = false;
    std::vector<std::string> env = {};  // more of livetint's environment
    cv::Size size = {CAMERA_WIDTH, CAMERA_HEIGHT};  // its frames' size
    bool colours = false;  // the dark squares in colour
};

// livetint on the emulated camera, set as the test wants it. Unlike Running
// it looks for no window: some cameras are never shown.
class OnCamera {
public:
    explicit OnCamera(const Camera& camera, Screen screen = {})
        : size_(camera.size), colours_(camera.colours), display_(screen), app_(display_, livetint().built, {}, environment(camera)) {}

    Display& display() { return display_; }
    App& app() { return app_; }
    camera::Report report() const { return camera::read_report(report_path()).value_or(camera::Report{}); }

    // The tinted frame the screenshot should show, from the number it shows
    // (none when no whole frame of `size` can be read); remembers the number.
    cv::Mat expected(const cv::Mat& shot) { return expected(shot, size_); }
    cv::Mat expected(const cv::Mat& shot, cv::Size size) {
        const auto place = camera::find_tinted_frame(shot, size);
        const auto n = place ? camera::frame_number(shot(*place)) : std::nullopt;
        if (!n) return {};
        last_shown_ = *n;
        return fixtures::tinted(camera::picture(*n, size, colours_));
    }
    // `tolerance`: how far each channel of each pixel may be off, for a
    // backend that converts the camera's colours its own way.
    ::testing::AssertionResult shows_a_frame(int tolerance = 0) {
        return e2e::shows(display_, livetint().titles.front(), [this, tolerance](const cv::Mat& shot) {
            const cv::Mat want = expected(shot);
            if (tolerance == 0 || want.empty() || shot.size() != want.size()) return want;
            cv::Mat off;
            cv::absdiff(shot, want, off);
            return cv::norm(off, cv::NORM_INF) <= tolerance ? shot : want;
        });
    }
    uint32_t last_shown() const { return last_shown_; }

private:
    std::string report_path() const { return files_.path() + "/camera-report"; }
    std::vector<std::string> environment(const Camera& camera) const {
        std::vector<std::string> env = livetint().env;  // the emulated camera, preloaded
        env.insert(env.end(), {"EMULATED_CAMERA_FPS=" + std::to_string(camera.fps),
                               "EMULATED_CAMERA_FRAMES=" + std::to_string(camera.frames),
                               "EMULATED_CAMERA_FORMAT=" + camera.format, "EMULATED_CAMERA_REPORT=" + report_path()});
        if (camera.busy) env.push_back("EMULATED_CAMERA_BUSY=1");
        if (camera.colours) env.push_back("EMULATED_CAMERA_COLOURS=1");
        env.push_back("EMULATED_CAMERA_SIZE=" + std::to_string(camera.size.width) + "x" + std::to_string(camera.size.height));
        env.insert(env.end(), camera.env.begin(), camera.env.end());
        return env;
    }

    cv::Size size_;
    bool colours_;
    TempDir files_;  // first: the others use it
    Display display_;
    App app_;
    uint32_t last_shown_ = 0;
};


}  // namespace e2e
