// The Wayland placement: the compositor places the windows; each picture is fitted to its screen's available area.
#include "wayland_placement.hpp"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "layout.hpp"
#include "qt_windows.hpp"

namespace {

// Wayland tells clients nothing of the compositor's panels, which it keeps
// clear of windows: room for one as tall as the common desktops' (GNOME's
// and weston's 32, Plasma's 44).
constexpr int panel_allowance = 48;

// The factor at which a picture of `picture` fits the available area of
// the screen its window is on, with the decorations Qt draws round it; 1
// where the window or its screen is not known.
double scale_to_fit(const char* title, cv::Size picture) {
    const QWidget* w = find_window(title);
    const QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
    if (!w || !screen) return 1.0;
    const QMargins m = w->windowHandle()->frameMargins();
    QRect area = screen->availableGeometry();
    if (area == screen->geometry()) area.setHeight(std::max(1, area.height() - panel_allowance));
    const WindowShape shape{picture, inside_less_picture(w), {m.left() + m.right(), m.top() + m.bottom()}};
    return lay_out({shape}, {0, 0, area.width(), area.height()}, 1.0).scale;
}

// Fits the windows again, and shows them whole, once Qt knows its
// decorations round them: they come with the compositor's first answer,
// after the windows show.
class WaylandPlacement : public QObject, public Placement {
public:
    explicit WaylandPlacement(QObject* parent) : QObject(parent) {
        next_.setSingleShot(true);
        connect(&next_, &QTimer::timeout, this, [this] { fit(); });
    }

    double fitting_scale(const std::vector<const WindowRecord*>& windows) override {
        double scale = 1.0;
        for (const WindowRecord* w : windows) scale = std::min(scale, scale_to_fit(w->title.c_str(), w->picture.size()));
        return scale;
    }

    void place() override {
        for (const WindowRecord* record : windows_in_rows())
            if (QWidget* w = find_window(record->title.c_str())) w->windowHandle()->installEventFilter(this);
        fit();
        shown_again();
    }

    void shown_again() override {
        std::vector<const char*> titles;
        for (const WindowRecord* record : windows_in_rows()) titles.push_back(record->title.c_str());
        show_whole(titles);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Resize) next_.start(0);
        return QObject::eventFilter(watched, event);
    }

private:
    // Asks for the factor that fits now, where it differs from the one shown.
    void fit() {
        std::vector<const WindowRecord*> windows;
        for (const WindowRecord* record : windows_in_rows()) {
            if (!window_open(record->title.c_str())) return;  // the program ends
            windows.push_back(record);
        }
        const double scale = fitting_scale(windows);
        ProgramWindows& all = program_windows();
        if (all.shown_scale != 0.0 && scale != all.shown_scale) all.refit_scale = scale;  // for showing to apply
    }

    QTimer next_;
};

}  // namespace

Placement& wayland_placement() {
    static WaylandPlacement* placement = new WaylandPlacement(QCoreApplication::instance());  // Qt deletes it at the end
    return *placement;
}
