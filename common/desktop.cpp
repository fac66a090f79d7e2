#include "desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#ifdef CVDEMOS_QT_WINDOWS
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGraphicsView>
#include <QLayout>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef CVDEMOS_QT_WINDOWS

using Clock = std::chrono::steady_clock;

// Where frames of these sizes go, in this order: left to right from the
// top-left corner of `area`, a new row under the lowest frame of the row
// above for a frame that would pass the right edge. `fits` tells whether
// every frame lies wholly in the area.
std::vector<cv::Point> rows(const std::vector<cv::Size>& frames, const cv::Rect& area, bool* fits = nullptr) {
    std::vector<cv::Point> places;
    cv::Point at = area.tl();
    int row_bottom = area.y;
    bool inside = true;
    for (const cv::Size& frame : frames) {
        if (at.x > area.x && at.x + frame.width > area.br().x) at = {area.x, row_bottom};
        places.push_back(at);
        inside = inside && (cv::Rect(at, frame) & area) == cv::Rect(at, frame);
        row_bottom = std::max(row_bottom, at.y + frame.height);
        at.x += frame.width;
    }
    if (fits) *fits = inside;
    return places;
}

// What a window holds besides its picture: the frame around it and, inside,
// the rows of its sliders.
struct Surround {
    cv::Size frame;   // left and right, top and bottom, together
    cv::Size inside;  // the window's own size less its picture's
};

// The largest factor, at most 1, at which the pictures, each in its
// surround, fit the area in rows. Only the pictures' shown sizes matter, and
// they change only where one of their sides takes another whole number of
// pixels: those factors are the candidates.
double largest_fitting_scale(const std::vector<cv::Size>& pictures, const std::vector<Surround>& around,
                             const cv::Rect& area) {
    const auto fits = [&](double scale) {
        std::vector<cv::Size> frames;
        for (size_t i = 0; i < pictures.size(); ++i)
            frames.push_back(scaled_size(pictures[i], scale) + around[i].inside + around[i].frame);
        bool inside = false;
        rows(frames, area, &inside);
        return inside;
    };
    if (fits(1.0)) return 1.0;
    std::vector<double> candidates;
    for (const cv::Size& picture : pictures)
        for (const int side : {picture.width, picture.height})
            for (int k = 1; k < side; ++k) candidates.push_back(static_cast<double>(k) / side);
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    for (const double scale : candidates)
        if (fits(scale)) return scale;
    return candidates.empty() ? 1.0 : candidates.back();  // nothing fits: as small as a picture can be
}

// What the X server has of one of our windows.
struct Seen {
    bool viewable = false;  // mapped, and its parents too
    bool framed = false;    // in a frame of the window manager's
    cv::Rect client;        // the window itself, on the screen
    cv::Rect frame;         // with the frame around it as the user sees it
};

