#include "window_events.hpp"

#ifdef CVDEMOS_QT_WINDOWS

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace {

int key_with_ctrl = -1;
std::vector<QPointer<QWidget>> closed;  // by the user, in the order closed

bool is_modifier(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

bool is_closed(const QObject* target) {
    const QWidget* window = nullptr;
    if (const auto* widget = qobject_cast<const QWidget*>(target)) {
        window = widget->window();
    } else if (const auto* handle = qobject_cast<const QWindow*>(target)) {
        return std::any_of(closed.begin(), closed.end(),
                           [handle](const QPointer<QWidget>& w) { return w && w->windowHandle() == handle; });
    }
    return window && std::find(closed.begin(), closed.end(), window) != closed.end();
}

// Sees every event of the application before its receiver does.
class WindowEvents : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Taken as a key: no shortcut of the library's fires, and the
            // key comes as a key press, recorded below.
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->modifiers() & Qt::ControlModifier) && !is_modifier(*key)) event->accept();
            return false;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->modifiers() & Qt::ControlModifier) && !is_modifier(*key))
                key_with_ctrl = key->nativeVirtualKey() ? static_cast<int>(key->nativeVirtualKey()) : key->key();
            return false;
        }
        case QEvent::Close: {
            auto* widget = qobject_cast<QWidget*>(target);
            if (!event->spontaneous() || !widget || !widget->isWindow()) return false;  // the program's own close
            event->ignore();  // neither hidden nor deleted: the program destroys it as it ends
            if (!is_closed(widget)) closed.emplace_back(widget);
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

int take_key_with_ctrl() {
    const int key = key_with_ctrl;
    key_with_ctrl = -1;
    return key;
}

bool closed_by_user(const char* title) {
    const QString wanted = QString::fromUtf8(title);
    return std::any_of(closed.begin(), closed.end(),
                       [&wanted](const QPointer<QWidget>& w) { return w && w->windowTitle() == wanted; });
}

#else

int take_key_with_ctrl() { return -1; }
bool closed_by_user(const char*) { return false; }

#endif
