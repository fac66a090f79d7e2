#include "desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include <xcb/xcb.h>
#endif

namespace {

#ifdef CVDEMOS_QT_WINDOWS

// Our own line to the X server that Qt draws on: what Qt knows of the
// windows lags behind the server, which alone can say where a frame stands.
class XServer {
public:
    XServer() {
        if (QGuiApplication::platformName() != "xcb") return;
        int screen = 0;
        x_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(x_)) return;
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

    // The top-left corner of the window's picture area on the screen.
    std::optional<QPoint> origin(const QWidget* w) const {
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            x_, xcb_translate_coordinates(x_, static_cast<xcb_window_t>(w->winId()), root_, 0, 0), nullptr);
        if (!at) return std::nullopt;
        const QPoint origin(at->dst_x, at->dst_y);
        std::free(at);
        return origin;
    }

private:
    xcb_connection_t* x_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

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
    // Qt draws on the X display that DISPLAY names unless the user chose
    // another platform.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::fprintf(stderr, "%s: cannot open a window: DISPLAY is not set\n", program);
        return false;
    }
    xcb_connection_t* x = xcb_connect(name, nullptr);
    const bool reached = !xcb_connection_has_error(x);
    xcb_disconnect(x);
    if (!reached) std::fprintf(stderr, "%s: cannot open a window: no display server at \"%s\"\n", program, name);
    return reached;
#else
    (void)program;  // which display another toolkit draws on is its own business: no check
    return true;
#endif
}

void place_side_by_side(std::initializer_list<const char*> titles) {
#ifdef CVDEMOS_QT_WINDOWS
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
