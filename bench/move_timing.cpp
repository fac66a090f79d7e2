/*
 * Drives one highgui window from inside its own process and watches it from outside, over a
 * separate xcb connection. A run finds the X window by its title, waits until its place and pixels
 * hold still, and captures the drawing at both levels. Each move then sets the trackbar and polls
 * a few telltale pixels on the server until they match the captured drawing. The captures stay
 * valid only while the window keeps its place and size, and the library draws only while its event
 * loop is served, so each wait here also pumps events.
 */
#include "move_timing.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <xcb/xcb.h>

cv::Mat twelve_megapixels(const char* sample, double grain) {
    cv::Mat picture = cv::imread(sample, cv::IMREAD_COLOR);
    if (picture.empty()) throw std::runtime_error(std::string("cannot read ") + sample);
    cv::resize(picture, picture, cv::Size(4000, 3000), 0, 0, cv::INTER_CUBIC);
    if (grain > 0) {
        // Signed 16-bit values keep the negative half of the noise; the conversion back to 8 bits
        // clamps, so 250 + 9 becomes 255 and 3 - 5 becomes 0 instead of wrapping round.
        cv::Mat specks(picture.size(), CV_16SC3), noisy;
        cv::theRNG().state = 2;  // the same grain in every run
        cv::randn(specks, 0, grain);
        picture.convertTo(noisy, CV_16SC3);
        noisy += specks;
        noisy.convertTo(picture, CV_8UC3);
    }
    return picture;
}

namespace {

// xcb hands over each reply as malloc'd memory that the caller must free; a null reply, from a
// failed request, is left alone.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// The window the library made for `title`: the one X window of that name.
xcb_window_t find_window(xcb_connection_t* c, xcb_window_t under, const std::string& title) {
    // Searches depth first, since a window manager may have put the window inside a frame of its
    // own. The length 256 counts 32-bit units, so up to 1024 bytes of the name are fetched.
    auto name = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, under, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    // Comparing the lengths first rules out names that merely begin with the title, and keeps
    // memcmp within both buffers.
    if (name && xcb_get_property_value_length(name.get()) == static_cast<int>(title.size()) &&
        std::memcmp(xcb_get_property_value(name.get()), title.data(), title.size()) == 0)
        return under;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, under), nullptr));
    // A window can vanish between being listed and being queried; it then counts as having no
    // match.
    if (!tree) return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (xcb_window_t w = find_window(c, children[i], title)) return w;
    return XCB_NONE;
}

// The part of the window on the screen, in the window's own coordinates:
// the server reads back only what the screen shows.
cv::Rect on_screen(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t w) {
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    auto at = reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr));
    if (!geometry || !at) return {};
    const cv::Rect window(at->dst_x, at->dst_y, geometry->width, geometry->height);
    const cv::Rect visible = window & cv::Rect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // A 300x200 window at (-10, 20) on a 1920x1080 screen is visible as (0, 20) 290x200; taking
    // off its corner gives (10, 0) 290x200.
    return visible - window.tl();
}

// The window's pixels in `area`, one 32-bit value each, colour bits only.
cv::Mat read_back(xcb_connection_t* c, xcb_window_t w, cv::Rect area) {
    auto image = reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, area.x, area.y, area.width, area.height, 0x00FFFFFF),
        nullptr));
    // The copy below relies on four bytes a pixel, so a server that packs pixels otherwise is
    // refused here.
    if (!image || xcb_get_image_data_length(image.get()) != area.area() * 4)
        throw std::runtime_error("cannot read the window back");
    cv::Mat pixels(area.size(), CV_32SC1);
    std::memcpy(pixels.data, xcb_get_image_data(image.get()), pixels.total() * 4);
    return pixels;
}

// The library serves its windows for `ms` milliseconds.
void serve(double ms) {
    for (const double end = now_ms() + ms; now_ms() < end;) cv::waitKey(5);
}

// The window's pixels in `area` once they stop changing: the library may take
// a while to draw a busy machine's first picture.
cv::Mat settled(xcb_connection_t* c, xcb_window_t w, cv::Rect area) {
    serve(200);
    cv::Mat before = read_back(c, w, area);
    for (const double end = now_ms() + 20000; now_ms() < end;) {
        serve(200);
        cv::Mat now = read_back(c, w, area);
        // Two successive readings 200 ms apart must agree in every pixel.
        if (cv::countNonZero(now != before) == 0) return now;
        before = now;
    }
    throw std::runtime_error("the window never stopped changing");
}

}  // namespace