// Our own line to the X server that Qt draws on: what Qt knows of the
// windows lags behind the server, which alone can say where a frame stands
// and how large it is.
class XServer {
public:
    XServer() {
        if (QGuiApplication::platformName() != "xcb") return;
        int screen = 0;
        xcb_connection_t* x = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            return;
        }
        x_ = x;
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(x_));
        for (; screen > 0 && roots.rem > 1; --screen) xcb_screen_next(&roots);
        root_ = roots.data->root;
        root_size_ = {roots.data->width_in_pixels, roots.data->height_in_pixels};
    }
    ~XServer() {
        if (x_) xcb_disconnect(x_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool reached() const { return root_ != XCB_WINDOW_NONE; }

    // Whether a window manager runs: only then do windows get frames, which
    // take a moment to come.
    bool window_manager_runs() const {
        const std::vector<uint32_t> check = cardinals(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1);
        return !check.empty();
    }

    // The part of `screen` that windows may take: what the window manager
    // says in _NET_WORKAREA for the current desktop, where it says anything.
    cv::Rect work_area(const cv::Rect& screen) const {
        const std::vector<uint32_t> areas = cardinals(root_, "_NET_WORKAREA", XCB_ATOM_CARDINAL, 4 * 64);
        const std::vector<uint32_t> current = cardinals(root_, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 1);
        size_t desktop = current.empty() ? 0 : current[0];
        if (4 * desktop + 4 > areas.size()) desktop = 0;
        if (areas.size() < 4) return screen;
        const cv::Rect area(static_cast<int>(areas[4 * desktop]), static_cast<int>(areas[4 * desktop + 1]),
                            static_cast<int>(areas[4 * desktop + 2]), static_cast<int>(areas[4 * desktop + 3]));
        const cv::Rect both = area & screen;
        return both.empty() ? screen : both;
    }

    cv::Rect root_rect() const { return {0, 0, root_size_.width, root_size_.height}; }

    Seen window(xcb_window_t w) const {
        Seen seen;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, w), nullptr);
        seen.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        const auto client = rect_on_root(w);
        if (!client) return {};
        seen.client = *client;
        seen.frame = seen.client;
        // Where the manager says how wide its frame is, that is the frame
        // as drawn (a compositing manager's frame window also holds its
        // shadows and invisible borders); where it does not, the window it
        // put ours in is.
        const std::vector<uint32_t> extents = cardinals(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
        if (extents.size() == 4) {
            const int left = static_cast<int>(extents[0]), right = static_cast<int>(extents[1]);
            const int top = static_cast<int>(extents[2]), bottom = static_cast<int>(extents[3]);
            seen.frame = cv::Rect(seen.client.x - left, seen.client.y - top, seen.client.width + left + right,
                                  seen.client.height + top + bottom);
            seen.framed = true;
        } else if (const xcb_window_t outer = top_level(w); outer != XCB_WINDOW_NONE && outer != w) {
            // A frame window not yet grown round ours is not its frame yet.
            if (const auto frame = rect_on_root(outer, true); frame && (*frame & seen.client) == seen.client) {
                seen.frame = *frame;
                seen.framed = true;
            }
        }
        return seen;
    }

private:
    std::vector<uint32_t> cardinals(xcb_window_t w, const char* name, xcb_atom_t type, uint32_t count) const {
        std::vector<uint32_t> values;
        if (!reached()) return values;
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property =
                xcb_get_property_reply(x_, xcb_get_property(x_, 0, w, atom->atom, type, 0, count), nullptr);
            if (property && property->format == 32) {
                const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(property));
                values.assign(data, data + xcb_get_property_value_length(property) / 4);
            }
            std::free(property);
        }
        std::free(atom);
        return values;
    }

    // The window's rectangle in root coordinates; with `border`, its border
    // included.
    std::optional<cv::Rect> rect_on_root(xcb_window_t w, bool border = false) const {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x_, xcb_get_geometry(x_, w), nullptr);
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(x_, xcb_translate_coordinates(x_, w, root_, 0, 0), nullptr);
        std::optional<cv::Rect> rect;
        if (geometry && at) {
            const int b = border ? geometry->border_width : 0;
            rect = cv::Rect(at->dst_x - b, at->dst_y - b, geometry->width + 2 * b, geometry->height + 2 * b);
        }
        std::free(geometry);
        std::free(at);
        return rect;
    }

    // The child of the root that holds `w`: the manager's frame, or `w`.
    xcb_window_t top_level(xcb_window_t w) const {
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x_, xcb_query_tree(x_, w), nullptr);
            if (!tree) return XCB_WINDOW_NONE;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root_ || parent == XCB_WINDOW_NONE) return w;
            w = parent;
        }
        return XCB_WINDOW_NONE;
    }

    xcb_connection_t* x_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    cv::Size root_size_;
};

QWidget* find_window(const char* title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowTitle() == QString::fromUtf8(title)) return w;
    return nullptr;
}

// The user may close a window while we wait; the library then deletes it.
using Windows = std::vector<QPointer<QWidget>>;

bool all_open(const Windows& windows) {
    return std::all_of(windows.begin(), windows.end(), [](const QPointer<QWidget>& w) { return w && w->isVisible(); });
}

