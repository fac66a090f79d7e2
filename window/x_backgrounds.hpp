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
// Qt's. It stays the background while Qt's backing store holds the same
// pixels, so that a part of the window exposed again while the next one is
// placed shows the picture too; once Qt has painted other content (a new
// camera frame, a slider moved), or the window takes another size, it is
// set back to none (as Qt makes its windows): nothing stale or tiled shows.
//
// It costs the pictures' bytes over the link once more, and pays only where
// Qt's own copy is slow to come: done where the display is reached over a
// network or the server has no MIT-SHM (what a local desktop has), and
// only for windows whose visual is TrueColor with 32 bits a pixel; others
// are left to Qt, as before. One round trip is waited for as the windows
// are put on the screen (wait_put), so that Qt's maps, sent on its own
// connection, come after the pictures.
class XBackgrounds : public QObject {
public:
    // On our own connection (null: does nothing), asking at once whether
    // the server has MIT-SHM.
    XBackgrounds(xcb_connection_t* x, QObject* parent = nullptr);

    // Asks the server for the visual and depth of a window not mapped yet:
    // the answers are in long before it is put on the screen (fitting
    // waits for later ones). Asked once a window.
    void prepare(uint32_t window);
    // Whether every window prepared has its answers in (taken as they
    // come), or none is awaited: for the one wait before the windows are
    // first shown.
    bool answered_all();
    // Just before Qt maps the held window `w`: makes what Qt's backing
    // store holds its background, where that pays and the window's pixels
    // can be written; else does nothing.
    void put(QWidget* w);
    // Before Qt maps the windows put: Qt maps them on a connection of its
    // own, whose maps can reach the server before our pictures have (on a
    // loaded machine tripane's windows at ratio 2 were mapped empty). Waits
    // a round trip where a picture was put since the last, the one wait of
    // the windows' show.
    void wait_put();

    // A TrueColor visual's masks, and the depth of its windows.
    struct Masks {
        uint32_t red = 0, green = 0, blue = 0;
        int depth = 24;
    };
    // Whether write_pixels can fill these: each mask one run of 1 to 16
    // bits, none over another, all within the depth.
    static bool usable_masks(const Masks& masks);
    // Sets `out` to the image's pixels as a ZPixmap of 32 bits a pixel for
    // those masks, row after row with no padding: each 8-bit channel scaled
    // to its mask's bits, the bits of no mask (depth 32's alpha) set, each
    // pixel's four bytes in the server's order (`msb_first`: its
    // image_byte_order is MSBFirst), whatever the host's. Masks that
    // usable_masks refuses give no meaningful pixels.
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
    bool unwaited_ = false;  // a picture put, not waited for yet
};
