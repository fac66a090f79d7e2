// Starting an Xvfb on a display number nobody holds, and knowing it ready.

#include "xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "processes.hpp"

namespace e2e {

namespace {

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
            child::redirect("/dev/null", STDERR_FILENO, O_WRONLY);
            child::redirect("/dev/null", STDOUT_FILENO, O_WRONLY);
            std::vector<std::string> argv{"Xvfb", ":" + std::to_string(number)};
            argv.insert(argv.end(), options.begin(), options.end());
            auto args = child::c_argv(argv);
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

}  // namespace e2e
