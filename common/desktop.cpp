#include "desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifdef CVDEMOS_QT_WINDOWS
#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

#include "quiet_stderr.hpp"

namespace {

#ifdef CVDEMOS_QT_WINDOWS

// Our own line to the X server that Qt draws on: what Qt knows of the
// windows lags behind the server, which alone can say where a frame stands.
class XServer {
public:
    XServer() {
        if (QGuiApplication::platformName() != "xcb") return;
        int screen = 0;
        xcb_connection_t* x = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            return;
        }
        x_ = x;
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(x_));
        for (; screen > 0 && roots.rem > 1; --screen) xcb_screen_next(&roots);
        root_ = roots.data->root;
    }
    ~XServer() {
        if (x_) xcb_disconnect(x_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool reached() const { return root_ != XCB_WINDOW_NONE; }

    // Whether a window manager runs: only then do windows get frames, which
    // take a moment to come.
    bool window_manager_runs() const {
        if (!reached()) return false;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 1, sizeof name - 1, name), nullptr);
        bool runs = false;
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                x_, xcb_get_property(x_, 0, root_, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            runs = property && xcb_get_property_value_length(property) > 0;
            std::free(property);
        }
        std::free(atom);
        return runs;
    }

    // The top-left corner of the window's picture area on the screen; none
    // while the window is not yet on it (GNOME's compositor shows an XWayland
    // window, and places it, only once the window has drawn).
    std::optional<QPoint> origin(const QWidget* w) const {
        if (!reached()) return std::nullopt;
        const auto id = static_cast<xcb_window_t>(w->winId());
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, id), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) return std::nullopt;
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            x_, xcb_translate_coordinates(x_, id, root_, 0, 0), nullptr);
        if (!at) return std::nullopt;
        const QPoint origin(at->dst_x, at->dst_y);
        std::free(at);
        return origin;
    }

private:
    xcb_connection_t* x_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// Whether something accepts connections on the stream socket at `address`.
bool answers(const sockaddr* address, socklen_t length, int family) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, address, length) == 0;
    close(fd);
    return connected;
}

bool unix_socket_answers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t skip = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (path.size() + skip >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + skip, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size() + (abstract ? 0 : 1));
    return answers(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX);
}

// Whether an X server listens where `name` points, whether or not it lets
// us in: a server that refuses us is there all the same.
bool x_server_listens(const char* name) {
    char* host = nullptr;
    int display = 0;
    if (!xcb_parse_display(name, &host, &display, nullptr)) return false;
    const std::string where = host ? host : "";
    std::free(host);
    if (where.empty() || where == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        return unix_socket_answers(path, true) || unix_socket_answers(path, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(where.c_str(), std::to_string(6000 + display).c_str(), &hints, &found) != 0) return false;
    bool listens = false;
    for (const addrinfo* a = found; a && !listens; a = a->ai_next) listens = answers(a->ai_addr, a->ai_addrlen, a->ai_family);
    freeaddrinfo(found);
    return listens;
}

// Why Qt could not draw on the X display that DISPLAY names, or "" when it can.
std::string x_display_problem() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "DISPLAY is not set";
    bool reached = false;
    {
        QuietStderr quiet;  // the library prints a refusing server's reason itself, in two lines
        xcb_connection_t* x = xcb_connect(name, nullptr);
        reached = !xcb_connection_has_error(x);
        xcb_disconnect(x);
    }
    if (reached) return "";
    const std::string quoted = std::string("\"") + name + "\"";
    return x_server_listens(name) ? "cannot connect to display " + quoted : "no display server at " + quoted;
}

// Why Qt could not draw on the Wayland compositor that WAYLAND_DISPLAY names
// (a name in XDG_RUNTIME_DIR, or a path), or "" when it can. Unset, it
// names "wayland-0" as for every Wayland client, if `default_name`.
std::string wayland_problem(bool default_name) {
    const char* set = std::getenv("WAYLAND_DISPLAY");
    if ((!set || !*set) && !default_name) return "WAYLAND_DISPLAY is not set";
    const std::string name = set && *set ? set : "wayland-0";
    std::string path = name;
    if (name.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return "no Wayland compositor at \"" + name + "\": XDG_RUNTIME_DIR is not set";
        path = std::string(runtime) + "/" + name;
    }
    return unix_socket_answers(path, false) ? "" : "no Wayland compositor at \"" + path + "\"";
}

// When the window with the focus closes, Qt asks the compositor to activate
// another; one without the activation protocol (weston) cannot, and Qt says
// so on stderr, where the user can do nothing about it. Only that line goes.
QtMessageHandler next_handler = nullptr;

void drop_activation_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == "Wayland does not support QWindow::requestActivate()") return;
    if (next_handler)
        next_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void on_wayland() { next_handler = qInstallMessageHandler(drop_activation_warning); }

QWidget* find_window(const char* title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowTitle() == QString::fromUtf8(title)) return w;
    return nullptr;
}

QMargins frame_of(const QWidget* w) { return w->windowHandle()->frameMargins(); }

