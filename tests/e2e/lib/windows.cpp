// The windows as the X tools see them, and input as a user gives it.

#include "windows.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

// The shown windows with exactly this title, but for window managers' frames:
// mutter (since 44) draws its frames in a client of its own, whose frame
// windows carry the title of the window they hold and mark it in
// _MUTTER_FRAME_FOR.
std::vector<std::string> titled_windows(const Display& display, const std::string& title) {
    std::vector<std::string> windows;
    // The anchors ask for the whole title: without them "Nama windows" would also find "Nama
    // windows1".
    std::istringstream found(display.run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).out);
    for (std::string window; std::getline(found, window);) {
        if (window.empty()) continue;
        const Result frame_for = display.run({"xprop", "-id", window, "_MUTTER_FRAME_FOR"});
        // xprop succeeds even when the property is absent, so the text decides: "window id" marks
        // a manager's frame. A failed status, as for a window closed since the search, drops the
        // window too.
        if (frame_for.status == 0 && frame_for.out.find("window id") == std::string::npos) windows.push_back(window);
    }
    return windows;
}

}  // namespace

// Looks at least once, then every 50 ms. The first match wins, and "" means none came in time,
// which Running::found() tests for.
std::string find_window(const Display& display, const std::string& title, Clock::duration timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    do {
        const std::vector<std::string> found = titled_windows(display, title);
        if (!found.empty()) return found.front();
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return "";
}

// A single look without waiting, so a caller that expects a window to close has to poll. The
// search covers visible windows only: a hidden one counts as gone.
bool window_gone(const Display& display, const std::string& title) { return titled_windows(display, title).empty(); }

// Reads the NAME=VALUE lines that --shell prints. The size stays 0x0 when the output has no such
// lines.
cv::Size window_size(const Display& display, const std::string& window) {
    const Result geometry = display.run({"xdotool", "getwindowgeometry", "--shell", window});
    cv::Size size;
    std::istringstream lines(geometry.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0) size.width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) size.height = std::stoi(line.substr(7));
    }
    return size;
}

// Puts the windows at the left edge, one under the other with 10 pixels between: heights of 300
// and 200 give y 0, 310 and 520. --sync waits for each move before the next window is handled.
void stack_windows(const Display& display, const std::vector<std::string>& windows) {
    int y = 0;
    for (const std::string& window : windows) {
        display.run({"xdotool", "windowmove", "--sync", window, "0", std::to_string(y)});
        y += window_size(display, window).height + 10;
    }
}

// Finds the client area first, then the frame around it: from the extents the manager publishes,
// or else from the outermost window that holds this one. With neither, the frame equals the client
// area.
Placement placement(const Display& display, const std::string& window) {
    Placement p;
    std::istringstream info(display.run({"xwininfo", "-id", window}).out);
    for (std::string line; std::getline(info, line);) {
        const auto value = [&](const char* label) {
            const auto at = line.find(label);
            // -1 says that the label is not on this line, so the field keeps what it had.
            return at == std::string::npos ? -1 : std::stoi(line.substr(at + std::strlen(label)));
        };
        if (int v = value("Absolute upper-left X:"); v >= 0) p.client.x = v;
        if (int v = value("Absolute upper-left Y:"); v >= 0) p.client.y = v;
        if (int v = value("Width:"); v >= 0) p.client.width = v;
        if (int v = value("Height:"); v >= 0) p.client.height = v;
    }
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const std::string extents = display.run({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}).out;
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto equals = extents.find('=');
    // Without the property, xprop's answer has no '=', the four extents stay 0 and the search
    // through the parents below takes over.
    if (equals != std::string::npos)
        std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
    p.title_bar = top;
    // A client of 400x300 at (5, 35) with extents 5, 5, 30, 5 has a frame of 410x335 at (0, 5).
    p.frame = cv::Rect(p.client.x - left, p.client.y - top, p.client.width + left + right,
                       p.client.height + top + bottom);
    if (equals == std::string::npos) {
        // The manager's window that holds ours, if any: the child of the root.
        std::string outer = window;
        // Climbs from parent to parent until the next one is the root. The bound ends the loop
        // whatever the tools answer.
        for (int depth = 0; depth < 16; ++depth) {
            const std::string tree = display.run({"xwininfo", "-tree", "-id", outer}).out;
            const auto id = [&](const char* label) {
                const auto at = tree.find(label);
                if (at == std::string::npos) return std::string();
                // Only the first word after the label is the id; the window's name may follow it
                // on the line.
                std::istringstream rest(tree.substr(at + std::strlen(label)));
                std::string value;
                rest >> value;
                return value;
            };
            const std::string root = id("Root window id:"), parent = id("Parent window id:");
            // An empty parent means that xwininfo gave no tree, so the climb stops at the last
            // window known.
            if (parent.empty() || parent == root) break;
            outer = parent;
        }
        // Still the window itself when its parent is the root: nothing holds it, and the frame set
        // above stands.
        if (outer != window) {
            std::istringstream frame_info(display.run({"xwininfo", "-id", outer}).out);
            cv::Rect r;
            int border = 0;
            for (std::string line; std::getline(frame_info, line);) {
                const auto value = [&](const char* label) {
                    const auto at = line.find(label);
                    return at == std::string::npos ? -1 : std::stoi(line.substr(at + std::strlen(label)));
                };
                if (int v = value("Absolute upper-left X:"); v >= 0) r.x = v;
                if (int v = value("Absolute upper-left Y:"); v >= 0) r.y = v;
                if (int v = value("Width:"); v >= 0) r.width = v;
                if (int v = value("Height:"); v >= 0) r.height = v;
                if (int v = value("Border width:"); v >= 0) border = v;
            }
            p.frame = cv::Rect(r.x - border, r.y - border, r.width + 2 * border, r.height + 2 * border);
            // With no extents to tell the bar's height, it is the distance from the frame's top
            // down to the client's.
            p.title_bar = p.client.y - p.frame.y;
        }
    }
    return p;
}

