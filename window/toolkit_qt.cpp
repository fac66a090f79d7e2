// What the window layer asks of Qt, where Qt draws the library's windows.
#include "toolkit.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "display.hpp"
#include "placement_backend.hpp"
#include "qt_windows.hpp"
#include "wayland_placement.hpp"
#include "x_placement.hpp"

namespace {

// Qt draws text through fontconfig, whose configuration and font caches
// load on their first use, and keeps a database of every font fontconfig
// knows, filled the first time Qt looks a font up (thousands of fonts on a
// desktop with many installed). Both are loaded on a thread of their own:
// fontconfig's while Qt starts, Qt's once it has started. Qt fills its
// database under a lock of its own, and fontconfig keeps one of two loads
// and drops the other, as for any two threads: where the program's windows
// ask first, they wait for the load or do it themselves.
class FontLoad {
public:
    void start() {
        if (thread_.joinable()) return;
        try {
            thread_ = std::thread([this] { load(); });
        } catch (const std::system_error&) {
            // no thread to spare: Qt loads them itself when it draws text
        }
    }
    // Qt's application is made: its font database can be filled.
    void toolkit_started() {
        const std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        changed_.notify_all();
    }
    // Waits for the load; one waiting for Qt's start is not started.
    void finish() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }
    ~FontLoad() { finish(); }  // a program that left through exit()

private:
    void load() {
        FcInit();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return started_ || ending_; });
        if (!started_) return;
        lock.unlock();
        const QFontDatabase fonts;  // filled as it is made
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false, ending_ = false;
};

FontLoad& font_load() {
    static FontLoad load;
    return load;
}

// Qt calls this as it makes its application, the window system's platform
// loaded, before any window. Only an application with windows has fonts.
void toolkit_started() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) font_load().toolkit_started();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(toolkit_started)

FontsAhead load_fonts_ahead() {
    font_load().start();
    return {};
}

FontsAhead::~FontsAhead() { font_load().finish(); }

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

void show_on_screen(const std::vector<const char*>& titles) {
    font_load().finish();  // painted before it is shown, text and all
    show_held(titles);
}

void show_held_longer_than(int ms) { show_held_since(ms); }
