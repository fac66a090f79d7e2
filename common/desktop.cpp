#include "desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef CVDEMOS_QT_WINDOWS
#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef CVDEMOS_QT_WINDOWS

// Whether a window manager runs on the X display: only then do windows get
// frames, which take a moment to come.
bool window_manager_runs() {
    if (QGuiApplication::platformName() != "xcb") return false;
    int screen = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screen);
    bool runs = false;
    if (!xcb_connection_has_error(x)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(x));
            for (; screen > 0 && roots.rem > 1; --screen) xcb_screen_next(&roots);
            const xcb_window_t root = roots.data->root;
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                x, xcb_get_property(x, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            runs = property && xcb_get_property_value_length(property) > 0;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(x);
    return runs;
}

QWindow* find_window(const char* title) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->title() == QString::fromUtf8(title)) return w;
    return nullptr;
}

bool framed(const std::vector<QWindow*>& windows) {
    for (QWindow* w : windows)
        if (w->frameMargins().isNull()) return false;
    return true;
}

// Serves the window system until the window manager has framed every
// window, or a short while has passed.
void wait_for_frames(const std::vector<QWindow*>& windows) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !window_manager_runs()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    QTimer alarm;
    alarm.start(20);  // wakes the dispatcher to look again
    while (!framed(windows) && std::chrono::steady_clock::now() < deadline)
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

bool place_qt(std::initializer_list<const char*> titles) {
    std::vector<QWindow*> windows;
    for (const char* title : titles) {
        QWindow* w = find_window(title);
        if (!w) return false;
        windows.push_back(w);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    QCoreApplication::sendPostedEvents();  // a window takes its picture's size in a posted layout request
    wait_for_frames(windows);
    const QRect area = screen->availableGeometry();
    int x = area.left();
    int cascade = 0;  // windows put on the cascade so far
    for (size_t i = 0; i < windows.size(); ++i) {
        const QMargins frame = windows[i]->frameMargins();
        const int width = windows[i]->width() + frame.left() + frame.right();
        QPoint at(x, area.top());
        if (cascade > 0 || (i > 0 && x + width > area.left() + area.width())) {
            // A step a title bar high keeps each title in sight.
            const int step = std::max(frame.top(), 24) + 8;
            ++cascade;
            at = QPoint(area.left() + cascade * step, area.top() + cascade * step);
        } else {
            x += width;
        }
        cv::moveWindow(titles.begin()[i], at.x(), at.y());
    }
    return true;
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
    (void)program;  // other toolkits report a missing display themselves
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
