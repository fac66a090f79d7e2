#pragma once
// Where the program's windows are drawn: the window system and the
// addresses of the display servers' sockets, worked out once, at start,
// from the environment. The start check, Qt's message handler and the fault
// handler all read this one result; the fault handler, which may only make
// system calls, reads nothing else.

#include <string>

#include <sys/socket.h>
#include <sys/un.h>

// A Unix socket's address, as connect takes it; length 0 where there is none.
struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

enum class WindowSystem { x, wayland, other };

struct DisplayTarget {
    // QT_QPA_PLATFORM as the user set it ("" where unset), and the window
    // system the windows are drawn on: the user's, else the one chosen at
    // start (other until then, and for Qt's offscreen and minimal platforms).
    std::string user_platform;
    WindowSystem system = WindowSystem::other;
    // The X display that DISPLAY names ("" where unset): its host ("" or
    // "unix" for a local one), number, and a local one's abstract and file
    // sockets.
    std::string x_name;
    bool x_parsed = false;
    std::string x_host;
    int x_number = 0;
    SocketAddress x_sockets[2];
    // The Wayland compositor: WAYLAND_DISPLAY ("wayland-0" where unset) and
    // its socket, in XDG_RUNTIME_DIR unless it is a path; the path is ""
    // where it is a name and XDG_RUNTIME_DIR is unset.
    bool wayland_set = false;
    std::string wayland_name;
    std::string wayland_path;
    SocketAddress wayland_socket;
};

// The window system a value of QT_QPA_PLATFORM names (before any ':' and
// its options).
WindowSystem window_system_of(const std::string& platform);

// Reads the environment into a target whose system is the user's platform's.
DisplayTarget resolve_display_target();

// The address of the Unix socket at `path`, in the abstract namespace when
// `abstract`; length 0 where the path is empty or too long.
SocketAddress unix_address(const std::string& path, bool abstract);

// Whether something accepts connections at `socket`: never where it has no
// address; `if_unknown` where no socket can be made to ask. Only system
// calls: a signal handler may ask.
bool answers(const SocketAddress& socket, bool if_unknown = false);

// Whether an X server listens at the target's X display, whether or not it
// lets us in: a server that refuses us is there all the same.
bool x_server_listens(const DisplayTarget& target);

// Whether the target's Wayland compositor accepts connections.
bool wayland_answers(const DisplayTarget& target);
