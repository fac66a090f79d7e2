#pragma once
// A held window's picture as its X background: the server shows it the moment the window maps, before Qt's first paint comes.

#include <cstdint>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <xcb/xcb.h>


// On a far display the Expose after which Qt copies its backing store to a
// newly mapped window waits in Qt's event loop behind the replies Qt itself
// waits for as the manager frames its windows, each a round trip: the
// window stood mapped and empty for a third of a second to a second. The
// backing store already holds the window's picture (painted while the
// window was held off the screen, qt_windows.hpp), so it is put in a pixmap
// on our own connection and made the window's background just before Qt
// maps it: the server paints it as it maps the window, with no paint of
// Qt's. Once Qt has painted the window itself, or the window takes another
// size, the background is set back to none (as Qt makes its windows), so
// that nothing stale or tiled ever shows.
//
// It costs the pictures' bytes over the link once more, and pays only where
// Qt's own copy is slow to come: done where the display is reached over a
// network or the server has no MIT-SHM (what a local desktop has), and
// only for windows whose visual is TrueColor with 32 bits a pixel; others
// are left to Qt, as before. No request waits for a reply.
class XBackgrounds : public QObject {
public:
    // On our own connection (null: does nothing), asking at once whether
    // the server has MIT-SHM.
    XBackgrounds(xcb_connection_t* x, QObject* parent = nullptr);

    // Asks the server for the visual and depth of a window not mapped yet:
    // the answers are in long before it is put on the screen (fitting
    // waits for later ones). Asked once a window.
    void prepare(uint32_t window);
    // Just before Qt maps the held window `w`: makes what Qt's backing
    // store holds its background, where that pays and the window's pixels
    // can be written; else does nothing.
    void put(QWidget* w);

    // The 32-bit pixel of a TrueColor visual with these masks for a colour
    // (8 bits a channel), the bits of none of them (depth 32's alpha) set;
    // written to `out` in the server's byte order (`msb_first`: most
    // significant byte first). A mask is one run of 1 to 16 bits.
    struct Masks {
        uint32_t red = 0, green = 0, blue = 0;
        int depth = 24;
    };
    static bool usable_masks(const Masks& masks);
    static void write_pixels(const QImage& image, const Masks& masks, bool msb_first, std::vector<uint8_t>& out);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Window {
        uint32_t id = 0;
        unsigned int attributes = 0, geometry = 0;  // the requests' sequence numbers
        bool answered = false;
        uint32_t visual = 0;
        int depth = 0;
        QPointer<QWidget> widget;  // set while its background is ours
        QSize size;  // the window's, in logical pixels, when it was put
        QImage shown;  // what the background shows, as Qt's backing store held it
        bool check_posted = false;
    };

    bool pays();
    bool answered(Window& w);
    void clear(Window& w);
    void check(uint32_t id);
    Window* find(const QObject* watched);

    xcb_connection_t* x_ = nullptr;
    unsigned int shm_asked_ = 0;
    int pays_ = -1;  // unknown until the answer on MIT-SHM is in
    std::vector<Window> windows_;
};
