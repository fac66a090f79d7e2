// A held window's picture as its X background, put on our own connection just before Qt maps the window.
#include "x_backgrounds.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcbext.h>

namespace {

// The lowest bit of a mask and how many bits it has, where it is one run.
struct Run {
    int shift = 0, bits = 0;
};

Run run_of(uint32_t mask) {
    Run r;
    if (mask == 0) return r;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++r.shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++r.bits;
    }
    if (mask != 0) r.bits = 0;  // more than one run
    return r;
}

// An 8-bit channel scaled to `bits` bits, rounded.
uint32_t scaled(uint32_t value, int bits) {
    const uint32_t top = (1u << bits) - 1u;
    return (value * top + 127u) / 255u;
}

// Whether the display is reached through a network socket (ssh -X and
// remote desktops are, a local desktop's Unix socket is not).
bool over_network(xcb_connection_t* x) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(xcb_get_file_descriptor(x), reinterpret_cast<sockaddr*>(&address), &size) != 0) return true;
    return address.ss_family != AF_UNIX;
}

const xcb_visualtype_t* visual_of(const xcb_setup_t* setup, uint32_t id, int depth) {
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0; xcb_depth_next(&depths)) {
            if (depths.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem > 0; xcb_visualtype_next(&v))
                if (v.data->visual_id == id) return v.data;
        }
    return nullptr;
}

// Whether the server's pixmaps of this depth take 32 bits a pixel, rows
// padded to 32 bits (ZPixmap).
bool four_bytes_a_pixel(const xcb_setup_t* setup, int depth) {
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == depth) return f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    return false;
}

// What Qt's backing store holds now, or null.
const QImage* backing_image(QWidget* widget) {
    QBackingStore* store = widget->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    const auto* image = static_cast<const QImage*>(device);
    return image->isNull() ? nullptr : image;
}

}  // namespace

XBackgrounds::XBackgrounds(xcb_connection_t* x, QObject* parent) : QObject(parent), x_(x) {
    if (!x_ || xcb_connection_has_error(x_)) {
        x_ = nullptr;
        return;
    }
    if (over_network(x_)) {
        pays_ = 1;  // shared memory does not cross a network
        return;
    }
    const char name[] = "MIT-SHM";
    shm_asked_ = xcb_query_extension(x_, sizeof name - 1, name).sequence;
    xcb_flush(x_);
}

bool XBackgrounds::pays() {
    if (pays_ < 0 && x_) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(x_, shm_asked_, &reply, &error)) {
            // Without MIT-SHM Qt puts each of its paints over the connection,
            // the first one too: the background comes no later.
            pays_ = !(reply && static_cast<xcb_query_extension_reply_t*>(reply)->present);
            std::free(reply);
            std::free(error);
        }
    }
    return pays_ == 1;
}

void XBackgrounds::prepare(uint32_t window) {
    if (!x_ || pays_ == 0 || xcb_connection_has_error(x_)) return;
    if (std::any_of(windows_.begin(), windows_.end(), [window](const Window& w) { return w.id == window; })) return;
    Window w;
    w.id = window;
    w.attributes = xcb_get_window_attributes(x_, window).sequence;
    w.geometry = xcb_get_geometry(x_, window).sequence;
    windows_.push_back(w);
    xcb_flush(x_);
}

void XBackgrounds::wait_put() {
    if (!std::exchange(unwaited_, false) || !x_ || xcb_connection_has_error(x_)) return;
    std::free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));
}

bool XBackgrounds::answered_all() {
    if (!x_ || pays_ == 0 || xcb_connection_has_error(x_)) return true;
    bool all = true;
    for (Window& w : windows_) {
        answered(w);
        all = all && w.answered;
    }
    return all;
}

