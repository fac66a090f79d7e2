// The X window system's placement: the windows in rows, moved through our own connection to the X server.
#include "x_placement.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "layout.hpp"
#include "qt_windows.hpp"
#include "x_backgrounds.hpp"
#include "x_keys_first.hpp"
#include "x_instances.hpp"
#include "xserver.hpp"

namespace {

double ratio_of(const QWidget* w) { return w->windowHandle() ? w->windowHandle()->devicePixelRatio() : 1.0; }

cv::Size size_of(const QSize& s) { return {s.width(), s.height()}; }

// The picture a window shows at full size: the one recorded for it, else
// what the window holds now.
cv::Size picture_of(const WindowRecord& record, const QWidget* w) {
    return record.picture.empty() ? size_of(w->size()) - inside_less_picture(w) : record.picture.size();
}

// How long the manager may take to say what frames it will give windows
// not on the screen yet, before they are fitted without (and fitted again
// once framed).
constexpr int frames_wait_ms = 250;
// How long the first answers of the server may take before the windows are
// fitted by what it has said so far (and fitted again once it has said
// more): a round trip or two, on any display a user works on.
constexpr int settle_limit_ms = 2000;

// What the server says of the windows now, and the layout by it.
struct Known {
    std::vector<Seen> seen;
    std::vector<WindowShape> shapes;
    cv::Rect area;
    double ratio = 1.0;
    Layout layout;
};

// `occupied`: the frames of the instances started before ours.
Known lay_out_as_seen(const XServer& x, const std::vector<QWidget*>& windows, const std::vector<cv::Size>& pictures,
                      const std::vector<cv::Rect>& occupied) {
    Known known;
    if (windows.empty()) return known;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Seen s = x.window(static_cast<uint32_t>(windows[i]->winId()));
        known.seen.push_back(s);
        const cv::Size frame = s.framed ? s.frame.size() - s.client.size() : cv::Size();
        known.shapes.push_back({pictures[i], inside_less_picture(windows[i]), frame});
    }
    known.area = usable_area(x.monitors(), x.screen(), x.work_area());
    known.ratio = ratio_of(windows.front());
    known.layout = lay_out(known.shapes, known.area, known.ratio, occupied);
    return known;
}

// Whether the window has its final size on the server: the size it is
// fixed at, where it is, else Qt's. Qt, and the manager, may round a size
// in device pixels the other way: at a ratio that is not whole mutter
// gives a window fixed at 926×694 (1389×1041 at 1.5) 1390×1042, and Qt
// then takes 927×695 for its size. Asked back to 926×694, mutter answered
// with the same again, and each of Qt's resizes moved the window back by
// the place Qt knew last, until the moves and resizes were spent a pixel
// off, over the next window.
bool at_final_size(const QWidget* w, const Seen& seen, double ratio) {
    const QSize final = w->minimumSize() == w->maximumSize() ? w->minimumSize() : w->size();
    const cv::Size d = seen.client.size() - device_size(size_of(final), ratio);
    return std::abs(d.width) <= 1 && std::abs(d.height) <= 1 && seen.viewable;
}

// Places one program's windows, driven by the X server's events on our own
// connection to it and by Qt's on the windows.
class XPlacement : public QObject, public Placement {
public:
    explicit XPlacement(QObject* parent) : QObject(parent) {
        next_.setSingleShot(true);
        next_.setInterval(0);
        connect(&next_, &QTimer::timeout, this, [this] { evaluate(); });
        // A manager may still move a window it has just mapped: the windows
        // are taken as placed once they have stood in place that long.
        quiet_.setSingleShot(true);
        quiet_.setInterval(300);
        connect(&quiet_, &QTimer::timeout, this, [this] { evaluate(true); });
        on_putting_on_screen([this](QWidget* w) { backgrounds_.put(w); },  // x_backgrounds.hpp
                             [this] {
                                 backgrounds_.wait_put();
                                 // The wait may have read events off the connection,
                                 // which the socket then no longer tells of.
                                 QTimer::singleShot(0, this, [this] { read_events(); });
                             });
    }
    ~XPlacement() override { on_putting_on_screen({}, {}); }

