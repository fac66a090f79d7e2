// Where the program's windows are drawn, worked out once at start, and whether its display servers answer.
#include "display_target.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <netdb.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

std::string environment(const char* name) {
    // An unset variable and one set to nothing both come back as "", so the rest of the start
    // treats them alike.
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool answers_at(const sockaddr* address, socklen_t length, int family) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, address, length) == 0;
    close(fd);
    return connected;
}

}  // namespace

WindowSystem window_system_of(const std::string& platform) {
    // Without a ':' find gives npos and substr keeps the whole value; "xcb:name=value" gives
    // "xcb".
    const std::string name = platform.substr(0, platform.find(':'));
    if (name == "xcb") return WindowSystem::x;
    // A match at position 0 only, so it is a prefix test: "wayland-egl" counts as Wayland too, and
    // so does a list that begins with it, such as "wayland;xcb".
    if (name.rfind("wayland", 0) == 0) return WindowSystem::wayland;
    return WindowSystem::other;
}

DisplayTarget resolve_display_target() {
    DisplayTarget target;
    target.user_platform = environment("QT_QPA_PLATFORM");
    target.system = window_system_of(target.user_platform);
    target.x_name = environment("DISPLAY");
    char* host = nullptr;
    // The host is allocated by xcb and freed below; it stays null where the parse is skipped or
    // fails. ":1.0" gives an empty host and number 1.
    target.x_parsed =
        !target.x_name.empty() && xcb_parse_display(target.x_name.c_str(), &host, &target.x_number, nullptr);
    target.x_host = host ? host : "";
    std::free(host);
    if (target.x_parsed && (target.x_host.empty() || target.x_host == "unix")) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(target.x_number);
        target.x_sockets[0] = unix_address(path, true);
        target.x_sockets[1] = unix_address(path, false);
    }
    const std::string wayland = environment("WAYLAND_DISPLAY");
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    target.wayland_set = !wayland.empty();
    target.wayland_name = target.wayland_set ? wayland : "wayland-0";
    // The name is never empty here, thanks to the default above, so front() has a character to
    // read.
    if (target.wayland_name.front() == '/')
        target.wayland_path = target.wayland_name;
    else if (!runtime.empty())
        target.wayland_path = runtime + "/" + target.wayland_name;
    target.wayland_socket = unix_address(target.wayland_path, false);
    return target;
}

SocketAddress unix_address(const std::string& path, bool abstract) {
    SocketAddress socket;
    const size_t skip = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    // A file path needs room for its closing zero, an abstract name for its leading one: either
    // way one byte of sun_path is kept back.
    if (path.empty() || path.size() + skip >= sizeof socket.address.sun_path) return socket;
    socket.address.sun_family = AF_UNIX;
    std::memcpy(socket.address.sun_path + skip, path.data(), path.size());
    // Every byte counted belongs to an abstract name, so no closing zero is added there. For
    // "/tmp/.X11-unix/X0", 17 characters, both kinds come to the offset of sun_path plus 18.
    socket.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size() + (abstract ? 0 : 1));
    return socket;
}

bool answers(const SocketAddress& socket, bool if_unknown) {
    if (socket.length == 0) return false;
    // The parameter hides the system call's name, hence the "::".
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return if_unknown;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&socket.address), socket.length) == 0;
    close(fd);
    return connected;
}

bool x_server_listens(const DisplayTarget& target) {
    if (!target.x_parsed) return false;
    if (target.x_host.empty() || target.x_host == "unix")
        return answers(target.x_sockets[0]) || answers(target.x_sockets[1]);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // X display n listens on TCP port 6000 + n, so display 1 is asked at 6001. A host that cannot
    // be resolved counts as not listening.
    if (getaddrinfo(target.x_host.c_str(), std::to_string(6000 + target.x_number).c_str(), &hints, &found) != 0)
        return false;
    bool listens = false;
    for (const addrinfo* a = found; a && !listens; a = a->ai_next)
        listens = answers_at(a->ai_addr, a->ai_addrlen, a->ai_family);
    freeaddrinfo(found);
    return listens;
}

bool wayland_answers(const DisplayTarget& target) { return answers(target.wayland_socket); }