// Where each window's frame goes: side by side from the top-left corner of
// `area`, and those that no longer fit on a cascade from that corner.
std::vector<QPoint> side_by_side(const std::vector<QWidget*>& windows, const QRect& area) {
    std::vector<QPoint> places;
    int x = area.left();
    int cascade = 0;  // windows put on the cascade so far
    for (const QWidget* w : windows) {
        const QMargins frame = frame_of(w);
        const int width = w->width() + frame.left() + frame.right();
        if (cascade > 0 || (!places.empty() && x + width > area.left() + area.width())) {
            // A step a title bar high keeps each title in sight.
            const int step = std::max(frame.top(), 24) + 8;
            ++cascade;
            places.emplace_back(area.left() + cascade * step, area.top() + cascade * step);
        } else {
            places.emplace_back(x, area.top());
            x += width;
        }
    }
    return places;
}

bool framed(const std::vector<QWidget*>& windows) {
    for (const QWidget* w : windows)
        if (frame_of(w).isNull()) return false;
    return true;
}

bool place_qt(std::initializer_list<const char*> titles) {
    std::vector<QWidget*> windows;
    for (const char* title : titles) {
        QWidget* w = find_window(title);
        if (!w) return false;
        windows.push_back(w);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!screen || !dispatcher) return false;
    // The window manager frames the windows, and moves them, in its own
    // time: serve the window system until the server has every frame where
    // it belongs, moving again those that are not, for a few seconds at most.
    const XServer server;
    const bool frames_come = server.window_manager_runs();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    auto next_move = Clock::now();
    QTimer alarm;
    alarm.start(20);  // wakes the dispatcher to look again
    for (;;) {
        QCoreApplication::sendPostedEvents();  // a window takes its picture's size in a posted layout request
        const bool late = Clock::now() >= deadline;
        if (!frames_come || late || framed(windows)) {
            const std::vector<QPoint> places = side_by_side(windows, screen->availableGeometry());
            const bool move = Clock::now() >= next_move;
            bool placed = true;
            for (size_t i = 0; i < windows.size(); ++i) {
                const QMargins frame = frame_of(windows[i]);
                const auto origin = server.origin(windows[i]);
                if (origin && *origin - QPoint(frame.left(), frame.top()) == places[i]) continue;
                placed = false;
                if (move) cv::moveWindow(titles.begin()[i], places[i].x(), places[i].y());
            }
            if (placed || late || !server.reached()) return true;
            if (move) next_move = Clock::now() + std::chrono::milliseconds(200);
        }
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
}

#endif

}  // namespace

bool can_open_windows(const char* program) {
#ifdef CVDEMOS_QT_WINDOWS
    const auto refuse = [program](const std::string& why) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program, why.c_str());
        return false;
    };
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen) {
        // The user's platform. Only the two that need a display server are
        // checked; Qt aborts on either when it cannot reach it.
        const std::string platform = std::string(chosen).substr(0, std::string(chosen).find(':'));
        if (platform == "xcb") {
            const std::string why = x_display_problem();
            return why.empty() || refuse(why);
        }
        if (platform.rfind("wayland", 0) == 0 && platform.find(';') == std::string::npos) {
            const std::string why = wayland_problem(true);
            if (!why.empty()) return refuse(why);
            on_wayland();
        }
        return true;
    }
    // Qt 5 would take Wayland wherever the session is Wayland's, GNOME's
    // included, and there draw its own title bars on windows that cannot be
    // placed. Through X, where the desktop offers it, the desktop frames our
    // windows itself and they stand side by side.
    const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return refuse("neither WAYLAND_DISPLAY nor DISPLAY is set");
    const std::string x_why = x_display_problem();
    if (x_why.empty()) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    if (!set("WAYLAND_DISPLAY")) return refuse(x_why);
    const std::string wayland_why = wayland_problem(false);
    if (wayland_why.empty()) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        on_wayland();
        return true;
    }
    return refuse(set("DISPLAY") ? wayland_why + "; " + x_why : wayland_why);
#else
    (void)program;  // which display another toolkit draws on is its own business: no check
    return true;
#endif
}

void place_side_by_side(std::initializer_list<const char*> titles) {
#ifdef CVDEMOS_QT_WINDOWS
    // Only X windows are ours to put anywhere: a Wayland compositor places
    // its windows itself, and offscreen or minimal ones have no screen.
    if (QGuiApplication::platformName() != "xcb") {
        show_whole(titles);
        return;
    }
    if (place_qt(titles)) return;
#endif
    // Without Qt's view of the screen and the frames: a small gap between
    // pictures stands in for the frames.
    int x = 0;
    for (const char* title : titles) {
        cv::moveWindow(title, x, 0);
        x += cv::getWindowImageRect(title).width + 16;
    }
}

void show_whole(std::initializer_list<const char*> titles) {
#ifdef CVDEMOS_QT_WINDOWS
    if (!QGuiApplication::platformName().startsWith("wayland")) return;
    QCoreApplication::sendPostedEvents();  // a window takes its picture's size in a posted layout request
    for (const char* title : titles) {
        if (QWidget* w = find_window(title)) {
            // Closed by the user, the library's window deletes itself while
            // Qt's Wayland platform may still have a frame of it to paint,
            // and the program dies painting it: closing only hides it, and
            // the program destroys it when it ends.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->hide();
            w->show();
        }
    }
#else
    (void)titles;
#endif
}

int end_on_error(const char* program, const std::exception& error) {
    const auto* library = dynamic_cast<const cv::Exception*>(&error);
    std::string reason = library && !library->err.empty() ? library->err : error.what();
    for (char& c : reason)
        if (c == '\n') c = ' ';
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
    try {
        cv::destroyAllWindows();
    } catch (const std::exception&) {
        // nothing left to destroy
    }
    return 1;
}
