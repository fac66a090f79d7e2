// Setting up the display the windows are drawn on: the window system chosen once, the display checked.
#include "display.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

#include "display_target.hpp"
#include "qt_messages.hpp"
#include "quiet_stderr.hpp"

namespace {

// The library's name for its built-in Qt windows. Asked for a backend by a
// name that names none of its plugins, it looks for no plugin and takes
// its built-in windows.
const char* const library_windows = "QT5";

// Why Qt could not draw on the target's X display, or "" when it can.
std::string x_display_problem(const DisplayTarget& target) {
    if (target.x_name.empty()) return "DISPLAY is not set";
    bool reached = false;
    {
        QuietStderr quiet;  // the library prints a refusing server's reason itself, in two lines
        xcb_connection_t* x = xcb_connect(target.x_name.c_str(), nullptr);
        reached = !xcb_connection_has_error(x);
        xcb_disconnect(x);
    }
    if (reached) return "";
    const std::string quoted = "\"" + target.x_name + "\"";
    return x_server_listens(target) ? "cannot connect to display " + quoted : "no display server at " + quoted;
}

// Why Qt could not draw on the target's Wayland compositor, or "" when it
// can. Unset, WAYLAND_DISPLAY names "wayland-0" as for every Wayland
// client, if `default_name`.
std::string wayland_problem(const DisplayTarget& target, bool default_name) {
    if (!target.wayland_set && !default_name) return "WAYLAND_DISPLAY is not set";
    if (target.wayland_path.empty())
        return "no Wayland compositor at \"" + target.wayland_name + "\": XDG_RUNTIME_DIR is not set";
    return wayland_answers(target) ? "" : "no Wayland compositor at \"" + target.wayland_path + "\"";
}

// The user's platform. Only the two that need a display server are checked;
// Qt aborts on either when it cannot reach it.
std::string user_platform_problem(const DisplayTarget& target) {
    if (target.system == WindowSystem::x) return x_display_problem(target);
    const std::string& platform = target.user_platform;
    if (target.system == WindowSystem::wayland && platform.substr(0, platform.find(':')).find(';') == std::string::npos)
        return wayland_problem(target, true);
    return "";
}

// Qt 5 would take Wayland wherever the session is Wayland's, GNOME's
// included, and there draw its own title bars on windows that cannot be
// placed. Through X, where the desktop offers it, the desktop frames our
// windows itself and they stand side by side. Sets the target's system;
// returns why neither is there, or "".
std::string choose_window_system(DisplayTarget& target) {
    if (target.x_name.empty() && !target.wayland_set) return "neither WAYLAND_DISPLAY nor DISPLAY is set";
    const std::string x_why = x_display_problem(target);
    if (x_why.empty()) {
        target.system = WindowSystem::x;
        return "";
    }
    if (!target.wayland_set) return x_why;
    const std::string wayland_why = wayland_problem(target, false);
    if (wayland_why.empty()) {
        target.system = WindowSystem::wayland;
        return "";
    }
    return target.x_name.empty() ? wayland_why : wayland_why + "; " + x_why;
}

}  // namespace

bool set_up_display(const char* program) {
    DisplayTarget target = resolve_display_target();
    const bool users = !target.user_platform.empty();
    const std::string why = users ? user_platform_problem(target) : choose_window_system(target);
    filter_qt_messages(program, target);
    end_in_one_line_when_display_closes(program, target);
    draw_without_glx();
    if (!why.empty()) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program, why.c_str());
        return false;
    }
    if (!users) setenv("QT_QPA_PLATFORM", target.system == WindowSystem::x ? "xcb" : "wayland", 1);
    // The library's windows are its built-in Qt ones, which this window
    // layer is made for. Unless told otherwise, the library would first look
    // for window plugins of other toolkits, reading every name in its own
    // folder three times over (some 40 ms on Debian, where there are none).
    setenv("OPENCV_UI_BACKEND", library_windows, 0);
    return true;
}
