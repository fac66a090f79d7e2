#pragma once
// A key served first: once our own connection to the X server has heard
// one pressed in our windows, Qt leaves the windows' changes it would wait
// on the server to handle unserved and comes to it.

#include <functional>

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>

// Qt serves the events it has queued in one go, and while the manager
// frames windows just shown it waits on the server for a reply in many of
// them (their states, places and frames): a key queued behind them waits
// for every one, on a far display a round trip each. Our connection hears
// the key as the server sends it. From then on this drops what Qt would
// wait on, until the key wait has seen the key (keys_spent), or for a
// second where it never does (a key an input method keeps): the X events
// of the windows' moves and properties, and the moves and resizes Qt has
// queued from those it handled before, which ask for the frame's margins
// anew. The key, the windows' maps and exposures (their paints) and the
// rest pass. Qt's view of a window's place and states may then lag the
// server's until they change again; our placement reads the server's own
// (xserver.hpp).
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
