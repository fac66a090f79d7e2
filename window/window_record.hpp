#pragma once
// The program's windows, recorded in one place: each window's title, the
// picture it shows and how that is drawn smaller, whether the user closed
// it, and where placement last asked its frame to stand. Showing, fitting,
// placement and the key wait read and update these records; none keeps a
// list of its own.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// How a picture is shown smaller: a photo by the library's area
// interpolation, outliner's drawing by shrink_outlines (its lines kept white).
enum class Drawn { photo, outlines };

struct WindowRecord {
    std::string title;
    cv::Mat picture;  // at full size, sharing the program's pixels (outliner redraws in place); empty until shown
    Drawn drawn = Drawn::photo;
    cv::Mat shown;         // the picture at the factor, reused from show to show
    bool closed = false;   // by the user: never shown again
    bool in_rows = false;  // one of the windows place_in_rows puts
    cv::Point target;      // where placement last asked the frame's corner to stand, in device pixels
    cv::Size moved_size;   // the frame's size when the moves toward `target` began
    int moves = 0;         // asked toward `target` at that size
    std::uint64_t told_when_asked = 0;  // XServer::told() when the last move was asked
    cv::Size fixed_size;                // the size the window is fixed at, as last asked back to
    int resizes = 0;                    // asked back to `fixed_size`
    std::uint64_t told_when_resized = 0;  // XServer::told() when that was last asked
};

struct ProgramWindows {
    // In the order of the rows (place_in_rows), else as first recorded.
    std::vector<WindowRecord> windows;
    double shown_scale = 0.0;  // the factor the pictures are shown at; 0 before any is
    double refit_scale = 0.0;  // a factor placement found since, for showing to apply; 0 when none
};

// The one record set of the program.
ProgramWindows& program_windows();

// The record of the window with this title, or null.
WindowRecord* window_record(const std::string& title);

// The record of the window with this title, made where there is none.
WindowRecord& record_window(const std::string& title);

// The windows place_in_rows puts, in the rows' order.
std::vector<WindowRecord*> windows_in_rows();

// Whether the window is still open: not closed by the user, and the library
// still has it. The user may close it before it shows anything, and showing
// a picture in it would make it anew.
bool window_open(const char* title);
