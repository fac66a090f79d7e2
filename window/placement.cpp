// Fitting our windows to the screen and putting them in rows, as the window system reports them.
#include "placement.hpp"

#include <cstdlib>
#include <string>

#include <opencv2/highgui.hpp>

#include "layout.hpp"
#include "showing.hpp"

#ifdef CVDEMOS_QT_WINDOWS
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "qt_windows.hpp"
#include "xserver.hpp"
#endif

namespace {

#ifdef CVDEMOS_QT_WINDOWS

double ratio_of(const QWidget* w) { return w->windowHandle() ? w->windowHandle()->devicePixelRatio() : 1.0; }

cv::Size size_of(const QSize& s) { return {s.width(), s.height()}; }

// The picture a window shows at full size: the one kept for it, else what
// the window holds now.
cv::Size picture_of(const char* title, const QWidget* w) {
    const cv::Size kept = kept_picture(title);
    return kept.empty() ? size_of(w->size()) - inside_less_picture(w) : kept;
}

// Places one program's windows, driven by the X server's events on our own
// line to it and by Qt's on the windows; lives as long as the program.
class Placer : public QObject {
public:
    static Placer& the() {
        static Placer* placer = new Placer(QCoreApplication::instance());  // Qt deletes it at the end
        return *placer;
    }

    XServer& server() { return x_; }

    // What the server says of the windows now, and the layout by it.
    struct Known {
        std::vector<Seen> seen;
        std::vector<WindowShape> shapes;
        cv::Rect area;
        double ratio = 1.0;
        Layout layout;
    };
    Known layout(const std::vector<QWidget*>& windows, const std::vector<cv::Size>& pictures) {
        Known known;
        if (windows.empty()) return known;
        for (size_t i = 0; i < windows.size(); ++i) {
            const Seen s = x_.window(static_cast<uint32_t>(windows[i]->winId()));
            known.seen.push_back(s);
            const cv::Size frame = s.framed ? s.frame.size() - s.client.size() : cv::Size();
            known.shapes.push_back({pictures[i], inside_less_picture(windows[i]), frame});
        }
        known.area = usable_area(x_.monitors(), x_.screen(), x_.work_area());
        known.ratio = ratio_of(windows.front());
        known.layout = lay_out(known.shapes, known.area, known.ratio);
        return known;
    }

    void place(std::initializer_list<const char*> titles) {
        stop();
        for (const char* title : titles) {
            QWidget* w = find_window(title);
            if (!w) return;  // closed: the program ends
            windows_.push_back({title, w, {}, 0});
            w->installEventFilter(this);
            x_.watch(static_cast<uint32_t>(w->winId()));
        }
        x_.watch_screen();
        if (!notifier_ && x_.fd() >= 0) {
            notifier_ = new QSocketNotifier(x_.fd(), QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] { read_events(); });
        }
        following_ = true;
        evaluate();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
            if (following_) soon();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit Placer(QObject* parent) : QObject(parent) {
        next_.setSingleShot(true);
        next_.setInterval(0);
        connect(&next_, &QTimer::timeout, this, [this] { evaluate(); });
        // A manager may still move a window it has just mapped: the windows
        // are taken as placed once they have stood in place that long.
        quiet_.setSingleShot(true);
        quiet_.setInterval(300);
        connect(&quiet_, &QTimer::timeout, this, [this] { evaluate(true); });
    }

    struct Window {
        std::string title;
        QPointer<QWidget> widget;
        cv::Point target;
        int moves;  // toward `target`
    };

    void soon() {
        if (!next_.isActive()) next_.start();
    }

    void read_events() {
        const XServer::Events events = x_.read_events();
        if (!x_.usable()) {
            stop();  // the server has gone: nothing is left to place
            if (notifier_) notifier_->setEnabled(false);
            return;
        }
        if (events.screen && !windows_.empty()) {
            following_ = true;  // a new screen, monitor or work area: placed anew
            for (Window& w : windows_) w.moves = 0;
        }
        if (events.any && following_) soon();
    }

    void stop() {
        for (const Window& w : windows_)
            if (w.widget) w.widget->removeEventFilter(this);
        windows_.clear();
        following_ = false;
        next_.stop();
        quiet_.stop();
    }

