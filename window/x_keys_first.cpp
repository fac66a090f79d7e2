// A key served first in a program's last wait: Qt's events of the windows' changes dropped once our connection has heard a key.
#include "x_keys_first.hpp"

#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <xcb/xcb.h>

namespace {

// How long the windows' changes are dropped for a key, at most: the
// program ends within milliseconds of it.
constexpr qint64 drop_ms = 1000;

// What the manager's answers to a map bring.
bool is_windows_change(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE:
    case XCB_GRAPHICS_EXPOSURE:
    case XCB_NO_EXPOSURE:
    case XCB_VISIBILITY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_PROPERTY_NOTIFY:
        return true;
    default:
        return false;
    }
}

}  // namespace

KeysFirst::KeysFirst(std::function<unsigned long()> keys_heard, QObject* parent)
    : QObject(parent), keys_heard_(std::move(keys_heard)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

KeysFirst::~KeysFirst() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void KeysFirst::keys_spent() {
    heard_.invalidate();
    served_ = keys_heard_();
}

bool KeysFirst::dropping() {
    if (heard_.isValid() && heard_.elapsed() > drop_ms) keys_spent();
    return heard_.isValid();
}

bool KeysFirst::nativeEventFilter(const QByteArray& type, void* message, long*) {
    if (type != "xcb_generic_event_t") return false;
    if (!heard_.isValid() && keys_heard_() != served_) heard_.start();
    return dropping() && is_windows_change(static_cast<const xcb_generic_event_t*>(message));
}

bool KeysFirst::eventFilter(QObject* target, QEvent* event) {
    if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
    return target->isWindowType() && dropping();
}
