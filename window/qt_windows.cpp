// What Qt says of the library's windows: which platform they are on, one by title, what it holds besides its picture; holding them off the screen until their pictures are in; showing them again whole.
#include "qt_windows.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsView>
#include <QLayout>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

// Set on a window of the library's once it is held: each is held only at
// its first show (the Wayland placement shows windows again), and when.
const char* const held_at = "cvdemos_held_at";

QElapsedTimer& since_start() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock;
}

bool is_librarys_window(const QObject* target) {
    const auto* w = qobject_cast<const QWidget*>(target);
    return w && w->isWindow() && qstrcmp(w->metaObject()->className(), "CvWindow") == 0;
}

// The library's view asks for its picture's size, but as a scroll area it
// is never laid out smaller than its scroll bars' hints (69×69): a smaller
// picture stood in the middle of a larger window. Capped at its picture's
// size, at the window's top-left corner, the view makes the window exactly
// its picture's size and its rows'. Done as the window lays itself out
// anew, before its layout reads the view's size.
void fit_view_to_picture(QWidget* w) {
    auto* view = w->findChild<QGraphicsView*>();
    QLayout* layout = w->layout();
    if (!view || !layout) return;
    const QSize picture = view->sizeHint();
    if (picture.isValid() && view->maximumSize() != picture) view->setMaximumSize(picture);
    const int at = layout->indexOf(view);
    const Qt::Alignment corner = Qt::AlignLeft | Qt::AlignTop;
    if (at >= 0 && layout->itemAt(at)->alignment() != corner) layout->setAlignment(view, corner);
}

// Holds each window of the library's off the screen as Qt shows it the
// first time: Qt sends the show event before it maps the window, and maps
// none that is not to be shown on the screen. Fits each one's view to its
// picture whenever it lays itself out.
class HoldWindows : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && is_librarys_window(target))
            fit_view_to_picture(static_cast<QWidget*>(target));
        if (event->type() == QEvent::Show && is_librarys_window(target) && !target->property(held_at).isValid()) {
            auto* w = static_cast<QWidget*>(target);
            fit_view_to_picture(w);
            w->setProperty(held_at, since_start().elapsed());
            w->setAttribute(Qt::WA_DontShowOnScreen, true);
        }
        return false;
    }
};

// Qt calls this as the library makes its application, before any window.
void hold_windows() { QCoreApplication::instance()->installEventFilter(new HoldWindows(QCoreApplication::instance())); }

struct BeforeMap {
    std::function<void(QWidget*)> each;
    std::function<void()> then;
};

BeforeMap& before_map() {
    static BeforeMap hooks;
    return hooks;
}

// Laid out at its picture's size and painted while still off the screen
// (the first paint of a window's slider costs tens of ms): once mapped, it
// is only copied to the screen.
void put_on_screen(const std::vector<QWidget*>& windows) {
    std::vector<QWidget*> held;
    for (QWidget* w : windows)
        if (w->testAttribute(Qt::WA_DontShowOnScreen)) held.push_back(w);
    if (held.empty()) return;
    QCoreApplication::sendPostedEvents();
    if (before_map().each)
        for (QWidget* w : held) before_map().each(w);
    if (before_map().then) before_map().then();
    for (QWidget* w : held) {
        w->setAttribute(Qt::WA_DontShowOnScreen, false);
        w->hide();  // nothing to unmap: shown again, it is mapped now
        w->show();
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(hold_windows)

bool on_x() { return QGuiApplication::platformName() == "xcb"; }
bool on_wayland() { return QGuiApplication::platformName().startsWith("wayland"); }

QWidget* find_window(const char* title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowTitle() == QString::fromUtf8(title)) return w;
    return nullptr;
}

// The library's view of the picture is the one QGraphicsView in it, and the
// layout puts the sliders' rows above and below it. Their sizes hold before
// the window has taken its final size.
cv::Size inside_less_picture(const QWidget* w) {
    const auto* view = w->findChild<QGraphicsView*>();
    QLayout* layout = w->layout();
    if (!view || !layout) return {};
    // A row added to a window already shown (a slider made after its window)
    // counts as empty until Qt shows it, in a call it queues to the row's
    // widgets: delivered now, the row counts from the first fit.
    for (QWidget* row : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (row->isHidden() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide))
            QCoreApplication::sendPostedEvents(row, QEvent::MetaCall);
    const QMargins margins = layout->contentsMargins();
    int height = margins.top() + margins.bottom();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == view || item->isEmpty()) continue;
        height += item->sizeHint().height() + std::max(0, layout->spacing());
    }
    return {margins.left() + margins.right(), height};
}

void show_whole(const std::vector<const char*>& titles) {
    QCoreApplication::sendPostedEvents();  // a window takes its picture's size in a posted layout request
    for (const char* title : titles) {
        if (QWidget* w = find_window(title)) {
            // Closed by the user, the library's window deletes itself while
            // Qt's Wayland platform may still have a frame of it to paint,
            // and the program dies painting it: closing only hides it, and
            // the program destroys it when it ends.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->hide();
            w->show();
        }
    }
}

void on_putting_on_screen(std::function<void(QWidget*)> each, std::function<void()> then) {
    before_map() = {std::move(each), std::move(then)};
}

void show_held(const std::vector<const char*>& titles) {
    std::vector<QWidget*> windows;
    for (const char* title : titles)
        if (QWidget* w = find_window(title)) windows.push_back(w);
    put_on_screen(windows);
}

bool held_off_screen(const QWidget* w) { return w->testAttribute(Qt::WA_DontShowOnScreen); }

void show_held_since(int ms) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QVariant at = w->property(held_at);
        if (at.isValid() && w->isVisible() && since_start().elapsed() - at.toLongLong() > ms) put_on_screen({w});
    }
}
