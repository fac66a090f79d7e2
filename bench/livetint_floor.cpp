// livetint's work without a camera: each pass takes the emulated camera's
// 640x480 YUYV frame of the moment (made ahead, one of four that take
// turns, as a driver's four buffers do, at the camera's rate), converts it
// to BGR, tints it and shows it as livetint does, on one thread, then waits
// for the next frame's time. Its
// processor time is the floor of livetint's: what is left when reading the
// camera costs nothing. livetint-lag runs it beside livetint (--peer floor).
//   build/bench/livetint-floor [FPS]   (30)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "clock.hpp"
#include "frame_pattern.h"
#include "key_wait.hpp"
#include "newest_frame.hpp"
#include "placement.hpp"
#include "saturate_sv.hpp"
#include "showing.hpp"
#include "tint_frames.hpp"
#include "toolkit.hpp"

int main(int argc, char** argv) {
    const int fps = argc > 1 ? std::atoi(argv[1]) : 30;
    if (fps < 1 || fps > 240) return 2;
    cv::setNumThreads(1);  // as livetint
    // Making the frames is the camera's work.
    std::vector<cv::Mat> frames;
    for (int n = 1; n <= 4; ++n) {
        frames.emplace_back(CAMERA_HEIGHT, CAMERA_WIDTH, CV_8UC2);
        camera_fill_yuyv(frames.back().data, static_cast<uint32_t>(n));
    }
    cv::namedWindow("video", window_flags);
    cv::Mat frame;
    const double start = now_ms(), frame_ms = 1000.0 / fps;
    bool placed = false;
    for (int64_t n = 0;; ++n) {
        // The next frame, or the newest where passes fell behind; waited for
        // as a read waits for the camera's.
        n = std::max(n, static_cast<int64_t>((now_ms() - start) / frame_ms));
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(start + static_cast<double>(n) * frame_ms - now_ms()));
        cv::cvtColor(frames[static_cast<size_t>(n % static_cast<int64_t>(frames.size()))], frame, cv::COLOR_YUV2BGR_YUYV);
        saturate_sv(frame);
        show_fitted({{"video", frame}});
        if (!placed) {
            place_in_rows({"video"});
            pictures_cover_window("video");
        }
        placed = true;
        const int key = wait_key({"video"}, ms_to_next_frame(start + static_cast<double>(n) * frame_ms, frame_ms, now_ms(), 33));
        if (key == window_closed || is_escape(key)) break;
    }
    cv::destroyWindow("video");
    return 0;
}
