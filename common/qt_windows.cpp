// What Qt says of the library's windows: which platform they are on, one by title, what it holds besides its picture; Wayland's fit and re-show.
#include "qt_windows.hpp"

#include <algorithm>

#include <QApplication>
#include <QGraphicsView>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "layout.hpp"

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

double wayland_scale(const std::vector<Fitted>& windows) {
    double scale = 1.0;
    for (const Fitted& f : windows) {
        const QWidget* w = find_window(f.title);
        const QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
        if (!w || !screen) continue;
        const QMargins m = w->windowHandle()->frameMargins();
        const QRect area = screen->availableGeometry();
        const WindowShape shape{f.picture, inside_less_picture(w), {m.left() + m.right(), m.top() + m.bottom()}};
        scale = std::min(scale, lay_out({shape}, {0, 0, area.width(), area.height()}, 1.0).scale);
    }
    return scale;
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

