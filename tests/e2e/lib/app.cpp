// Starting the program under test as a child, its output in files of its own.

#include "app.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace e2e {

using child::c_argv;
using child::redirect;

App::App(const Display& display, const std::string& exe, const std::vector<std::string>& args,
         const std::vector<std::string>& env) {
    // The lambda runs in the child between fork and exec, so it changes the program's environment
    // and leaves the test's own as it was.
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
        // With WAYLAND_DISPLAY unset, a Wayland client still tries wayland-0 in XDG_RUNTIME_DIR;
        // pointing that at files_ keeps it from the desktop's own socket.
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
    // If fork fails, pid_ is -1: running() is then false, so the destructor never passes -1 to
    // kill, which would signal every process it may.
    pid_ = fork();
    if (pid_ == 0) {
        redirect("/dev/null", STDIN_FILENO, O_RDONLY);
        redirect(out, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(err, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        environment();
        auto c = c_argv(argv);
        // execv does not search PATH, so exe must be a path.
        execv(c[0], c.data());
        // Reached only when exec fails; _exit skips the test's exit handlers and buffered output
        // copied by fork, and wait_exit gives 127.
        _exit(127);
    }
}

App::~App() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Reaps the child the first time it is seen to have ended and keeps its status, since waitpid can
// give it only once.
bool App::running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::optional<int> App::wait_exit(Clock::duration timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    // Empty if the program outlasts the timeout.
    return status_;
}

std::string App::out() const { return read_file(files_.path() + "/out"); }
std::string App::err() const { return read_file(files_.path() + "/err"); }

long App::rss_kib() const {
    std::istringstream status(read_file("/proc/" + std::to_string(pid_) + "/status"));
    // "VmRSS:   5124 kB" gives 5124: stol skips the blanks and stops at the unit. An ended process
    // has no such line, hence -1.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace e2e
