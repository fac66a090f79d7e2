#pragma once
// livetint's capture loop. It takes the camera, the window, the key wait and
// the clock as parameters so that tests can drive it with a stand-in camera,
// scripted keys and a clock of their own; livetint passes its camera
// (newest_frame.hpp), cv::imshow, a wait_key that ends when the next frame
// is due (33 ms at most) and the steady clock.

#include <cstdio>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "clock.hpp"
#include "key_wait.hpp"
#include "saturate_sv.hpp"

// What a read of the camera gives: a frame; no frame now (none has come yet,
// or the one that came was damaged and is skipped), so that the window is
// served and the camera asked again; a frame that came but cannot be shown
// (a format or layout livetint cannot convert), skipped the same way; or
// the end of the camera (gone, or it cannot stream).
enum class Read { frame, none, unshowable, ended };

// How long the camera may send nothing before livetint gives up on it; the
// message that says so names the time.
constexpr int stall_seconds = 5;
inline void say_camera_stalled() {
    static_assert(stall_seconds == 5, "the message names the time");
    std::fprintf(stderr, "livetint: the camera has sent no frame for 5 seconds\n");
}

// Escape, as the library's key wait reports it: 27, in the low 16 bits.
// Above them a backend may report the modifiers held (GTK puts its
// modifier state there); bits 8 to 15 belong to the key itself, so that
// keys whose X keysym merely ends in 0x1b (t with comma below, 0x100021b)
// are not Escape. A wait that reports X keysyms gives Escape's, 0xff1b.
inline bool is_escape(int key) { return (key & 0xFFFF) == 27 || key == 0xFF1B; }

// What livetint says when the camera sends only frames it cannot show;
// `sends` says what they are ("NV12 frames of 641×481").
inline void say_camera_sends(const std::string& sends) {
    std::fprintf(stderr, "livetint: the camera sends %s, which livetint cannot show\n", sends.c_str());
}

// What livetint says, on standard output and without a line end, when it
// has no camera to show.
inline void say_camera_not_found() {
    std::printf("camera not found");
    std::fflush(stdout);
}

struct SteadyClockMs {
    double operator()() const { return ::now_ms(); }
};

// Reads frames from `camera` into one buffer, tints each in place and shows
// it, until the camera ends, the key wait yields Escape or reports the
// window closed. Returns 0 then, or 1 after one line: "camera not found"
// when the camera ended or stalled before its first frame, a line on stderr
// when it stalled later or sent frames that cannot be tinted, or, when the
// frames that came since the last one shown (if any) could not be shown, a
// line that says what the camera sends.
//   camera.read(cv::Mat&) -> Read,  camera.sends() -> std::string,
//   show(const cv::Mat&),  wait_key() -> int,  now_ms() -> double
template <class Camera, class Show, class WaitKey, class NowMs = SteadyClockMs>
int tint_frames(Camera& camera, Show show, WaitKey wait_key, NowMs now_ms = {}) {
    cv::Mat frame;  // the camera fills this same buffer frame after frame
    bool shown = false, unshowable = false;  // unshowable: since the last frame shown
    double last_ms = now_ms();  // when the last frame came, or the loop began
    for (;;) {
        const Read got = camera.read(frame);
        if (got == Read::unshowable) unshowable = true;
        if (got == Read::ended) break;
        if (got == Read::frame) {
            try {
                saturate_sv(frame);
            } catch (const std::invalid_argument&) {
                std::fprintf(stderr, "livetint: the camera delivers frames that are not 8-bit colour\n");
                return 1;
            }
            show(frame);
            shown = true;
            unshowable = false;
            last_ms = now_ms();
        } else if (now_ms() - last_ms >= stall_seconds * 1000.0) {
            if (!shown || unshowable) break;
            say_camera_stalled();
            return 1;
        }
        const int key = wait_key();
        if (key == window_closed || is_escape(key)) return 0;  // closed: never show it again
    }
    if (unshowable) {
        say_camera_sends(camera.sends());
        return 1;
    }
    if (shown) return 0;
    say_camera_not_found();  // it opened, but not one frame came
    return 1;
}