    void evaluate(bool quiet_passed = false) {
        if (!following_) return;
        std::vector<QWidget*> widgets;
        std::vector<cv::Size> pictures;
        for (const Window& w : windows_) {
            if (!w.widget || !w.widget->isVisible() || !x_.usable()) return stop();  // the program ends
            widgets.push_back(w.widget);
            pictures.push_back(picture_of(w.title.c_str(), w.widget));
        }
        const Known known = layout(widgets, pictures);
        const double scale = known.layout.scale;
        if (shown_scale() != 0.0 && scale != shown_scale()) show_at(scale);
        // Places from the frames as they are, once a window has its final
        // size: Qt may round a size in device pixels the other way.
        std::vector<bool> final_size;
        std::vector<cv::Size> frames;
        for (size_t i = 0; i < widgets.size(); ++i) {
            const QWidget* w = widgets[i];
            const cv::Size d = known.seen[i].client.size() - device_size(size_of(w->size()), known.ratio);
            final_size.push_back((w->minimumSize() != w->maximumSize() || w->size() == w->minimumSize()) &&
                                 std::abs(d.width) <= 1 && std::abs(d.height) <= 1 && known.seen[i].viewable);
            frames.push_back(final_size[i] ? known.seen[i].frame.size()
                                           : frame_size(known.shapes[i], scale, known.ratio));
        }
        const std::vector<cv::Point> places = rows(frames, known.area);
        const bool frames_come = x_.manager_runs();
        bool placed = true;
        for (size_t i = 0; i < windows_.size(); ++i) {
            const Seen& seen = known.seen[i];
            // A window not mapped yet is the manager's to put somewhere first.
            if (!seen.viewable) {
                placed = false;
                continue;
            }
            if (seen.frame.tl() != places[i]) {
                placed = false;
                move(windows_[i], seen, places[i]);
            }
            placed = placed && final_size[i] && (seen.framed || !frames_come);
        }
        if (!placed) {
            quiet_.stop();
        } else if (quiet_passed) {
            following_ = false;  // in place: from now on the user moves them
        } else if (!quiet_.isActive()) {
            quiet_.start();
        }
        if (x_.read_events().any && following_) soon();  // what came while we asked
    }

    // Qt takes logical coordinates, and rounds the frame's size in them:
    // the place, in device pixels, is asked of the server itself. A
    // manager that will not have a window there (sway re-centres) is not
    // asked without end.
    void move(Window& w, const Seen& seen, cv::Point target) {
        if (w.target != target) {
            w.target = target;
            w.moves = 0;
        }
        if (w.moves >= 8) return;
        ++w.moves;
        x_.move_frame(static_cast<uint32_t>(w.widget->winId()), seen, target);
    }

    XServer x_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Window> windows_;
    bool following_ = false;
    QTimer next_;   // the next look, once the events that came are served
    QTimer quiet_;  // how long windows stand in place before they count as placed
};

#endif

}  // namespace

double fitting_scale(const std::vector<Fitted>& windows) {
#ifdef CVDEMOS_QT_WINDOWS
    if (on_wayland()) return wayland_scale(windows);
    if (!on_x() || !Placer::the().server().usable()) return 1.0;  // offscreen, minimal: no screen to fit
    std::vector<QWidget*> widgets;
    std::vector<cv::Size> pictures;
    for (const Fitted& f : windows) {
        QWidget* w = find_window(f.title);
        if (!w) return 1.0;  // closed: nothing to fit
        widgets.push_back(w);
        pictures.push_back(f.picture);
    }
    return Placer::the().layout(widgets, pictures).layout.scale;
#else
    (void)windows;
    return 1.0;  // without Qt's view of the screen: as they are
#endif
}

void place_in_rows(std::initializer_list<const char*> titles) {
    for (const char* title : titles)
        if (!window_open(title)) return;  // the user closed one: the program ends
#ifdef CVDEMOS_QT_WINDOWS
    if (on_wayland()) {
        fit_on_wayland(titles);
        return;
    }
    // Only X windows are ours to put anywhere; offscreen or minimal ones have no screen.
    if (!on_x()) return;
    if (Placer::the().server().usable()) {
        Placer::the().place(titles);
        return;
    }
#endif
    // Without Qt's view of the screen and the frames: one row, a small gap
    // between pictures standing in for the frames.
    int x = 0;
    for (const char* title : titles) {
        cv::moveWindow(title, x, 0);
        x += cv::getWindowImageRect(title).width + 16;
    }
}
