#pragma once
// livetint's capture loop. It takes the camera, the window and the key wait
// as parameters so that tests can drive it with a stand-in camera and
// scripted keys; livetint passes its camera (newest_frame.hpp), cv::imshow
// and a wait_key that ends when the next frame is due (33 ms at most).

#include <cstdio>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "key_wait.hpp"
#include "saturate_sv.hpp"

// Reads frames from `capture` into one buffer, tints each in place and shows
// it, until there is no frame, the key wait yields Escape (in its low 8 bits)
// or reports the window closed. Returns 0 then, or 1 after a message when a frame cannot be tinted.
//   capture.read(cv::Mat&) -> bool,  show(const cv::Mat&),  wait_key() -> int
template <class Capture, class Show, class WaitKey>
int tint_frames(Capture& capture, Show show, WaitKey wait_key) {
    cv::Mat frame;  // the camera fills this same buffer frame after frame
    while (capture.read(frame)) {
        try {
            saturate_sv(frame);
        } catch (const std::invalid_argument&) {
            std::fprintf(stderr, "livetint: the camera delivers frames that are not 8-bit colour\n");
            return 1;
        }
        show(frame);
        const int key = wait_key();
        if (key == window_closed) break;  // the user closed the window: never show it again
        const auto c = static_cast<signed char>(key & 0xFF);
        if (c == 27) break;
    }
    return 0;
}
