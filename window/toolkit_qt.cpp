// What the window layer asks of Qt, where Qt draws the library's windows.
#include "toolkit.hpp"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "placement_backend.hpp"
#include "qt_windows.hpp"
#include "wayland_placement.hpp"
#include "x_placement.hpp"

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

void show_on_screen(const char* title) { show_held(title); }

void show_held_longer_than(int ms) { show_held_since(ms); }