Windows find_windows(std::initializer_list<const char*> titles) {
    Windows windows;
    for (const char* title : titles) {
        QWidget* w = find_window(title);
        if (!w) return {};
        windows.push_back(w);
    }
    return windows;
}

xcb_window_t id_of(const QWidget* w) { return static_cast<xcb_window_t>(w->winId()); }

cv::Size size_of(const QSize& size) { return {size.width(), size.height()}; }

// Serves the window system, posted events first, until `done` holds or the
// deadline passes; tells which.
template <class Done>
bool serve_until(Done done, Clock::time_point deadline) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QTimer alarm;
    alarm.start(20);  // wakes the dispatcher to look again
    for (;;) {
        QCoreApplication::sendPostedEvents();  // a window takes its picture's size in a posted layout request
        if (done()) return true;
        if (Clock::now() >= deadline || !dispatcher) return false;
        dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Whether the server shows the window as the user will see it: mapped, in
// its frame where a window manager frames windows.
bool settled(const Seen& seen, bool frames_come) { return seen.viewable && (seen.framed || !frames_come); }

// The screen's work area, as the window manager says it, or the screen.
cv::Rect work_area(const XServer& server) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect();
    const cv::Rect whole = g.isEmpty() ? server.root_rect() : cv::Rect(g.x(), g.y(), g.width(), g.height());
    return server.work_area(whole);
}

// What the window holds besides its picture: the library's view of the
// picture is the one QGraphicsView in it.
cv::Size inside_less_picture(const QWidget* w) {
    const auto* view = w->findChild<QGraphicsView*>();
    QLayout* layout = w->layout();
    if (!view || !layout) return {};
    // What the layout puts above and below the picture's view: the sliders'
    // rows; their sizes hold before the window has taken its final size.
    const QMargins margins = layout->contentsMargins();
    int height = margins.top() + margins.bottom();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == view || item->isEmpty()) continue;
        height += item->sizeHint().height() + std::max(0, layout->spacing());
    }
    return {margins.left() + margins.right(), height};
}

bool fit_scale_qt(std::initializer_list<const char*> titles, const std::vector<cv::Size>& pictures, double* scale) {
    const Windows windows = find_windows(titles);
    const XServer server;
    if (windows.empty() || !server.reached()) return false;
    // Frames come a moment after the windows are made, and the frame of a
    // window is its final one once the window has the size Qt gave it.
    const bool frames_come = server.window_manager_runs();
    std::vector<Seen> seen(windows.size());
    bool closed = false;
    serve_until(
        [&] {
            if (!all_open(windows)) return closed = true;
            bool all = true;
            for (size_t i = 0; i < windows.size(); ++i) {
                seen[i] = server.window(id_of(windows[i]));
                // A tiling manager's frame (i3's, before it floats the
                // window) has our window at another size than Qt's.
                all = all && settled(seen[i], frames_come) && seen[i].client.size() == size_of(windows[i]->size());
            }
            return all;
        },
        Clock::now() + std::chrono::seconds(5));
    if (closed) return true;  // the program ends: nothing to show
    std::vector<Surround> around;
    for (size_t i = 0; i < windows.size(); ++i)
        around.push_back({seen[i].frame.size() - seen[i].client.size(), inside_less_picture(windows[i])});
    *scale = largest_fitting_scale(pictures, around, work_area(server));
    return true;
}

