// A key served first: Qt's events of the windows' moves and properties dropped once our connection has heard a key, until the key wait has seen it.
#include "x_keys_first.hpp"

#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <xcb/xcb.h>

namespace {

// How long the windows' changes are dropped for a key, at most: the key
// wait sees it within milliseconds.
constexpr qint64 drop_ms = 1000;

// What the manager's answers to a map bring that Qt asks the server about
// as it handles it: a window's place (Qt asks it anew, rather than trust
// the event's) and its properties (its states, read anew).
bool waits_on_server(const xcb_generic_event_t* event) {
    const int type = event->response_type & 0x7f;
    return type == XCB_CONFIGURE_NOTIFY || type == XCB_PROPERTY_NOTIFY;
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
    return dropping() && waits_on_server(static_cast<const xcb_generic_event_t*>(message));
}

bool KeysFirst::eventFilter(QObject* target, QEvent* event) {
    if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
    return target->isWindowType() && dropping();
}
