// The line a program ends with when it faults because its display has gone.
#include "closed_display.hpp"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>

#include <unistd.h>

#include "display_target.hpp"

namespace {

// Qt reads some replies of the X server without looking (its atoms, as it
// connects): a server that dies in between makes it fault. Where the
// display no longer answers then, the fault gets our line; anywhere else it
// ends the process as it would have. What the handler needs is worked out
// before it is installed, since it may only make system calls.
struct FaultLine {
    SocketAddress sockets[2];  // the display's: X's abstract and file one, or the compositor's
    char line[256]{};
    size_t line_length = 0;
} fault_line;

extern "C" void on_fault(int) {
    // A socket that cannot be made tells nothing: the display counts as there.
    const bool gone = fault_line.sockets[0].length + fault_line.sockets[1].length > 0 &&
                      !answers(fault_line.sockets[0], true) && !answers(fault_line.sockets[1], true);
    if (gone) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, fault_line.line, fault_line.line_length);
        _exit(1);
    }
    // The handler was reset: returning lets the fault recur and end the process.
}

}  // namespace

void catch_faults_of_a_closed_display(const char* program, const DisplayTarget& target) {
    if (target.system == WindowSystem::x) {
        fault_line.sockets[0] = target.x_sockets[0];
        fault_line.sockets[1] = target.x_sockets[1];
    } else if (target.system == WindowSystem::wayland) {
        fault_line.sockets[0] = target.wayland_socket;
    }
    const int n = std::snprintf(fault_line.line, sizeof fault_line.line, "%s: the display closed\n", program);
    fault_line.line_length = n > 0 ? std::min(static_cast<size_t>(n), sizeof fault_line.line - 1) : 0;
    struct sigaction action {};
    action.sa_handler = on_fault;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}