bool place_qt(std::initializer_list<const char*> titles) {
    const Windows windows = find_windows(titles);
    const XServer server;
    if (windows.empty() || !server.reached()) return false;
    // The window manager frames, sizes, maps and moves the windows in its own
    // time, and they are first mapped small, before they take their
    // pictures' size. Places are worked out only from what the server has
    // once both Qt's window and the server's have the final size, and the
    // windows are moved again until they stay there.
    const bool frames_come = server.window_manager_runs();
    const auto now = [] { return Clock::now(); };
    const cv::Rect area = work_area(server);
    auto next_move = now();
    std::optional<Clock::time_point> placed_since;
    std::vector<Seen> seen(windows.size());
    // A manager may still move a window it has just mapped: one mapped while
    // we wait must stay in place a moment before it counts as placed. One
    // mapped long before (livetint's, made before its camera's first frame)
    // counts at once, so that the camera's frames do not pile up meanwhile.
    bool mapped_before = true;
    for (const QWidget* w : windows) mapped_before = mapped_before && server.window(id_of(w)).viewable;
    const auto settle = std::chrono::milliseconds(mapped_before ? 0 : 250);
    const bool placed = serve_until(
        [&] {
            if (!all_open(windows)) return true;  // the program ends: nothing to place
            std::vector<cv::Size> frames;
            for (size_t i = 0; i < windows.size(); ++i) {
                const QWidget* w = windows[i];
                seen[i] = server.window(id_of(w));
                const bool final_size = w->minimumSize() != w->maximumSize() || w->size() == w->minimumSize();
                if (!final_size || !settled(seen[i], frames_come) || seen[i].client.size() != size_of(w->size())) {
                    placed_since.reset();
                    return false;
                }
                frames.push_back(seen[i].frame.size());
            }
            const std::vector<cv::Point> places = rows(frames, area);
            const bool move = now() >= next_move;
            bool all = true;
            for (size_t i = 0; i < windows.size(); ++i) {
                if (seen[i].frame.tl() == places[i]) continue;
                all = false;
                if (move) cv::moveWindow(titles.begin()[i], places[i].x, places[i].y);
            }
            if (move && !all) next_move = now() + std::chrono::milliseconds(200);
            if (!all) {
                placed_since.reset();
                return false;
            }
            if (!placed_since) placed_since = now();
            return now() - *placed_since >= settle;
        },
        now() + std::chrono::seconds(5));
    (void)placed;  // what could be done is done
    return true;
}

#endif

}  // namespace


cv::Size scaled_size(cv::Size size, double scale) {
    if (scale >= 1.0) return size;
    return {std::max(1, cvRound(size.width * scale)), std::max(1, cvRound(size.height * scale))};
}

double fit_scale(std::initializer_list<const char*> titles, std::initializer_list<cv::Size> pictures) {
    double scale = 1.0;
#ifdef CVDEMOS_QT_WINDOWS
    if (fit_scale_qt(titles, pictures, &scale)) return scale;
#else
    (void)titles;
    (void)pictures;
#endif
    return scale;  // without Qt's view of the screen: as they are
}

bool window_open(const char* title) {
    try {
        return cv::getWindowProperty(title, cv::WND_PROP_VISIBLE) > 0;
    } catch (const cv::Exception&) {
        return false;  // the library refuses to answer once its last window has gone
    }
}

void show_scaled(const char* title, const cv::Mat& picture, double scale, cv::Mat& shown) {
    if (!window_open(title)) return;  // showing would make it anew
    if (scale >= 1.0) {
        cv::imshow(title, picture);
        return;
    }
    cv::resize(picture, shown, scaled_size(picture.size(), scale), 0, 0, cv::INTER_AREA);
    cv::imshow(title, shown);
}

void place_in_rows(std::initializer_list<const char*> titles) {
    for (const char* title : titles)
        if (!window_open(title)) return;  // the user closed one: the program ends
#ifdef CVDEMOS_QT_WINDOWS
    // Only X windows are ours to put anywhere: a Wayland compositor places
    // its windows itself, and offscreen or minimal ones have no screen.
    if (QGuiApplication::platformName() != "xcb") {
        show_whole(titles);
        return;
    }
    if (place_qt(titles)) return;
#endif
    // Without Qt's view of the screen and the frames: one row, a small gap
    // between pictures standing in for the frames.
    int x = 0;
    for (const char* title : titles) {
        cv::moveWindow(title, x, 0);
        x += cv::getWindowImageRect(title).width + 16;
    }
}

void show_whole(std::initializer_list<const char*> titles) {
#ifdef CVDEMOS_QT_WINDOWS
    if (!QGuiApplication::platformName().startsWith("wayland")) return;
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
#else
    (void)titles;
#endif
}

