#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace e2e {

Clock::duration patient(Clock::duration timeout) {
    const char* factor = std::getenv("TEST_PATIENCE");
    const int n = factor ? std::atoi(factor) : 1;
    return n > 1 ? timeout * n : timeout;
}

namespace fs = std::filesystem;

namespace {

bool write_proc(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    return static_cast<bool>(file << text << std::flush);
}

// X servers listen on abstract sockets (@/tmp/.X11-unix/XN) as well as in
// /tmp, and abstract sockets belong to a network namespace, not to the file
// system: an X server in a container that shares this machine's namespace
// but not its /tmp holds display N without a lock file here to say so, and
// a server started here for N fails (mutter's XWayland ends), or a client of
// ours reaches that other server. So each test process, its servers and its
// clients live in a network namespace of their own, made before any thread
// is: as root directly, otherwise inside a user namespace of its own where
// the system allows one (the same user and group mapped through). Where
// neither can be had, the tests share the machine's namespace. Nothing here
// needs a network: every server listens on Unix sockets alone.
bool own_network_namespace() {
    if (unshare(CLONE_NEWNET) == 0) return true;
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    write_proc("/proc/self/setgroups", "deny");
    return write_proc("/proc/self/uid_map", uid + " " + uid + " 1") &&
           write_proc("/proc/self/gid_map", gid + " " + gid + " 1");
}

const bool isolated = own_network_namespace();

}  // namespace

