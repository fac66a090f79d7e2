/*
 * Starts X servers, window managers and the programs under test as child processes, and reads what
 * their windows show by running command-line X tools. A Display has to come first: its constructor
 * returns once the server, and openbox where asked for, answers, and App and the window functions
 * then reach it through its name. Display::run is the path by which the window functions here call
 * xdotool, wmctrl, xprop, xwininfo and import, each call a short-lived child whose output is
 * parsed. An App's output goes to files in its own folder, and its end is noticed by polling.
 * Waits on what a program does are loops with a deadline stretched by TEST_PATIENCE.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace e2e {

namespace {

// A wait's bound, times TEST_PATIENCE where it is set: under an emulator such
// as qemu-user (scripts/test.sh with EMULATED=1) the programs are many times
// slower, so a window takes longer to show what it should.
Clock::duration patient(Clock::duration timeout) {
    // With TEST_PATIENCE=5 a bound of 10 s becomes 50 s. Text that is no number reads as 0, and 0,
    // 1 or a negative number leaves the bound as it is, so it can only grow.
    const char* factor = std::getenv("TEST_PATIENCE");
    const int n = factor ? std::atoi(factor) : 1;
    return n > 1 ? timeout * n : timeout;
}

}  // namespace

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers lead into the strings of `argv`, which must stay alive and unchanged until exec.
// The closing null pointer is how exec finds the end of the list.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// For forked children only: where the file cannot be opened the child ends at once with status
// 126, by _exit, so that it runs none of the test process's exit handlers.
void redirect(const std::string& path, int fd, int flags) {
    const int file = open(path.c_str(), flags, 0600);
    if (file < 0) _exit(126);
    dup2(file, fd);
    close(file);
}

// In a forked child: the environment of a program on `display`.
void enter_display(const Display& display) {
    // These replace what the child inherited from the test process. A QT_QPA_PLATFORM left set,
    // such as offscreen, would keep Qt's windows off this display.
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", display.runtime_dir().c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's in place, hence
    // the writable string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/e2e-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;  // mkdtemp makes it 0700, as XDG_RUNTIME_DIR must be
}

TempDir::~TempDir() {
    // The overload with an error code does not throw for a file it cannot remove, which matters in
    // a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Display::Display(Screen screen) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        redirect("/dev/null", STDERR_FILENO, O_WRONLY);
        redirect("/dev/null", STDOUT_FILENO, O_WRONLY);
        // Xvfb picks a free display number itself and writes it to this descriptor when it is
        // ready, so the write end stays open across exec.
        const std::string fd = std::to_string(fds[1]);
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
        // Without -noreset the server would reset itself whenever its last client leaves, as may
        // happen between two short-lived tools.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, an Xvfb that dies early shows as end of file
    // instead of costing the full 20 s.
    close(fds[1]);
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + 20s;
    // Polling in steps of 100 ms lets the deadline be checked while nothing arrives. The bytes
    // "9", "9" and a newline make the number 99, and the name ":99".
    while (Clock::now() < deadline && poll(&reader, 1, 100) >= 0) {
        if (!(reader.revents & (POLLIN | POLLHUP))) continue;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    // Has to follow the setting of name_, since both openbox and the wmctrl probe take DISPLAY
    // from it.
    if (screen.window_manager) start_window_manager();
}

void Display::start_window_manager() {
    manager_ = fork();
    if (manager_ == 0) {
        redirect("/dev/null", STDERR_FILENO, O_WRONLY);
        redirect("/dev/null", STDOUT_FILENO, O_WRONLY);
        enter_display(*this);
        // Whatever openbox keeps stays in this display's own folder.
        for (const char* dir : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            setenv(dir, runtime_dir().c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // wmctrl -m fails until a window manager has announced itself, so windows opened after the
    // constructor returns meet a running manager.
    const auto deadline = Clock::now() + 20s;
    while (run({"wmctrl", "-m"}).status != 0) {
        if (Clock::now() > deadline) throw std::runtime_error("openbox did not start");
        std::this_thread::sleep_for(50ms);
    }
}

Display::~Display() {
    // The manager goes first, while its server still runs. The test for a pid above 0 matters
    // because kill with pid 0 would signal the test's own process group.
    if (manager_ > 0) {
        kill(manager_, SIGTERM);
        waitpid(manager_, nullptr, 0);
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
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
    // Only the child may hold the write end now, or the read loop below would not see end of file.
    close(fds[1]);
    Result result;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading to the end: a tool that fills the pipe would block, and waiting
    // for it first would then hang both sides.
    waitpid(pid, &status, 0);
    // A tool stopped by the bound gives 124, timeout's own status, and -1 stands for a `timeout`
    // ended by a signal.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The entries of `env` are applied after enter_display, so they win: the far display tests pass a
// DISPLAY that names their proxy. All of it happens in the child and leaves the test's own
// environment alone.
App::App(const Display& display, const std::string& exe, const std::vector<std::string>& args,
         const std::vector<std::string>& env) {
    start(exe, args, [&] {
        enter_display(display);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));  // lives until exec
    });
}

// Takes the display name as given, with no Display behind it; an empty one removes DISPLAY
// altogether. WAYLAND_DISPLAY goes too and the runtime folder is the App's own, so that the
// program does not find the desktop's Wayland session instead.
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

void App::start(const std::string& exe, const std::vector<std::string>& args,
                const std::function<void()>& environment) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    // Files, unlike pipes, need no reader: a program that writes a lot is not held up, and out()
    // and err() can be read while it runs or after its end.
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

// Reaps the program when it has ended and keeps its status, so later calls do not wait again on a
// pid the system may have given away. An end by signal counts as 128 plus its number: SIGSEGV, 11,
// gives 139.
bool App::running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

// Gives an empty optional when time runs out, which equals no number, so a comparison with an
// expected status fails. The program is left running then, and the destructor kills it.
std::optional<int> App::wait_exit(Clock::duration timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return status_;
}

std::string App::out() const { return read_file(files_.path() + "/out"); }
std::string App::err() const { return read_file(files_.path() + "/err"); }

// Takes the number from a line like "VmRSS:  1234 kB": the label is 6 characters long, and stol
// skips the blanks and stops before the unit. Without such a line, as for a process that has
// ended, the result is -1.
long App::rss_kib() const {
    std::istringstream status(read_file("/proc/" + std::to_string(pid_) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string find_window(const Display& display, const std::string& title, Clock::duration timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    do {
        // xdotool takes the title as a regular expression. The anchors keep "Nama windows" from
        // finding "Nama windows1"; special characters in a title would act as a pattern.
        const Result found = display.run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return "";
}

// Looks once and does not wait, so the program's end has to be awaited first.
bool window_gone(const Display& display, const std::string& title) {
    return display.run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).out.empty();
}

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

// Puts the windows in one column, 10 pixels apart, so that none covers another: with heights of
// 480 they go to y = 0, 490 and 980. The --sync makes each move take effect before the next step.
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
        // Gives -1 where the line lacks the label, and the field then keeps its value. The match
        // minds case, so "Border width:" is not taken for "Width:".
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
    // These stay 0 when the property is not set, as without a manager, and the frame then equals
    // the client area. With extents 1, 1, 22, 1 a 640x480 client at 101,122 has a 642x503 frame at
    // 100,100.
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto equals = extents.find('=');
    if (equals != std::string::npos)
        std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
    p.title_bar = top;
    p.frame = cv::Rect(p.client.x - left, p.client.y - top, p.client.width + left + right,
                       p.client.height + top + bottom);
    return p;
}

int window_count(const Display& display) {
    const std::string list = display.run({"wmctrl", "-l"}).out;
    return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
}

void close_window(const Display& display, const std::string& title) {
    // -F asks for the exact whole title, where wmctrl would otherwise accept a part of one. The
    // request goes through the window manager, so the display needs one.
    display.run({"wmctrl", "-F", "-c", title});
}

void send_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys) {
    // With --window xdotool sends the events straight to that window, whether or not it has the
    // focus.
    std::vector<std::string> argv{"xdotool", "key", "--window", window, "--delay", "2"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    display.run(argv);
}

void type_keys(const Display& display, const std::string& window, const std::vector<std::string>& keys) {
    // Without --window the keys go as real input to whichever window has the focus, so this one is
    // activated first, which takes a window manager.
    display.run({"xdotool", "windowactivate", "--sync", window});
    std::vector<std::string> argv{"xdotool", "key", "--delay", "20"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    display.run(argv);
}

void focus_slider(const Display& display, const std::string& window) {
    // The slider runs along the bottom row of the window, right of its label.
    const cv::Size size = window_size(display, window);
    // The coordinates count from the window's top-left corner: in a 640x520 window the click lands
    // at 630,508.
    display.run({"xdotool", "mousemove", "--window", window, std::to_string(size.width - 10),
                 std::to_string(size.height - 12), "click", "1"});
}

cv::Mat screenshot(const Display& display, const std::string& window) {
    const Result png = display.run({"import", "-window", window, "png:-"});
    if (png.status != 0 || png.out.empty()) return {};
    // The bytes are wrapped without a copy, as one row. IMREAD_COLOR yields three 8-bit channels
    // whatever the PNG holds, which compare() relies on when it reads Vec3b.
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
    // Checked before the cut below, which would throw if it reached outside the shot.
    if (shot.cols != expected.cols || shot.rows != expected.rows + below) {
        why << "window is " << shot.cols << "x" << shot.rows << ", not " << expected.cols << "x"
            << expected.rows + below;
        return why.str();
    }
    const cv::Mat top = shot(cv::Rect(0, 0, expected.cols, expected.rows));
    cv::Mat differs;
    cv::compare(top, expected, differs, cv::CMP_NE);
    // The mask has three channels per pixel. One row per pixel, reduced to its maximum, counts a
    // pixel once even if all three channels differ.
    differs = differs.reshape(1, expected.rows * expected.cols);
    cv::reduce(differs, differs, 1, cv::REDUCE_MAX);
    const int wrong = cv::countNonZero(differs);
    if (wrong > 0) {
        // The row number of the first hit is the pixel's index in reading order: at a width of
        // 640, index 1290 is x 10, y 2.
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
    // Names of parameterised tests contain slashes, which would otherwise name folders. The
    // pictures land in the working directory, and a later failure in the same test replaces them.
    for (char& c : name)
        if (c == '/') c = '_';
    cv::imwrite(name + "-shown.png", shot);
    if (!expected.empty()) cv::imwrite(name + "-expected.png", expected);
}

}  // namespace

::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const cv::Mat& expected, Clock::duration timeout, int below) {
    cv::Mat want = expected;
    // Screenshots have three channels, so a grey picture must get them too before the two can be
    // compared. The conversion writes to new memory and leaves the caller's picture as it was.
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
        // Asked anew for each shot, so the expected picture can follow a window whose content
        // changes, such as video frames. An empty answer counts as a mismatch and is tried again.
        want = shot.empty() ? cv::Mat() : expected_for(shot);
        why = shot.empty()   ? "no screenshot"
              : want.empty() ? "cannot tell what it should show"
                             : compare(shot, want, below);
        if (why.empty()) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    // Only the last shot and what was expected of it are kept, the same pair that `why` describes.
    keep_for_inspection(shot, want);
    return ::testing::AssertionFailure() << "window " << window << ": " << why;
}

}  // namespace e2e
