// The application's event filter: keys held with Ctrl and the user's closes, recorded as they happen.
#include "window_events.hpp"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <QWindow>

#include "keys.hpp"
#include "window_record.hpp"

namespace {

int key_with_ctrl = -1;
unsigned long key_presses = 0;

// The key's code as the library codes keys: its keysym, where the platform
// gives one.
int key_code(const QKeyEvent& key) {
    return key.nativeVirtualKey() ? static_cast<int>(key.nativeVirtualKey()) : key.key();
}

bool held_with_ctrl(const QKeyEvent& key) {
    return (key.modifiers() & Qt::ControlModifier) && !is_modifier(key_code(key));
}

// The top-level widget an event is for, or null.
const QWidget* window_of(const QObject* target) {
    if (const auto* widget = qobject_cast<const QWidget*>(target)) return widget->window();
    if (const auto* handle = qobject_cast<const QWindow*>(target))
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle) return w;
    return nullptr;
}

bool is_closed(const QObject* target) {
    const auto& all = program_windows().windows;
    if (std::none_of(all.begin(), all.end(), [](const WindowRecord& w) { return w.closed; })) return false;
    const QWidget* window = window_of(target);
    const WindowRecord* record = window ? window_record(window->windowTitle().toStdString()) : nullptr;
    return record && record->closed;
}

// Sees every event of the application before its receiver does.
class WindowEvents : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken as a key: no shortcut of the library's fires, and the
            // key comes as a key press, recorded below.
            if (held_with_ctrl(*static_cast<QKeyEvent*>(event))) event->accept();
            return false;
        case QEvent::KeyPress:
            ++key_presses;
            if (held_with_ctrl(*static_cast<QKeyEvent*>(event))) key_with_ctrl = key_code(*static_cast<QKeyEvent*>(event));
            return false;
        case QEvent::Close: {
            auto* widget = qobject_cast<QWidget*>(target);
            if (!event->spontaneous() || !widget || !widget->isWindow()) return false;  // the program's own close
            event->ignore();  // neither hidden nor deleted: the program destroys it as it ends
            record_window(widget->windowTitle().toStdString()).closed = true;
            return true;
        }
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Expose:
            return is_closed(target);  // a closed window is not painted again
        default:
            return false;
        }
    }
};

// Qt calls this as the library makes its application, before any window.
void watch_windows() { QCoreApplication::instance()->installEventFilter(new WindowEvents(QCoreApplication::instance())); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch_windows)

unsigned long keys_pressed() { return key_presses; }

int take_key_with_ctrl() {
    const int key = key_with_ctrl;
    key_with_ctrl = -1;
    return key;
}