void time_moves(const std::string& name, const std::string& title, const std::string& slider, int a, int b,
                const std::function<std::string(int)>& after) {
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> line(xcb_connect(nullptr, &screen_number),
                                                                        &xcb_disconnect);
    xcb_connection_t* c = line.get();
    // xcb_connect returns an object even on failure, so the error has to be asked for; that object
    // needs disconnecting too, which the unique_ptr does.
    if (xcb_connection_has_error(c)) throw std::runtime_error("cannot reach the X server");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    // The window, once the manager has mapped and placed it.
    xcb_window_t window = XCB_NONE;
    cv::Rect area, before(-1, -1, 0, 0);
    // Ends only when two passes in a row find the same non-empty area; the first sighting always
    // takes one more pass.
    for (const double end = now_ms() + 20000; area.empty() || area != before;) {
        if (now_ms() > end) throw std::runtime_error("no window named " + title + " on the screen");
        serve(200);
        before = area;
        window = find_window(c, screen->root, title);
        // With no window found yet the request fails and the reply is null, so the area is emptied
        // and the wait goes on.
        auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        area = viewable ? on_screen(c, screen, window) : cv::Rect();
    }

    // Where the drawings at the two levels differ on the screen: a few such
    // pixels, first, middle and last, tell which drawing is there.
    const cv::Mat at_a = settled(c, window, area);
    cv::setTrackbarPos(slider, title, b);
    const cv::Mat at_b = settled(c, window, area);
    std::vector<cv::Point> differ;
    cv::findNonZero(at_a != at_b, differ);
    if (differ.empty()) throw std::runtime_error("the two levels look the same on the screen");
    // With 9 differing pixels these are numbers 0, 4 and 8. Points count from the corner of
    // `area`, hence the added area.tl() when the window is read and the bare point when a captured
    // drawing is.
    const std::vector<cv::Point> probes = {differ.front(), differ[differ.size() / 2], differ.back()};
    const auto shows = [&](const cv::Mat& drawing) {
        for (const cv::Point& p : probes)
            if (read_back(c, window, cv::Rect(area.tl() + p, cv::Size(1, 1))).at<int>(0) != drawing.at<int>(p))
                return false;
        return true;
    };

    const auto move = [&](int level, const cv::Mat& drawing) {
        const double start = now_ms();
        cv::setTrackbarPos(slider, title, level);
        const double callback = now_ms() - start;
        // pollKey serves events without sleeping, so no fixed wait is added to the time measured.
        // Single-pixel readings keep each check small.
        while (!shows(drawing)) {
            if (now_ms() - start > 20000) throw std::runtime_error("a new drawing never reached the X server");
            cv::pollKey();
        }
        const double on_screen = now_ms() - start;
        // Runs after both times are taken, so its own work counts in neither.
        const std::string extra = after ? after(level) : "";
        const std::string line = name + " level " + std::to_string(level) + " callback " + std::to_string(callback) +
                                 " screen " + std::to_string(on_screen) + extra;
        serve(30);  // as between a person's moves
        return line;
    };
    // The slider stands at `b` here, so starting with `a` makes each move a real change. The even
    // count ends at `b` again, as the timed loop below needs: otherwise its first move would find
    // its drawing already on the screen.
    for (int i = 0; i < 4; ++i) move(i % 2 ? b : a, i % 2 ? at_b : at_a);  // first moves are slower: not timed

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    for (int i = 0; std::getline(std::cin, go); ++i) {
        std::printf("%s\n", move(i % 2 ? b : a, i % 2 ? at_b : at_a).c_str());
        // Whoever sends the lines may be waiting for this answer through a pipe, where output
        // would otherwise stay buffered. End of input ends the loop.
        std::fflush(stdout);
    }
}

std::string library_work(const cv::Mat& picture, int level, cv::Mat& drawing) {
    // Static, so the outer vector's storage is kept from call to call; calls must therefore not
    // overlap.
    static std::vector<std::vector<cv::Point>> found;
    const double start = now_ms();
    cv::cvtColor(picture, drawing, cv::COLOR_BGR2GRAY);
    const double converted = now_ms();
    // Strictly above the level turns white: at level 100, gray 100 becomes 0 and 101 becomes 255.
    cv::threshold(drawing, drawing, level, 255, cv::THRESH_BINARY);
    found.clear();
    cv::findContours(drawing, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    // One buffer serves as gray, mask and result; it can be blanked now because the contours are
    // already held in `found`.
    drawing.setTo(0);
    cv::drawContours(drawing, found, -1, cv::Scalar::all(255), 1, cv::LINE_8);
    return " work " + std::to_string(now_ms() - start) + " gray " + std::to_string(converted - start);
}
