// What Qt says of the library's windows: which platform they are on, one by title, what it holds besides its picture; Wayland's fit and re-show.
#include "qt_windows.hpp"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QGraphicsView>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "layout.hpp"
#include "showing.hpp"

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
    const QMargins margins = layout->contentsMargins();
    int height = margins.top() + margins.bottom();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == view || item->isEmpty()) continue;
        height += item->sizeHint().height() + std::max(0, layout->spacing());
    }
    return {margins.left() + margins.right(), height};
}

constexpr int panel_allowance = 48;

double wayland_scale(const std::vector<Fitted>& windows) {
    double scale = 1.0;
    for (const Fitted& f : windows) {
        const QWidget* w = find_window(f.title);
        const QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
        if (!w || !screen) continue;
        const QMargins m = w->windowHandle()->frameMargins();
        QRect area = screen->availableGeometry();
        // Wayland tells clients nothing of the compositor's panels, which
        // it keeps clear of windows: room for one as tall as the common
        // desktops' (GNOME's and weston's 32, Plasma's 44).
        if (area == screen->geometry()) area.setHeight(std::max(1, area.height() - panel_allowance));
        const WindowShape shape{f.picture, inside_less_picture(w), {m.left() + m.right(), m.top() + m.bottom()}};
        scale = std::min(scale, lay_out({shape}, {0, 0, area.width(), area.height()}, 1.0).scale);
    }
    return scale;
}

namespace {

class WaylandFit : public QObject {
public:
    explicit WaylandFit(std::initializer_list<const char*> titles) : QObject(QCoreApplication::instance()) {
        for (const char* title : titles) {
            titles_.push_back(title);
            if (QWidget* w = find_window(title)) w->windowHandle()->installEventFilter(this);
        }
        next_.setSingleShot(true);
        connect(&next_, &QTimer::timeout, this, [this] { fit(); });
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Resize) next_.start(0);
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        std::vector<Fitted> windows;
        for (const std::string& title : titles_) {
            if (!window_open(title.c_str())) return;  // the program ends
            windows.push_back({title.c_str(), kept_picture(title.c_str())});
        }
        const double scale = wayland_scale(windows);
        if (shown_scale() == 0.0 || scale == shown_scale()) return;
        show_at(scale);
        for (const std::string& title : titles_) show_whole({title.c_str()});
    }

    std::vector<std::string> titles_;
    QTimer next_;
};

}  // namespace

void fit_on_wayland(std::initializer_list<const char*> titles) {
    new WaylandFit(titles);  // lives as long as the application
    show_whole(titles);
}

void show_whole(std::initializer_list<const char*> titles) {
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