bool own_abstract_sockets() { return isolated; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

void redirect(const std::string& path, int fd, int flags) {
    const int file = open(path.c_str(), flags, 0600);
    if (file < 0) _exit(126);
    dup2(file, fd);
    close(file);
}

// In a forked child: the environment of a program on `display`. Text in
// windows and title bars is drawn in DejaVu Sans whatever other fonts are
// installed (the window managers bring Noto, whose slider rows are a pixel
// higher), so that every window has the same size on every machine.
void enter_display(const Display& display) {
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", display.runtime_dir().c_str(), 1);
    setenv("FONTCONFIG_FILE", (display.runtime_dir() + "/fonts.conf").c_str(), 1);
    if (!display.xauthority().empty()) setenv("XAUTHORITY", display.xauthority().c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
}

// The windows' text (the slider's label) in one font whatever else is
// installed: its height decides the height of the slider's row.
void write_font_config(const std::string& dir) {
    std::ofstream conf(dir + "/fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
         << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
         << "  <cachedir>" << dir << "/fontconfig</cachedir>\n</fontconfig>\n";
}

}  // namespace

namespace {

// Whether our child `pid` has ended (it is not reaped here).
bool ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Whether a process of this number lives (in this process's view).
bool alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

bool held_by_a_live_server(int number) {
    std::istringstream lock(read_file("/tmp/.X" + std::to_string(number) + "-lock"));
    pid_t pid = 0;
    return lock >> pid && alive(pid);
}

// A Unix socket at `address` (abstract where its first byte is NUL); -1 where
// nobody listens there.
int connect_to(const std::string& address) {
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    if (address.size() >= sizeof to.sun_path) return -1;
    std::memcpy(to.sun_path, address.data(), address.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), offsetof(sockaddr_un, sun_path) + address.size()) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The process that listens on display `number`'s socket as clients reach it
// (the abstract one first, as libxcb tries them), or 0 where nobody does.
pid_t listener(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    int fd = connect_to(std::string(1, '\0') + path);
    if (fd < 0) fd = connect_to(path);
    if (fd < 0) return 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    close(fd);
    return known ? peer.pid : -1;
}

// Whether the server that `pid` runs on display `number` answers a client:
// it reads clients only once its screens are made (and, with -fbdir, the
// screen's file written), so its answer to a connection's first request,
// welcome or refusal, says it is ready.
bool answers(int number, pid_t pid, Clock::time_point deadline) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    int fd = connect_to(std::string(1, '\0') + path);
    if (fd < 0) fd = connect_to(path);
    if (fd < 0) return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    // A connection setup: byte order, protocol 11.0, no authorization.
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool answered = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid == pid &&
                    write(fd, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup);
    if (answered) {
        pollfd reply{fd, POLLIN, 0};
        answered = false;
        while (Clock::now() < deadline && !ended(pid) && !answered) {
            const int n = poll(&reply, 1, 50);
            char status;
            answered = n > 0 && read(fd, &status, 1) == 1;
            if (n > 0 && !answered) break;
        }
    }
    close(fd);
    return answered;
}

}  // namespace

XServer start_xvfb(const std::vector<std::string>& options, int first) {
    const auto deadline = Clock::now() + patient(20s);
    for (int number = first; number < first + 4096 && Clock::now() < deadline; ++number) {
        if (held_by_a_live_server(number) || listener(number) != 0) continue;
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            redirect("/dev/null", STDERR_FILENO, O_WRONLY);
            redirect("/dev/null", STDOUT_FILENO, O_WRONLY);
            std::vector<std::string> argv{"Xvfb", ":" + std::to_string(number)};
            argv.insert(argv.end(), options.begin(), options.end());
            auto args = c_argv(argv);
            execvp(args[0], args.data());
            _exit(127);
        }
        // Ours once it answers there; it ends at once where another took
        // the number first.
        while (Clock::now() < deadline && !ended(pid)) {
            if (answers(number, pid, deadline)) return {pid, ":" + std::to_string(number)};
            std::this_thread::sleep_for(10ms);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    throw std::runtime_error("Xvfb did not start");
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/e2e-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;  // mkdtemp makes it 0700, as XDG_RUNTIME_DIR must be
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Display::Display(Screen screen) {
    write_font_config(runtime_.path());
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
    std::vector<std::string> options{"-screen", "0", size, "-nolisten", "tcp", "-noreset"};
    if (screen.in_file) options.insert(options.end(), {"-fbdir", runtime_dir()});
    if (screen.dpi > 0) options.insert(options.end(), {"-dpi", std::to_string(screen.dpi)});
    int first = 1;
    if (screen.far_number) {
        std::random_device seed;
        first = std::uniform_int_distribution<int>(20000, 59999)(seed);
    }
    const XServer server = start_xvfb(options, first);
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

Display::Display(std::string name, std::string xauthority)
    : name_(std::move(name)), xauthority_(std::move(xauthority)) {
    write_font_config(runtime_.path());
}

void Display::set_up_screen(const Screen& screen) {
    if (screen.dpi > 0) {
        const std::string resources = runtime_dir() + "/Xresources";
        std::ofstream(resources) << "Xft.dpi: " << screen.dpi << "\n";
        if (run({"xrdb", "-merge", resources}).status != 0) throw std::runtime_error("xrdb failed");
    }
    for (const std::string& monitor : screen.monitors) {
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
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        auto args = c_argv(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    const auto deadline = Clock::now() + patient(60s);
    while (run({"wmctrl", "-m"}).status != 0) {
        if (Clock::now() > deadline) throw std::runtime_error(manager + " did not start");
        std::this_thread::sleep_for(50ms);
    }
}

Display::~Display() { stop(); }

void Display::stop() {
    if (manager_ > 0) {
        kill(manager_, SIGKILL);  // fluxbox does not always end on SIGTERM
        waitpid(manager_, nullptr, 0);
        manager_ = -1;
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
}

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
    close(fds[1]);
    Result result;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

App::App(const Display& display, const std::string& exe, const std::vector<std::string>& args,
         const std::vector<std::string>& env) {
    start(exe, args, [&] {
        enter_display(display);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));  // lives until exec
    });
}

App::App(const std::string& exe, const std::string& display_name) {
    start(exe, {}, [&] {
        if (display_name.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display_name.c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_RUNTIME_DIR", files_.path().c_str(), 1);
    });
}

App::App(const std::string& exe, const Environment& environment) {
    start(exe, {}, [&] {
        clearenv();
        for (const std::string& e : environment.variables) putenv(const_cast<char*>(e.c_str()));  // lives until exec
    });
}

void App::start(const std::string& exe, const std::vector<std::string>& args,
                const std::function<void()>& environment) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = files_.path() + "/out", err = files_.path() + "/err";
    pid_ = fork();
    if (pid_ == 0) {
        redirect("/dev/null", STDIN_FILENO, O_RDONLY);
        redirect(out, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(err, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        environment();
        auto c = c_argv(argv);
        execv(c[0], c.data());
        _exit(127);
    }
}

App::~App() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool App::running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::optional<int> App::wait_exit(Clock::duration timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return status_;
}

std::string App::out() const { return read_file(files_.path() + "/out"); }
std::string App::err() const { return read_file(files_.path() + "/err"); }

long App::rss_kib() const {
    std::istringstream status(read_file("/proc/" + std::to_string(pid_) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

namespace {

// The shown windows with exactly this title, but for window managers' frames:
// mutter (since 44) draws its frames in a client of its own, whose frame
// windows carry the title of the window they hold and mark it in
// _MUTTER_FRAME_FOR.
std::vector<std::string> titled_windows(const Display& display, const std::string& title) {
    std::vector<std::string> windows;
    std::istringstream found(display.run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).out);
    for (std::string window; std::getline(found, window);) {
        if (window.empty()) continue;
        const Result frame_for = display.run({"xprop", "-id", window, "_MUTTER_FRAME_FOR"});
        if (frame_for.status == 0 && frame_for.out.find("window id") == std::string::npos) windows.push_back(window);
    }
    return windows;
}

}  // namespace

std::string find_window(const Display& display, const std::string& title, Clock::duration timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    do {
        const std::vector<std::string> found = titled_windows(display, title);
        if (!found.empty()) return found.front();
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return "";
}

bool window_gone(const Display& display, const std::string& title) { return titled_windows(display, title).empty(); }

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

void stack_windows(const Display& display, const std::vector<std::string>& windows) {
    int y = 0;
    for (const std::string& window : windows) {
        display.run({"xdotool", "windowmove", "--sync", window, "0", std::to_string(y)});
        y += window_size(display, window).height + 10;
    }
}

Placement placement(const Display& display, const std::string& window) {
    Placement p;
    std::istringstream info(display.run({"xwininfo", "-id", window}).out);
    for (std::string line; std::getline(info, line);) {
        const auto value = [&](const char* label) {
            const auto at = line.find(label);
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
    if (equals != std::string::npos)
        std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
    p.title_bar = top;
    p.frame = cv::Rect(p.client.x - left, p.client.y - top, p.client.width + left + right,
                       p.client.height + top + bottom);
    if (equals == std::string::npos) {
        // The manager's window that holds ours, if any: the child of the root.
        std::string outer = window;
        for (int depth = 0; depth < 16; ++depth) {
            const std::string tree = display.run({"xwininfo", "-tree", "-id", outer}).out;
            const auto id = [&](const char* label) {
                const auto at = tree.find(label);
                if (at == std::string::npos) return std::string();
                std::istringstream rest(tree.substr(at + std::strlen(label)));
                std::string value;
                rest >> value;
                return value;
            };
            const std::string root = id("Root window id:"), parent = id("Parent window id:");
            if (parent.empty() || parent == root) break;
            outer = parent;
        }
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
            p.title_bar = p.client.y - p.frame.y;
        }
    }
    return p;
}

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
    if (equals != std::string::npos &&
        std::sscanf(areas.c_str() + equals + 1, "%d, %d, %d, %d", &area.x, &area.y, &area.width, &area.height) == 4)
        return area & screen;
    return screen;
}

int window_count(const Display& display) {
    const std::string list = display.run({"wmctrl", "-l"}).out;
    return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
}

void close_window(const Display& display, const std::string& title) {
    display.run({"wmctrl", "-F", "-c", title});
}

void send_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "key", "--window", window, "--delay", "2"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    display.run(argv);
}

void type_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys) {
    display.run({"xdotool", "windowactivate", "--sync", window});
    std::vector<std::string> argv{"xdotool", "key", "--delay", "20"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    display.run(argv);
}

void focus_slider(const Display& display, const std::string& window) {
    // The slider runs along the bottom row of the window, right of its label.
    const cv::Size size = window_size(display, window);
    display.run({"xdotool", "mousemove", "--window", window, std::to_string(size.width - 10),
                 std::to_string(size.height - 12), "click", "1"});
}

cv::Mat screenshot(const Display& display, const std::string& window) {
    const Result png = display.run({"import", "-window", window, "png:-"});
    if (png.status != 0 || png.out.empty()) return {};
    return cv::imdecode(cv::Mat(1, static_cast<int>(png.out.size()), CV_8UC1,
                                const_cast<char*>(png.out.data())),
                        cv::IMREAD_COLOR);
}

namespace {

// Whether `shot` is `expected` at its top-left corner with `below` more rows
// under it and nothing else, or why not.
std::string compare(const cv::Mat& shot, const cv::Mat& expected, int below) {
    std::ostringstream why;
    if (shot.empty()) return "no screenshot";
    if (shot.cols != expected.cols || shot.rows != expected.rows + below) {
        why << "window is " << shot.cols << "x" << shot.rows << ", not " << expected.cols << "x"
            << expected.rows + below;
        return why.str();
    }
    const cv::Mat top = shot(cv::Rect(0, 0, expected.cols, expected.rows));
    cv::Mat differs;
    cv::compare(top, expected, differs, cv::CMP_NE);
    differs = differs.reshape(1, expected.rows * expected.cols);
    cv::reduce(differs, differs, 1, cv::REDUCE_MAX);
    const int wrong = cv::countNonZero(differs);
    if (wrong > 0) {
        const int i = [&] { std::vector<cv::Point> p; cv::findNonZero(differs, p); return p[0].y; }();
        const cv::Point first(i % expected.cols, i / expected.cols);
        why << "differs in " << wrong << " of " << expected.total() << " pixels; first at " << first
            << ": shown " << top.at<cv::Vec3b>(first) << ", expected " << expected.at<cv::Vec3b>(first);
        return why.str();
    }
    return "";
}

void keep_for_inspection(const cv::Mat& shot, const cv::Mat& expected) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test || shot.empty()) return;
    const std::string base = std::string("e2e-") + test->test_suite_name() + "." + test->name();
    std::string name = base;
    for (char& c : name)
        if (c == '/') c = '_';
    cv::imwrite(name + "-shown.png", shot);
    if (!expected.empty()) cv::imwrite(name + "-expected.png", expected);
}

}  // namespace

::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const cv::Mat& expected, Clock::duration timeout, int below) {
    cv::Mat want = expected;
    if (want.channels() == 1) cv::cvtColor(expected, want, cv::COLOR_GRAY2BGR);
    return shows(display, window, [&](const cv::Mat&) { return want; }, timeout, below);
}

::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const std::function<cv::Mat(const cv::Mat& shot)>& expected_for,
                                 Clock::duration timeout, int below) {
    const auto deadline = Clock::now() + patient(timeout);
    std::string why;
    cv::Mat shot, want;
    do {
        shot = screenshot(display, window);
        want = shot.empty() ? cv::Mat() : expected_for(shot);
        why = shot.empty()   ? "no screenshot"
              : want.empty() ? "cannot tell what it should show"
                             : compare(shot, want, below);
        if (why.empty()) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    keep_for_inspection(shot, want);
    return ::testing::AssertionFailure() << "window " << window << ": " << why;
}

// Why the frames do not stand in rows from the area's top-left corner,
// wholly in it, none over another, or "": frame against frame, to the
// device pixel.
std::string why_not_in_rows(const std::vector<Placement>& all, const cv::Rect& area, cv::Size kept_apart) {
    std::ostringstream why;
    int row_top = area.y, row_bottom = area.y;
    for (size_t i = 0; i < all.size(); ++i) {
        const cv::Rect f = all[i].frame;
        if (f.empty()) return "window " + std::to_string(i) + " has no frame yet";
        if ((f & area) != f) why << "frame " << i << " " << f << " passes the work area " << area << "; ";
        for (size_t j = 0; j < i; ++j)
            if (!(f & all[j].frame).empty()) why << "frame " << i << " " << f << " covers frame " << j << "; ";
        if (i == 0) {
            if (f.tl() != area.tl()) why << "frame 0 at " << f.tl() << ", not " << area.tl() << "; ";
        } else {
            const cv::Rect before = all[i - 1].frame;
            const auto against = [](int at, int edge, int apart) { return at == edge || (apart > 0 && at == edge + apart); };
            const bool same_row = f.y == row_top && against(f.x, before.br().x, kept_apart.width);
            const bool next_row = f.x == area.x && against(f.y, row_bottom, kept_apart.height) &&
                                  before.br().x + f.width > area.br().x;
            if (!same_row && !next_row) why << "frame " << i << " " << f << " after " << before << "; ";
            if (next_row) row_top = f.y;
        }
        row_bottom = std::max(row_bottom, f.br().y);
    }
    return why.str();
}

// Whether frames of these sizes fit the area in rows.
bool fit_in_rows(const std::vector<cv::Size>& frames, const cv::Rect& area) {
    int x = area.x, y = area.y, bottom = area.y;
    for (const cv::Size& f : frames) {
        if (x > area.x && x + f.width > area.br().x) {
            x = area.x;
            y = bottom;
        }
        if (x + f.width > area.br().x || y + f.height > area.br().y) return false;
        bottom = std::max(bottom, y + f.height);
        x += f.width;
    }
    return true;
}

}  // namespace e2e
