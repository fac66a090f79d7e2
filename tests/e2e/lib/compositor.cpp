// Wayland compositors of the test's own: mutter headless, weston in an Xvfb.

#include "compositor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pictures.hpp"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Starts `argv` in a process group of its own, so that everything it starts
// in turn (a D-Bus daemon, XWayland, weston's helpers) ends with it; its
// output goes to `log`, and it sees only `environment` and PATH.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& log, int input = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int null = input >= 0 ? input : open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || out < 0) _exit(126);
        dup2(null, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        clearenv();
        setenv("PATH", path.c_str(), 1);
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);  // before anything below can signal the group
    return pid;
}

// Ends the process group that `spawn` started: politely, then for good. The
// leader is reaped last, so that its group's id cannot pass to another.
void end_group(pid_t group) {
    if (group <= 0) return;
    kill(-group, SIGTERM);
    const auto deadline = Clock::now() + patient(5s);
    siginfo_t info{};
    while (Clock::now() < deadline) {
        info.si_pid = 0;
        if (waitid(P_PID, group, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == group) break;
        std::this_thread::sleep_for(20ms);
    }
    kill(-group, SIGKILL);
    waitpid(group, nullptr, 0);
}

bool socket_answers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// mutter starts its XWayland only when /tmp/.X11-unix is world-writable and
// sticky, as the system makes it at boot; where the first X server to make it
// here did so under a umask, it is not.
void ensure_x11_socket_folder() {
    const char* folder = "/tmp/.X11-unix";
    if (mkdir(folder, 01777) == 0 || errno == EEXIST) {
        struct stat st {};
        if (stat(folder, &st) == 0 && (st.st_mode & 01777) != 01777 && st.st_uid == geteuid())
            chmod(folder, 01777);
    }
}

// Waits until `ready` holds; throws, with the compositor's log, when it does
// not within 30 seconds or the compositor ended.
template <class Ready>
void await(const char* what, pid_t group, const std::string& log, Ready ready) {
    const auto deadline = Clock::now() + patient(30s);
    while (!ready()) {
        siginfo_t info{};
        const bool ended = waitid(P_PID, group, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == group;
        if (ended || Clock::now() > deadline)
            throw std::runtime_error(std::string(what) + (ended ? " ended" : " did not start") + ":\n" + read_file(log));
        std::this_thread::sleep_for(50ms);
    }
}

// A keyboard on mutter's remote desktop interface, there from the start as
// a real one is: it presses the chords it reads, one a line ("56+62"). Its
// session lasts as long as the D-Bus connection that made it.
const char* const keyboard_script = R"(
import sys, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
# mutter takes its names on the bus some time after its socket answers
def owned():
    return bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'NameHasOwner',
                         GLib.Variant('(s)', ('org.gnome.Mutter.RemoteDesktop',)), GLib.VariantType('(b)'),
                         Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
while not owned():
    time.sleep(0.05)
def call(path, interface, method, args=None, reply=None):
    return bus.call_sync('org.gnome.Mutter.RemoteDesktop', path, 'org.gnome.Mutter.RemoteDesktop' + interface,
                         method, args, GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)
session = call('/org/gnome/Mutter/RemoteDesktop', '', 'CreateSession', None, '(o)').unpack()[0]
call(session, '.Session', 'Start')
print('ready', flush=True)
for line in sys.stdin:
    codes = [int(c) for c in line.split('+')]
    for c in codes: call(session, '.Session', 'NotifyKeyboardKeycode', GLib.Variant('(ub)', (c, True)))
    time.sleep(0.05)  # held as a finger holds it
    for c in reversed(codes): call(session, '.Session', 'NotifyKeyboardKeycode', GLib.Variant('(ub)', (c, False)))
)";

}  // namespace

Mutter::Mutter(bool xwayland) {
    if (xwayland) ensure_x11_socket_folder();
    const std::string dir = runtime_.path();
    const std::string log = dir + "/mutter.log", bus_file = dir + "/bus";
    wayland_ = "wayland-test";
    std::vector<std::string> argv{"dbus-run-session", "--", "sh", "-c",
                                  "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0\" && exec \"$@\"", bus_file,
                                  "mutter", "--wayland", "--headless", "--virtual-monitor", "1920x1080",
                                  "--wayland-display=" + wayland_};
    if (!xwayland) argv.push_back("--no-x11");
    // Whatever it keeps stays in its own folder; no GPU here.
    group_ = spawn(argv,
                   {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_CACHE_HOME=" + dir,
                    "XDG_DATA_HOME=" + dir, "LIBGL_ALWAYS_SOFTWARE=1", "GSETTINGS_BACKEND=memory"},
                   log);
    if (group_ < 0) throw std::runtime_error("fork failed");
    try {
        start(xwayland, log, bus_file);
    } catch (...) {
        if (keyboard_input_ >= 0) close(keyboard_input_);
        end_group(keyboard_);
        end_group(group_);
        throw;
    }
}

