// livetint's loop and window, fed with a still picture in place of a camera:
// shows what livetint shows where no camera is at hand (it made
// docs/livetint.png). Escape ends it.
//   livetint-preview PICTURE

#include <cstdio>
#include <string>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include "showing.hpp"
#include "key_wait.hpp"
#include "tint_frames.hpp"

namespace {

// A camera that sees the same scene in every frame.
struct StillCamera {
    cv::Mat scene;
    Read read(cv::Mat& frame) {
        scene.copyTo(frame);
        return Read::frame;
    }
    std::string sends() const { return "still pictures"; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: livetint-preview PICTURE\n");
        return 2;
    }
    StillCamera camera{cv::imread(argv[1], cv::IMREAD_COLOR)};
    if (camera.scene.empty()) {
        std::fprintf(stderr, "livetint-preview: cannot read picture \"%s\"\n", argv[1]);
        return 1;
    }
    cv::namedWindow("video", window_flags);
    const int status = tint_frames(
        camera, [](const cv::Mat& frame) { cv::imshow("video", frame); }, [] { return wait_key({"video"}, 33); });
    cv::destroyWindow("video");
    return status;
}
