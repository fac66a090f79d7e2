#include "key_wait.hpp"
#include "window_events.hpp"

#include <algorithm>
#include <chrono>

#include <opencv2/highgui.hpp>

#ifdef CVDEMOS_QT_WINDOWS
#include <QAbstractEventDispatcher>
#include <QTimer>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The library reports a key pressed alone by its X keysym. Modifiers have
// codes of their own there; their low byte alone would collide with Latin-1
// letters (Alt_L, 0xffe9, has the low byte of e acute).
bool is_modifier(int key) {
    return (key >= 0xffe1 && key <= 0xffee)     // Shift, Ctrl, Caps and Shift Lock, Meta, Alt, Super, Hyper
           || key == 0xff7e || key == 0xff7f     // Mode_switch, Num_Lock
           || (key >= 0xfe01 && key <= 0xfe13);  // ISO level and group keys: AltGr is ISO_Level3_Shift
}

bool any_closed(std::initializer_list<const char*> windows) {
    for (const char* title : windows) {
        if (closed_by_user(title)) return true;
        try {
            if (cv::getWindowProperty(title, cv::WND_PROP_VISIBLE) <= 0) return true;
        } catch (const cv::Exception&) {
            return true;  // the library refuses to answer once its last window has gone
        }
    }
    return false;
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
        const int key = key_pressed(cv::waitKeyEx(slice));
        if (key != -1) return key;
        if (any_closed(windows)) return window_closed;
    }
}

}  // namespace

int wait_key(std::initializer_list<const char*> windows, int delay_ms) {
#ifdef CVDEMOS_QT_WINDOWS
    // The library's Qt wait looks for a key every millisecond. Sleeping in
    // Qt's dispatcher until an event comes, then taking the key the library
    // recorded without waiting, costs nothing while the user does nothing.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return sliced_wait(windows, delay_ms);
    const auto deadline = Clock::now() + std::chrono::milliseconds(delay_ms);
    QTimer alarm;  // wakes the dispatcher when the time is up
    alarm.setSingleShot(true);
    for (;;) {
        const int key = key_pressed(cv::pollKey());
        if (key != -1) return key;
        if (any_closed(windows)) return window_closed;
        if (delay_ms > 0) {
            const int left = remaining_ms(deadline);
            if (left == 0) return -1;
            alarm.start(left);
        }
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
#else
    return sliced_wait(windows, delay_ms);
#endif
}
