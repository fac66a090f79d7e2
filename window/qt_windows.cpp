// What Qt says of the library's windows: which platform they are on, one by title, what it holds besides its picture; showing them again whole.
#include "qt_windows.hpp"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QGraphicsView>
#include <QLayout>
#include <QWidget>
#include <QWindow>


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
