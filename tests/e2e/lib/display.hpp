#pragma once
// A display of the test's own: a private Xvfb with its screen set up (size,
// dpi, RandR monitors) and, where asked, one of Debian's window managers or
// a stand-in on it; or an X display that a compositor serves.

#include <sys/types.h>

#include <string>
#include <vector>

#include "processes.hpp"

namespace e2e {

// The screen of a Display. With a window manager windows get frames and
// title bars, are placed by it, and can be closed as a user closes them.
// `manager` names one of Debian's: openbox, mutter, xfwm4, kwin_x11,
// metacity, fluxbox, icewm or i3; or a stand-in (standin_wm.cpp):
// standin-hold, standin-frameless, standin-recentre.
struct Screen {
    int width = 3200;
    int height = 2000;
    bool window_manager = false;
    std::string manager = "openbox";
    // The screen also kept in the file Xvfb_screen0 in the display's runtime
    // folder (Xvfb -fbdir), for a reader that must see every frame.
    bool in_file = false;
    // A display number far above those other servers on the machine take
    // (the lowest free ones), so that none takes it over once this one is
    // killed (Display::kill_server).
    bool far_number = false;
    // Dots per inch, as Xvfb reports them and as Xft.dpi in the server's
    // resources (as GNOME sets it at 200%); 0: Xvfb's own, no resource.
    int dpi = 0;
    // RandR monitors made on the one screen, as xrandr --setmonitor NAME
    // GEOMETRY none takes them ("*left 1920/508x1080/286+0+0": a star
    // makes it the primary).
    std::vector<std::string> monitors;
};

inline Screen managed_screen(int width = 1920, int height = 1080, const std::string& manager = "openbox") {
    Screen screen;
    screen.width = width;
    screen.height = height;
    screen.window_manager = true;
    screen.manager = manager;
    return screen;
}

class Display {
public:
    explicit Display(Screen screen = {});
    // An X display that another process serves (a compositor's XWayland),
    // reached with the given Xauthority file.
    Display(std::string name, std::string xauthority);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    const std::string& name() const { return name_; }
    const std::string& runtime_dir() const { return runtime_.path(); }
    const std::string& xauthority() const { return xauthority_; }
    // Its Xvfb's process, -1 for a display that another process serves.
    pid_t server_pid() const { return server_; }

    // Runs a tool (xdotool, import) against this display and waits for it.
    Result run(const std::vector<std::string>& argv) const;
    // Kills the X server (and its window manager) at once, as when a
    // session ends under a program.
    void kill_server();

private:
    void set_up_screen(const Screen& screen);
    void start_window_manager(const std::string& manager);
    void stop();

    TempDir runtime_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
    std::string xauthority_;
};

// In a forked child: the environment of a program on `display`. Text in
// windows and title bars is drawn in DejaVu Sans whatever other fonts are
// installed (the window managers bring Noto, whose slider rows are a pixel
// higher), so that every window has the same size on every machine.
void enter_display(const Display& display);

}  // namespace e2e
