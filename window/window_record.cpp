// The program's windows, recorded in one place.
#include "window_record.hpp"

#include <opencv2/highgui.hpp>

ProgramWindows& program_windows() {
    // Built on the first call, so it is ready whichever caller comes first.
    static ProgramWindows all;
    return all;
}

WindowRecord* window_record(const std::string& title) {
    for (WindowRecord& w : program_windows().windows)
        if (w.title == title) return &w;
    return nullptr;
}

WindowRecord& record_window(const std::string& title) {
    if (WindowRecord* w = window_record(title)) return *w;
    // Growing the vector can move the records: pointers and references handed out earlier, those
    // of windows_in_rows too, must not be used once a new title is added.
    program_windows().windows.push_back({});
    program_windows().windows.back().title = title;
    return program_windows().windows.back();
}

std::vector<WindowRecord*> windows_in_rows() {
    std::vector<WindowRecord*> rows;
    for (WindowRecord& w : program_windows().windows)
        if (w.in_rows) rows.push_back(&w);
    return rows;
}

bool window_open(const char* title) {
    // The record is asked first: the event filter keeps a window the user closed from being
    // hidden, so the library could still report it visible.
    if (const WindowRecord* w = window_record(title); w && w->closed) return false;
    try {
        return cv::getWindowProperty(title, cv::WND_PROP_VISIBLE) > 0;
    } catch (const cv::Exception&) {
        return false;  // the library refuses to answer once its last window has gone
    }
}