bool XBackgrounds::answered(Window& w) {
    if (w.answered) return w.depth != 0;
    void* attributes = nullptr;
    void* geometry = nullptr;
    xcb_generic_error_t* error = nullptr;
    // The replies come in the order asked: once the geometry's is in, the
    // attributes' is too.
    if (!xcb_poll_for_reply(x_, w.geometry, &geometry, &error)) return false;
    std::free(error);
    error = nullptr;
    xcb_poll_for_reply(x_, w.attributes, &attributes, &error);
    std::free(error);
    w.answered = true;
    if (attributes && geometry) {
        w.visual = static_cast<xcb_get_window_attributes_reply_t*>(attributes)->visual;
        w.depth = static_cast<xcb_get_geometry_reply_t*>(geometry)->depth;
    }
    std::free(attributes);
    std::free(geometry);
    return w.depth != 0;
}

bool XBackgrounds::usable_masks(const Masks& m) {
    for (const uint32_t mask : {m.red, m.green, m.blue}) {
        const Run r = run_of(mask);
        if (r.bits < 1 || r.bits > 16) return false;
    }
    if ((m.red & m.green) || (m.red & m.blue) || (m.green & m.blue)) return false;
    const uint64_t depth_bits = (uint64_t{1} << m.depth) - 1;
    return m.depth >= 1 && m.depth <= 32 && ((m.red | m.green | m.blue) & ~depth_bits) == 0;
}

void XBackgrounds::write_pixels(const QImage& image, const Masks& m, bool msb_first, std::vector<uint8_t>& out) {
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                               image.format() == QImage::Format_ARGB32_Premultiplied
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    // Each channel's 256 values, scaled to their mask and in place.
    uint32_t table[3][256];
    const uint32_t channel_masks[3] = {m.red, m.green, m.blue};
    for (int c = 0; c < 3; ++c) {
        const Run r = run_of(channel_masks[c]);
        for (uint32_t v = 0; v < 256; ++v) table[c][v] = scaled(v, r.bits) << r.shift;
    }
    const uint32_t depth_bits = m.depth >= 32 ? ~0u : (1u << m.depth) - 1u;
    const uint32_t rest = depth_bits & ~(m.red | m.green | m.blue);  // alpha at depth 32: opaque
    const int width = rgb.width(), height = rgb.height();
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    uint8_t* to = out.data();
    const int first = msb_first ? 24 : 0, step = msb_first ? -8 : 8;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x, to += 4) {
            const QRgb c = row[x];
            const uint32_t pixel = table[0][qRed(c)] | table[1][qGreen(c)] | table[2][qBlue(c)] | rest;
            for (int i = 0; i < 4; ++i) to[i] = static_cast<uint8_t>(pixel >> (first + step * i));
        }
    }
}

