#pragma once
// A key served first, in a program's last wait: once our own connection to
// the X server has heard one pressed in our windows, Qt leaves the
// windows' other changes unserved and comes to it.

#include <functional>

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>

// Qt serves the events it has queued in one go, and while the manager
// frames windows just shown it waits on the server for a reply in many of
// them (their states, places and frames): a key queued behind them waits
// for every one, on a far display a round trip each. Our connection hears
// the key as the server sends it. From then on this drops what Qt would
// wait on: the X events of the windows' structure, place, properties and
// exposure, and the moves and resizes Qt has queued from those it handled
// before, which ask for the frame's margins anew. The key, and the rest,
// pass. Where the wait does not end on it (a slider took it), they are
// served again once the wait has seen the key (keys_spent), or after a
// second where the wait never sees it (a key an input method keeps).
class KeysFirst : public QObject, public QAbstractNativeEventFilter {
public:
    // `keys_heard`: how many keys have been pressed in our windows, as our
    // connection has heard so far; asked as each of Qt's events comes.
    // Installed on Qt's application at once.
    explicit KeysFirst(std::function<unsigned long()> keys_heard, QObject* parent);
    ~KeysFirst() override;

    bool nativeEventFilter(const QByteArray& type, void* message, long* result) override;
    // The keys heard so far have been seen by the wait, which goes on.
    void keys_spent();

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    bool dropping();

    std::function<unsigned long()> keys_heard_;
    unsigned long served_ = 0;  // the keys heard when the windows' changes were served again last
    QElapsedTimer heard_;       // since the key the changes are dropped for; invalid while none is
};