    double fitting_scale(const std::vector<const WindowRecord*>& windows) override {
        if (!x_.usable()) return 1.0;
        std::vector<QWidget*> widgets;
        std::vector<cv::Size> pictures;
        std::vector<uint32_t> unmapped;
        bool unknown = false;
        for (const WindowRecord* w : windows) {
            QWidget* widget = find_window(w->title.c_str());
            if (!widget) return 1.0;  // closed: nothing to fit
            widgets.push_back(widget);
            pictures.push_back(w->picture.size());
            const auto id = static_cast<uint32_t>(widget->winId());
            unknown = unknown || !x_.known(id);
            x_.watch(id);
            if (held_off_screen(widget)) {
                unmapped.push_back(id);
                backgrounds_.prepare(id);
            }
        }
        listen();
        // The windows come on the screen with their pictures (qt_windows.hpp):
        // fitted with the frames they will get, they are shown once. What is
        // not known of them yet is asked all at once and waited for once;
        // the others' windows are asked for beside it, as early as can be.
        x_.ask_frames(unmapped);
        others_.ours(ids_of(widgets));
        // The others' answers are taken meanwhile too, and waited for: the
        // windows are held until they are in anyway, and fitted round the
        // others' they are shown once. So are the windows' visuals, for
        // their backgrounds: asked last, on a loaded machine they came
        // after the rest, and a window was mapped empty.
        const auto others_in = [this](bool& done) {
            const bool took = others_.take_replies().any;
            done = others_.surveyed() && backgrounds_.answered_all();
            return took;
        };
        if (unknown || !unmapped.empty() || !others_.surveyed()) x_.settle(frames_wait_ms, settle_limit_ms, others_in);
        // What came meanwhile is read from the connection already: the
        // socket will not wake us for it.
        QTimer::singleShot(0, this, [this] { read_events(); });
        return lay_out_as_seen(x_, widgets, pictures, others_.earlier_frames()).layout.scale;
    }

    void place() override {
        if (!x_.usable()) return one_row_placement().place();
        stop();
        std::vector<QWidget*> widgets;
        for (WindowRecord* record : windows_in_rows()) {
            QWidget* w = find_window(record->title.c_str());
            if (!w) return;  // closed: the program ends
            record->moves = 0;
            record->resizes = 0;
            w->installEventFilter(this);
            x_.watch(static_cast<uint32_t>(w->winId()));
            widgets.push_back(w);
        }
        placing_ = true;
        listen();
        others_.ours(ids_of(widgets));
        follow(true);
        evaluate();
    }

    // Once the first layout among the others' windows has its factor and
    // (where no manager places them first) has put them in place.
    bool ready() const override { return !placing_ || laid_out_ || !x_.usable(); }

    void serve_keys_first() override {
        if (keys_first_ || !x_.usable()) return;
        keys_first_ = new KeysFirst(
            [this] {
                read_events();
                return x_.keys_pressed();
            },
            this);
    }