// The screen's size comes first, as the fallback and as a limit: the result is the manager's area
// cut to the screen, or the whole screen where the property is missing or has fewer than four
// numbers.
cv::Rect work_area(const Display& display) {
    const std::string root = display.run({"xwininfo", "-root"}).out;
    cv::Rect screen;
    std::istringstream lines(root);
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find("Width:"); at != std::string::npos) screen.width = std::stoi(line.substr(at + 6));
        if (const auto at = line.find("Height:"); at != std::string::npos) screen.height = std::stoi(line.substr(at + 7));
    }
    // _NET_WORKAREA(CARDINAL) = x, y, width, height, ... (one set per desktop)
    const std::string areas = display.run({"xprop", "-root", "_NET_WORKAREA"}).out;
    const auto equals = areas.find('=');
    cv::Rect area;
    // Reads the first four numbers only, which are the first desktop's.
    if (equals != std::string::npos &&
        std::sscanf(areas.c_str() + equals + 1, "%d, %d, %d, %d", &area.x, &area.y, &area.width, &area.height) == 4)
        return area & screen;
    return screen;
}

// wmctrl prints one line for each window the manager lists, so the newlines are the count. No
// output gives 0.
int window_count(const Display& display) {
    const std::string list = display.run({"wmctrl", "-l"}).out;
    return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
}

// -F makes wmctrl match the full title, case included. It asks the window to close and does not
// wait until it has; window_gone() tells that.
void close_window(const Display& display, const std::string& title) {
    display.run({"wmctrl", "-F", "-c", title});
}

// With --window, xdotool sends the events straight to that window, whichever has the focus.
// type_keys() goes the way of a real keyboard instead.
void send_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "key", "--window", window, "--delay", "2"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    display.run(argv);
}

void type_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys) {
    // The keys below name no window and go to whichever has the focus, so this one must be active
    // first; --sync waits for that.
    display.run({"xdotool", "windowactivate", "--sync", window});
    std::vector<std::string> argv{"xdotool", "key", "--delay", "20"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    display.run(argv);
}

void focus_slider(const Display& display, const std::string& window) {
    // The slider runs along the bottom row of the window, right of its label.
    const cv::Size size = window_size(display, window);
    // Coordinates count from the window's own corner. In a window of 400x325 the click lands at
    // (390, 313), inside a slider row of 25 pixels that starts at y 300.
    display.run({"xdotool", "mousemove", "--window", window, std::to_string(size.width - 10),
                 std::to_string(size.height - 12), "click", "1"});
}

}  // namespace e2e
