// The key wait: a key in any of the program's windows, or one of them closed, or the time up.
#include "key_wait.hpp"

#include <algorithm>
#include <chrono>

#include <opencv2/highgui.hpp>

#include "keys.hpp"
#include "placement.hpp"
#include "showing.hpp"
#include "toolkit.hpp"
#include "window_events.hpp"
#include "window_record.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// How long a window may wait for its first picture off the screen while the
// program waits for keys (livetint, for a camera's first frame) before it
// is shown empty, for the user to see and close.
constexpr int held_ms = 1000;

bool any_closed(std::initializer_list<const char*> windows) {
    return std::any_of(windows.begin(), windows.end(), [](const char* title) { return !window_open(title); });
}

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A key of the library's, or one it dropped since it was held with Ctrl.
int key_pressed(int library_key) {
    const int with_ctrl = take_key_with_ctrl();
    if (library_key != -1 && !is_modifier(library_key)) return library_key;
    return with_ctrl;
}

// The library's own wait, in slices short enough to notice a closed window.
int sliced_wait(std::initializer_list<const char*> windows, int delay_ms) {
    constexpr int slice_ms = 50;
    const auto deadline = Clock::now() + std::chrono::milliseconds(delay_ms);
    for (;;) {
        int slice = slice_ms;
        if (delay_ms > 0) {
            slice = std::min(slice, remaining_ms(deadline));
            if (slice == 0) return -1;
        }
        show_held_longer_than(held_ms);
        const int key = key_pressed(cv::waitKeyEx(slice));
        if (key != -1) return key;
        if (any_closed(windows)) return window_closed;
        show_refitted();
        show_once_placed();
    }
}

}  // namespace

int wait_key(std::initializer_list<const char*> windows, int delay_ms) {
    // The library's Qt wait looks for a key every millisecond. Sleeping in
    // the event queue until an event comes, then taking the key the library
    // recorded, costs nothing while the user does nothing. Its poll for that
    // key sleeps a millisecond itself: it is asked only after a key press.
    serve_keys_first();
    if (!has_event_queue()) return sliced_wait(windows, delay_ms);
    const auto deadline = Clock::now() + std::chrono::milliseconds(delay_ms);
    static unsigned long polled_after = 0;  // the key presses seen when the library was asked last
    for (;;) {
        show_refitted();  // at the factor placement found meanwhile
        show_once_placed();
        show_held_longer_than(held_ms);
        if (keys_pressed() != polled_after) {
            polled_after = keys_pressed();
            const int key = key_pressed(cv::pollKey());
            // A wait with a time limit is one of many (livetint's, a frame
            // each): the program may go on after the key.
            if (key == -1 || delay_ms > 0) keys_spent();
            if (key != -1) return key;
        }
        if (any_closed(windows)) return window_closed;
        // The poll serves events too: placement may have asked for a factor
        // there, and no event may come to end the sleep.
        if (program_windows().refit_scale != 0.0) continue;
        int left = 0;
        if (delay_ms > 0) {
            left = remaining_ms(deadline);
            if (left == 0) return -1;
        }
        sleep_in_event_queue(left);
    }
}
