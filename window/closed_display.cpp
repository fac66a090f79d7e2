// The line a program ends with when it faults because its display has gone.
#include "closed_display.hpp"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Qt reads some replies of the X server without looking (its atoms, as it
// connects): a server that dies in between makes it fault. Where the
// display no longer answers then, the fault gets our line; anywhere else it
// ends the process as it would have. What the handler needs is worked out
// beforehand, since it may only make system calls.
struct FaultLine {
    sockaddr_un x[2]{};  // the X display's abstract and file socket
    socklen_t x_length[2]{};
    sockaddr_un wayland{};
    socklen_t wayland_length = 0;
    char line[256]{};
    size_t line_length = 0;
} fault_line;

socklen_t unix_address(sockaddr_un& address, const std::string& path, bool abstract) {
    const size_t skip = abstract ? 1 : 0;
    if (path.empty() || path.size() + skip >= sizeof address.sun_path) return 0;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + skip, path.data(), path.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size() + (abstract ? 0 : 1));
}

bool answers_now(const sockaddr_un& address, socklen_t length) {
    if (length == 0) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // cannot tell: not ours to name
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

extern "C" void on_fault(int) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool on_x = platform && std::strncmp(platform, "xcb", 3) == 0;
    const bool on_wayland = platform && std::strncmp(platform, "wayland", 7) == 0;
    const bool gone = (on_x && (fault_line.x_length[0] || fault_line.x_length[1]) &&
                       !answers_now(fault_line.x[0], fault_line.x_length[0]) &&
                       !answers_now(fault_line.x[1], fault_line.x_length[1])) ||
                      (on_wayland && fault_line.wayland_length &&
                       !answers_now(fault_line.wayland, fault_line.wayland_length));
    if (gone) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, fault_line.line, fault_line.line_length);
        _exit(1);
    }
    // The handler was reset: returning lets the fault recur and end the process.
}

}  // namespace

void catch_faults_of_a_closed_display(const char* program) {
    char* host = nullptr;
    int number = 0;
    const char* x_name = std::getenv("DISPLAY");
    if (x_name && xcb_parse_display(x_name, &host, &number, nullptr) && (!host || !*host || std::string(host) == "unix")) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        fault_line.x_length[0] = unix_address(fault_line.x[0], path, true);
        fault_line.x_length[1] = unix_address(fault_line.x[1], path, false);
    }
    std::free(host);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string name = wayland && *wayland ? wayland : "wayland-0";
    if (name.front() == '/' || (runtime && *runtime))
        fault_line.wayland_length =
            unix_address(fault_line.wayland, name.front() == '/' ? name : std::string(runtime) + "/" + name, false);
    const int n = std::snprintf(fault_line.line, sizeof fault_line.line, "%s: the display closed\n", program);
    fault_line.line_length = n > 0 ? std::min(static_cast<size_t>(n), sizeof fault_line.line - 1) : 0;
    struct sigaction action {};
    action.sa_handler = on_fault;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}