void Mutter::start(bool xwayland, const std::string& log, const std::string& bus_file) {
    const std::string dir = runtime_.path();
    await("mutter", group_, log, [&] { return socket_answers(dir + "/" + wayland_); });
    await("mutter", group_, log, [&] {
        bus_ = read_file(bus_file);
        while (!bus_.empty() && bus_.back() == '\n') bus_.pop_back();
        return !bus_.empty();
    });
    signal(SIGPIPE, SIG_IGN);  // a keyboard gone is an error to report, not the end of the tests
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string keyboard_log = dir + "/keyboard.log";
    keyboard_ = spawn({"/usr/bin/python3", "-c", keyboard_script}, {"DBUS_SESSION_BUS_ADDRESS=" + bus_},
                      keyboard_log, pipe_fds[0]);
    close(pipe_fds[0]);
    keyboard_input_ = pipe_fds[1];
    await("mutter's remote keyboard", keyboard_, keyboard_log,
          [&] { return read_file(keyboard_log).find("ready\n") != std::string::npos; });
    if (!xwayland) return;
    std::string name;
    await("mutter's XWayland", group_, log, [&] {
        std::smatch m;
        const std::string text = read_file(log);
        if (!std::regex_search(text, m, std::regex("Using public X11 display (:[0-9]+)"))) return false;
        name = m[1];
        return true;
    });
    std::string auth;
    await("mutter's XWayland", group_, log, [&] {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) auth = entry.path();
        return !auth.empty();
    });
    x_.emplace(name, auth);
    // Up once it answers as the window manager there.
    await("mutter's XWayland", group_, log, [&] { return x_->run({"wmctrl", "-m"}).status == 0; });
}

Mutter::~Mutter() {
    if (keyboard_input_ >= 0) close(keyboard_input_);  // the keyboard ends at the end of its input
    end_group(keyboard_);
    end_group(group_);
}

Environment Mutter::session() const {
    const std::string dir = runtime_.path();
    Environment env{{"XDG_RUNTIME_DIR=" + dir, "WAYLAND_DISPLAY=" + wayland_, "XDG_SESSION_TYPE=wayland",
                     "XDG_CURRENT_DESKTOP=GNOME", "XDG_SESSION_DESKTOP=gnome", "DESKTOP_SESSION=gnome",
                     "DBUS_SESSION_BUS_ADDRESS=" + bus_, "HOME=" + dir}};
    if (x_) {
        env.variables.push_back("DISPLAY=" + x_->name());
        env.variables.push_back("XAUTHORITY=" + x_->xauthority());
    }
    return env;
}

void Mutter::press(const std::vector<std::string>& keys) const {
    for (const std::string& chord : keys) {
        const std::string line = chord + "\n";
        if (write(keyboard_input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("the keyboard is gone");
    }
}

Weston::Weston(const Display& display, cv::Size output) : display_(display), output_(output) {
    const std::string dir = runtime_.path();
    const std::string log = dir + "/weston.log";
    // Its software renderer: --use-pixman before weston 12, --renderer=pixman since.
    const Result help = display.run({"weston", "--help"});
    const std::string pixman = help.out.find("--renderer=") != std::string::npos ? "--renderer=pixman" : "--use-pixman";
    group_ = spawn({"weston", "--backend=x11-backend.so", pixman, "--no-config", "--idle-time=0",
                    "--socket=wayland-test", "--width=" + std::to_string(output.width),
                    "--height=" + std::to_string(output.height)},
                   {"DISPLAY=" + display.name(), "XDG_RUNTIME_DIR=" + dir, "HOME=" + dir, "XDG_CONFIG_HOME=" + dir},
                   log);
    if (group_ < 0) throw std::runtime_error("fork failed");
    try {
        await("weston", group_, log, [&] { return socket_answers(dir + "/wayland-test"); });
        await("weston", group_, log, [&] {
            const Result found = display.run({"xdotool", "search", "--class", "^Weston Compositor$"});
            window_ = found.out.substr(0, found.out.find('\n'));
            return !window_.empty();
        });
    } catch (...) {
        end_group(group_);
        throw;
    }
}

Weston::~Weston() { end_group(group_); }

Environment Weston::session() const {
    return {{"XDG_RUNTIME_DIR=" + runtime_.path(), "WAYLAND_DISPLAY=wayland-test", "XDG_SESSION_TYPE=wayland",
             "HOME=" + runtime_.path()}};
}

cv::Mat Weston::screenshot() const {
    display_.run({"xdotool", "mousemove", "--window", window_, "0", std::to_string(output_.height - 1)});
    return e2e::screenshot(display_, window_);
}

void Weston::click(cv::Point at) const {
    display_.run({"xdotool", "mousemove", "--window", window_, std::to_string(at.x), std::to_string(at.y), "click",
                  "1"});
}

void Weston::drag(cv::Point from, cv::Point to) const {
    const auto at = [&](cv::Point p) { return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)}; };
    display_.run({"xdotool", "mousemove", "--window", window_, at(from)[0], at(from)[1], "mousedown", "1"});
    for (int step = 1; step <= 10; ++step) {  // a hand moves the pointer, it does not jump
        const cv::Point p = from + (to - from) * step / 10;
        display_.run({"xdotool", "mousemove", "--window", window_, at(p)[0], at(p)[1]});
    }
    display_.run({"xdotool", "mouseup", "1"});
}

void Weston::type(const std::vector<std::string>& keys) const {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "20"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    display_.run(argv);
}

}  // namespace e2e