void XBackgrounds::put(QWidget* widget) {
    if (!x_ || xcb_connection_has_error(x_) || !widget->windowHandle() || !pays()) return;
    const auto id = static_cast<uint32_t>(widget->winId());
    const auto at = std::find_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; });
    if (at == windows_.end() || at->widget || !answered(*at)) return;
    Window& w = *at;
    // What Qt painted into its backing store while the window was held, in
    // device pixels: the window's size on the server.
    // At a ratio that is not whole (1.25, 1.5) the paint Qt makes while the
    // window is held repeats the picture's pixels otherwise than the one it
    // makes once the window is on the screen (8% of tripane's pixels at
    // 1.5): the background would not be the final picture. Left to Qt.
    const qreal ratio = widget->devicePixelRatioF();
    if (ratio != std::floor(ratio)) return;
    const QImage* held = backing_image(widget);
    if (!held) return;
    const QImage& image = *held;

    const xcb_setup_t* setup = xcb_get_setup(x_);
    const xcb_visualtype_t* visual = visual_of(setup, w.visual, w.depth);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || !four_bytes_a_pixel(setup, w.depth)) return;
    const Masks masks{visual->red_mask, visual->green_mask, visual->blue_mask, w.depth};
    if (!usable_masks(masks)) return;
    const size_t row_bytes = static_cast<size_t>(image.width()) * 4;
    // A PutImage has 24 bytes before its pixels; the core limit holds
    // without BIG-REQUESTS, which this connection does not ask for.
    const size_t limit = size_t{setup->maximum_request_length} * 4;
    if (limit <= 24 || row_bytes > limit - 24 || image.width() > 32767 || image.height() > 32767) return;
    const int band = static_cast<int>(std::min<size_t>((limit - 24) / row_bytes, static_cast<size_t>(image.height())));

    std::vector<uint8_t> pixels;
    write_pixels(image, masks, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, pixels);
    const auto width = static_cast<uint16_t>(image.width()), height = static_cast<uint16_t>(image.height());
    const xcb_pixmap_t pixmap = xcb_generate_id(x_);
    xcb_create_pixmap(x_, static_cast<uint8_t>(w.depth), pixmap, id, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(x_);
    xcb_create_gc(x_, gc, pixmap, 0, nullptr);
    for (int y = 0; y < image.height(); y += band) {
        const int rows = std::min(band, image.height() - y);
        xcb_put_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<uint16_t>(rows), 0,
                      static_cast<int16_t>(y), 0, static_cast<uint8_t>(w.depth),
                      static_cast<uint32_t>(row_bytes * static_cast<size_t>(rows)),
                      pixels.data() + row_bytes * static_cast<size_t>(y));
    }
    xcb_free_gc(x_, gc);
    xcb_change_window_attributes(x_, id, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_pixmap(x_, pixmap);  // the server keeps it while the window uses it
    unwaited_ = true;
    w.widget = widget;
    w.size = widget->size();
    w.shown = image.copy();  // a copy of its own: Qt paints into its backing store in place
    widget->installEventFilter(this);
    widget->windowHandle()->installEventFilter(this);
}

XBackgrounds::Window* XBackgrounds::find(const QObject* watched) {
    for (Window& w : windows_)
        if (w.widget && (watched == w.widget || watched == w.widget->windowHandle())) return &w;
    return nullptr;
}

void XBackgrounds::clear(Window& w) {
    if (!w.widget) return;
    w.widget->removeEventFilter(this);
    if (w.widget->windowHandle()) w.widget->windowHandle()->removeEventFilter(this);
    w.widget = nullptr;
    w.shown = QImage();
    if (!x_ || xcb_connection_has_error(x_)) return;
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(x_, w.id, XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(x_);
}

void XBackgrounds::check(uint32_t id) {
    for (Window& w : windows_) {
        if (w.id != id || !w.widget) continue;
        w.check_posted = false;
        const QImage* now = backing_image(w.widget);
        // Compared as Qt holds them: the same format, the same row length.
        bool same = now && now->size() == w.shown.size() && now->format() == w.shown.format();
        const auto bytes = static_cast<size_t>(w.shown.width()) * static_cast<size_t>(w.shown.depth() / 8);
        for (int y = 0; same && y < w.shown.height(); ++y)
            same = std::memcmp(now->constScanLine(y), w.shown.constScanLine(y), bytes) == 0;
        if (!same) clear(w);
    }
}

bool XBackgrounds::eventFilter(QObject* watched, QEvent* event) {
    Window* w = find(watched);
    if (!w) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest) {
        // Qt paints as it serves these: once it has, its backing store
        // says whether the window's content is still the background's.
        if (!w->check_posted) {
            w->check_posted = true;
            const uint32_t id = w->id;
            QTimer::singleShot(0, this, [this, id] { check(id); });
        }
    } else if (event->type() == QEvent::Resize && watched == w->widget &&
               static_cast<QResizeEvent*>(event)->size() != w->size) {
        // Another size (shown again at another factor, another camera
        // frame size): the background would be stale, or tiled, where
        // the server shows it before Qt's paint.
        clear(*w);
    }
    return QObject::eventFilter(watched, event);
}