    void keys_spent() override {
        if (keys_first_) keys_first_->keys_spent();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // What Qt saw, the server says too, a reply later.
            if (following_) x_.refresh();
            break;
        case QEvent::Close:
            if (following_) soon();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static std::vector<uint32_t> ids_of(const std::vector<QWidget*>& widgets) {
        std::vector<uint32_t> ids;
        for (const QWidget* w : widgets) ids.push_back(static_cast<uint32_t>(w->winId()));
        return ids;
    }

    void soon() {
        if (!next_.isActive()) next_.start();
    }

    // Wakes on what the connection brings: events and replies.
    void listen() {
        if (notifier_ || x_.fd() < 0) return;
        notifier_ = new QSocketNotifier(x_.fd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { read_events(); });
    }

    // Following the windows, and telling later instances so (x_instances.hpp).
    void follow(bool on) {
        if (on != following_) others_.mark_placing(on);
        following_ = on;
    }

    // Takes every event and reply that has come, from the server and the
    // other instances alike. Each reader may read the other's off the
    // connection, which the socket then no longer tells of: it ends only
    // once nothing is left read and untaken.
    void read_events() {
        bool others_changed = false;
        const auto also = [&](const xcb_generic_event_t* e) { others_changed = others_changed || others_.concerns(e); };
        XServer::Events events = x_.read_events(also);
        bool surveyed = false;
        for (;;) {
            const OtherInstances::Taken taken = others_.take_replies();
            surveyed = surveyed || taken.completed;
            const XServer::Events queued = x_.read_events(also);
            events.any = events.any || queued.any;
            events.screen = events.screen || queued.screen;
            if (!taken.any && !queued.any) break;
        }
        if (!x_.usable()) {
            stop();  // the server has gone: nothing is left to place
            if (notifier_) notifier_->setEnabled(false);
            return;
        }
        if (events.screen && placing_) {
            follow(true);  // a new screen, monitor or work area: placed anew
            for (WindowRecord* w : windows_in_rows()) w->moves = w->resizes = 0;
        }
        if (others_changed && following_) others_.survey();
        if ((events.any || surveyed) && following_) soon();
    }

    void stop() {
        placing_ = false;
        laid_out_ = false;
        if (x_.usable()) follow(false);
        following_ = false;
        next_.stop();
        quiet_.stop();
    }

    void evaluate(bool quiet_passed = false);
    bool move_all(const std::vector<WindowRecord*>& records, const std::vector<QWidget*>& widgets, const Known& known,
                  const std::vector<bool>& final_size, const std::vector<cv::Point>& places);

    // Qt takes logical coordinates, and rounds the frame's size in them:
    // the place, in device pixels, is asked of the server itself. A
    // manager that will not have a window there (sway re-centres) is not
    // asked without end.
    void move(WindowRecord& record, const QWidget* w, const Seen& seen, cv::Point target) {
        // Resized (refitted), a window is moved anew: Qt resizes it with
        // the place it knew last, which undoes the moves made before.
        if (record.target != target || record.moved_size != seen.frame.size()) {
            record.target = target;
            record.moved_size = seen.frame.size();
            record.moves = 0;
        }
        if (record.moves >= 8) return;
        // Counted once the server has told of our windows since the last:
        // every look before its answer sees the window where it stood, and
        // a busy manager may take longer than many looks. Counting each
        // spent the moves before the first answer, and a window the
        // manager or Qt then put elsewhere (Qt resizes with the place it
        // knew last) was left there, over another.
        if (record.moves == 0 || record.told_when_asked != x_.told()) {
            ++record.moves;
            record.told_when_asked = x_.told();
        }
        x_.move_frame(static_cast<uint32_t>(w->winId()), seen, target);
    }

    // Refitted while the manager answered an earlier request, a window may
    // be told the size it had before (fluxbox), and Qt then takes that for
    // its own though the window is fixed at another: its frame would stand
    // over the next. Asked back to its size, counted as moves are.
    void keep_size(WindowRecord& record, QWidget* w) {
        const QSize fixed = w->minimumSize();
        if (fixed != w->maximumSize() || w->size() == fixed) return;
        if (record.fixed_size != size_of(fixed)) {
            record.fixed_size = size_of(fixed);
            record.resizes = 0;
        }
        if (record.resizes >= 8) return;
        if (record.resizes == 0 || record.told_when_resized != x_.told()) {
            ++record.resizes;
            record.told_when_resized = x_.told();
        }
        w->resize(fixed);
    }

    // In logical pixels, as Qt takes them: a pixel off at a ratio that is
    // not whole, moved there once mapped.
    static void ask_map_at(QWidget* w, cv::Point frame_at, double ratio) {
        const QPoint at(static_cast<int>(std::lround(frame_at.x / ratio)),
                        static_cast<int>(std::lround(frame_at.y / ratio)));
        if (w->pos() != at || !w->testAttribute(Qt::WA_Moved)) w->move(at);
    }

    XServer x_;
    OtherInstances others_{x_.connection(), x_.root()};  // whose windows ours go round
    XBackgrounds backgrounds_{x_.connection()};          // their pictures at map, before Qt's paint
    QSocketNotifier* notifier_ = nullptr;
    bool following_ = false;
    bool placing_ = false;  // placing the windows in rows since place(), until stopped
    bool laid_out_ = false;  // placing, and laid out among the others' windows as surveyed
    KeysFirst* keys_first_ = nullptr;  // for the program's last wait
    QTimer next_;   // the next look, once the events that came are served
    QTimer quiet_;  // how long windows stand in place before they count as placed
};

void XPlacement::evaluate(bool quiet_passed) {
    if (!following_) return;
    // Not before the others' windows are known: ours would stand over them.
    if (!others_.surveyed()) read_events();  // their answers may have come with the frames'
    if (!others_.surveyed()) return;
    const std::vector<WindowRecord*> records = windows_in_rows();
    std::vector<QWidget*> widgets;
    std::vector<cv::Size> pictures;
    for (const WindowRecord* record : records) {
        QWidget* w = find_window(record->title.c_str());
        if (!w || !x_.usable()) return stop();  // the program ends
        widgets.push_back(w);
        pictures.push_back(picture_of(*record, w));
    }
    if (!x_.current()) return;  // looked at again once every reply is in
    const std::vector<cv::Rect> occupied = others_.earlier_frames();
    const Known known = lay_out_as_seen(x_, widgets, pictures, occupied);
    const double scale = known.layout.scale;
    if (program_windows().shown_scale != 0.0 && scale != program_windows().shown_scale)
        program_windows().refit_scale = scale;  // for showing to apply
    laid_out_ = true;  // with the places asked below, the windows may come on the screen
    // Places from the frames as they are, once a window has its final size.
    std::vector<bool> final_size;
    std::vector<cv::Size> frames;
    for (size_t i = 0; i < widgets.size(); ++i) {
        final_size.push_back(at_final_size(widgets[i], known.seen[i], known.ratio));
        frames.push_back(final_size[i] ? known.seen[i].frame.size() : frame_size(known.shapes[i], scale, known.ratio));
    }
    // Placed once ours stand where they belong among the others' as they
    // are now, and those have stopped moving.
    const bool placed = move_all(records, widgets, known, final_size, places_in(known.layout, frames, known.area, occupied)) &&
                        others_.current() && !others_.earlier_placing();
    if (!placed) {
        quiet_.stop();
    } else if (quiet_passed) {
        follow(false);  // in place: from now on the user moves them
    } else if (!quiet_.isActive()) {
        quiet_.start();
    }
    read_events();  // what came meanwhile: a move's flush may have read it from the socket
}

// Asks every window that is not where it belongs to move there; whether all
// stand placed, at their final sizes and framed where frames come.
bool XPlacement::move_all(const std::vector<WindowRecord*>& records, const std::vector<QWidget*>& widgets,
                          const Known& known, const std::vector<bool>& final_size, const std::vector<cv::Point>& places) {
    const bool frames_come = x_.manager_runs();
    bool placed = true;
    for (size_t i = 0; i < records.size(); ++i) {
        const Seen& seen = known.seen[i];
        // A window not mapped yet is put in place before it is mapped: where
        // no manager runs, by the server; where one does, the place goes in
        // its size hints for the manager to map it there (ICCCM's position
        // the user asked for, which managers keep), through Qt, which keeps
        // those hints.
        if (!seen.viewable) {
            placed = false;
            if (!frames_come && seen.frame.tl() != places[i]) move(*records[i], widgets[i], seen, places[i]);
            if (frames_come) ask_map_at(widgets[i], places[i], known.ratio);
            continue;
        }
        if (seen.frame.tl() != places[i]) {
            placed = false;
            move(*records[i], widgets[i], seen, places[i]);
        }
        if (!final_size[i]) keep_size(*records[i], widgets[i]);
        placed = placed && final_size[i] && (seen.framed || !frames_come);
    }
    return placed;
}

}  // namespace

Placement& x_placement() {
    static XPlacement* placement = new XPlacement(QCoreApplication::instance());  // Qt deletes it at the end
    return *placement;
}
