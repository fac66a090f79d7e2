// What the window layer asks of Qt, where Qt draws the library's windows.
#include "toolkit.hpp"

#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "display.hpp"
#include "placement_backend.hpp"
#include "qt_windows.hpp"
#include "wayland_placement.hpp"
#include "x_placement.hpp"

namespace {

// Qt draws text through fontconfig, whose configuration and font caches
// load on the first use. Loaded ahead on a thread of its own, Qt's own call
// finds them there; where Qt asks first, fontconfig keeps one of the two
// loads and drops the other, as it does for any two threads.
class FontLoad {
public:
    void start() {
        if (thread_.joinable()) return;
        try {
            thread_ = std::thread([] { FcInit(); });
        } catch (const std::system_error&) {
            // no thread to spare: Qt loads them itself when it draws text
        }
    }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }
    ~FontLoad() { wait(); }

private:
    std::thread thread_;
};

FontLoad& font_load() {
    static FontLoad load;
    return load;
}

}  // namespace

void load_fonts_ahead() { font_load().start(); }

Placement& platform_placement() {
    static Placement& chosen = on_wayland() ? wayland_placement() : on_x() ? x_placement() : no_placement();
    return chosen;
}

bool has_event_queue() { return QAbstractEventDispatcher::instance() != nullptr; }

void sleep_in_event_queue(int timeout_ms) {
    static QTimer* alarm = [] {  // wakes the dispatcher when the time is up
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        return timer;
    }();
    if (timeout_ms > 0) alarm->start(timeout_ms);
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
    alarm->stop();
}

void pictures_cover_window(const char* title) {
    QWidget* window = find_window(title);
    if (!window) return;
    // The library draws its picture over the whole view of a scroll area
    // (its QGraphicsView), scaled to the view's size.
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>())
        area->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void show_on_screen(const char* title) {
    font_load().wait();  // painted before it is shown, text and all
    show_held(title);
}

void show_held_longer_than(int ms) { show_held_since(ms); }
