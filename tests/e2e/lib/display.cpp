// A display of the test's own: its Xvfb, screen, window manager and tools.

#include "display.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

#include "xvfb.hpp"

namespace e2e {

using child::c_argv;
using child::redirect;

// Starts a private Xvfb, prepares its screen, optionally puts a window manager on it, and runs X
// tools against it. The constructor goes in a fixed order: fonts, server, resources and monitors,
// manager, because the later steps reach the server through run(). The environment function here
// changes the calling process, so run() and start_window_manager() call it between fork and exec,
// where it leaves the test's own environment alone. runtime_ holds the files these programs read,
// and server_ and manager_ hold the children stop() must end, -1 standing for none.
void enter_display(const Display& display) {
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", display.runtime_dir().c_str(), 1);
    setenv("FONTCONFIG_FILE", (display.runtime_dir() + "/fonts.conf").c_str(), 1);
    if (!display.xauthority().empty()) setenv("XAUTHORITY", display.xauthority().c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
}

namespace {

// The windows' text (the slider's label) in one font whatever else is
// installed: its height decides the height of the slider's row.
void write_font_config(const std::string& dir) {
    std::ofstream conf(dir + "/fonts.conf");
    // The cache goes under the same folder as the configuration, so fontconfig leaves nothing in
    // the user's own cache.
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
         << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
         << "  <cachedir>" << dir << "/fontconfig</cachedir>\n</fontconfig>\n";
}

}  // namespace

Display::Display(Screen screen) {
    write_font_config(runtime_.path());
    // A 1920 by 1080 screen gives "1920x1080x24". The depth matters beyond this file: grab() in
    // first_frames.cpp gives up on windows of another depth.
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
    // The tools run() starts come and go, and without -noreset the server would reset when its
    // last client leaves, losing the resources and monitors set up below.
    std::vector<std::string> options{"-screen", "0", size, "-nolisten", "tcp", "-noreset"};
    if (screen.in_file) options.insert(options.end(), {"-fbdir", runtime_dir()});
    if (screen.dpi > 0) options.insert(options.end(), {"-dpi", std::to_string(screen.dpi)});
    int first = 1;
    if (screen.far_number) {
        std::random_device seed;
        first = std::uniform_int_distribution<int>(20000, 59999)(seed);
    }
    const XServer server = start_xvfb(options, first);
    // Stored before the try block, so that stop() in the handler knows which process to end.
    server_ = server.pid;
    name_ = server.name;
    try {
        set_up_screen(screen);
        if (!screen.window_manager) return;
        start_window_manager(screen.manager);
    } catch (...) {
        stop();  // a constructor that throws gets no destructor: the server must not outlive it
        throw;
    }
}

// server_ and manager_ stay -1 here, so stop() and kill_server() leave the other process's server
// alone. The font file is still written, because enter_display points programs at it for this kind
// of display too.
Display::Display(std::string name, std::string xauthority)
    : name_(std::move(name)), xauthority_(std::move(xauthority)) {
    write_font_config(runtime_.path());
}

void Display::set_up_screen(const Screen& screen) {
    if (screen.dpi > 0) {
        const std::string resources = runtime_dir() + "/Xresources";
        std::ofstream(resources) << "Xft.dpi: " << screen.dpi << "\n";
        // xrdb stores the value in the server itself, so clients started later find it without
        // knowing the file.
        if (run({"xrdb", "-merge", resources}).status != 0) throw std::runtime_error("xrdb failed");
    }
    for (const std::string& monitor : screen.monitors) {
        // The first space parts name from geometry: "*left 1920/508x1080/286+0+0" gives "*left"
        // and "1920/508x1080/286+0+0".
        const size_t space = monitor.find(' ');
        const Result made =
            run({"xrandr", "--setmonitor", monitor.substr(0, space), monitor.substr(space + 1), "none"});
        if (made.status != 0) throw std::runtime_error("xrandr --setmonitor " + monitor + " failed");
    }
}

void Display::start_window_manager(const std::string& manager) {
    // Each as a user's session starts it; those that look for a session bus
    // get one of their own, which ends with this display.
    std::vector<std::string> argv;
    const std::string i3_config = runtime_dir() + "/i3.config";
    if (manager == "openbox") argv = {"openbox", "--sm-disable"};
    else if (manager == "mutter") argv = {"dbus-launch", "--exit-with-session", "mutter", "--x11", "--replace", "--sm-disable"};
    else if (manager == "xfwm4") argv = {"dbus-launch", "--exit-with-session", "xfwm4", "--compositor=on", "--vblank=off"};
    else if (manager == "kwin_x11") argv = {"dbus-launch", "--exit-with-session", "kwin_x11", "--replace"};
    else if (manager == "metacity") argv = {"dbus-launch", "--exit-with-session", "metacity", "--replace", "--sm-disable"};
    else if (manager == "fluxbox") argv = {"fluxbox"};
    else if (manager == "icewm") argv = {"icewm"};
    else if (manager == "standin-hold") argv = {STANDIN_WM, "hold"};
    else if (manager == "standin-frameless") argv = {STANDIN_WM, "frameless"};
    else if (manager == "standin-recentre") argv = {STANDIN_WM, "recentre"};
    else if (manager == "i3") {
        // No bar, no wizard: the default configuration asks questions.
        std::ofstream(i3_config) << "font pango:DejaVu Sans 8\n";
        argv = {"i3", "-c", i3_config};
    } else {
        throw std::runtime_error("no such window manager: " + manager);
    }
    // Kept in the member at once: if the wait below throws, the constructor's handler calls
    // stop(), which kills and reaps this process.
    manager_ = fork();
    if (manager_ == 0) {
        redirect("/dev/null", STDIN_FILENO, O_RDONLY);
        redirect("/dev/null", STDERR_FILENO, O_WRONLY);
        redirect("/dev/null", STDOUT_FILENO, O_WRONLY);
        enter_display(*this);
        // Whatever the manager keeps stays in this display's own folder.
        for (const char* dir : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            setenv(dir, runtime_dir().c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // compositors on a server without a GPU
        // An inherited address would tie the manager to the bus of the session the tests run in.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        auto args = c_argv(argv);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and the stream buffers copied from the parent by fork,
        // which exit would run and flush a second time.
        _exit(127);
    }
    const auto deadline = Clock::now() + patient(60s);
    // wmctrl -m succeeds once a manager has announced itself on the root window, so the
    // constructor returns with windows already being managed.
    while (run({"wmctrl", "-m"}).status != 0) {
        if (Clock::now() > deadline) throw std::runtime_error(manager + " did not start");
        std::this_thread::sleep_for(50ms);
    }
}

Display::~Display() { stop(); }

// Ends the manager before the server it is a client of, and reaps both so that no zombies stay.
// Setting the pids to -1 makes a second call do nothing, which the destructor relies on after
// kill_server().
void Display::stop() {
    if (manager_ > 0) {
        kill(manager_, SIGKILL);  // fluxbox does not always end on SIGTERM
        waitpid(manager_, nullptr, 0);
        manager_ = -1;
    }
    if (server_ > 0) {
        // SIGTERM lets Xvfb remove its lock file and socket, which frees the display number.
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
}

// The server dies first, so its clients see the connection break without warning. stop() then
// signals it again, harmlessly: until waitpid reaps it there, its pid cannot pass to another
// process.
void Display::kill_server() {
    if (server_ > 0) kill(server_, SIGKILL);
    stop();
}

Result Display::run(const std::vector<std::string>& argv) const {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        redirect("/dev/null", STDERR_FILENO, O_WRONLY);  // xdotool's own chatter
        enter_display(*this);
        std::vector<std::string> bounded{"timeout", "20"};  // a tool must never hang a test
        bounded.insert(bounded.end(), argv.begin(), argv.end());
        auto args = c_argv(bounded);
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held this write end open, the read loop would never see the end of the
    // output.
    close(fds[1]);
    Result result;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    // Output is read to its end before waitpid. The other way round, a tool writing more than the
    // pipe holds, such as a PNG screenshot, would block while we waited for it.
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The status is that of timeout, which passes on the tool's own: 0 for success, 124 when the
    // 20 seconds ran out, 127 when the tool was not found. Death by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace e2e
