// Our programs' windows and the pictures in them, shown at the factor that makes the windows fit the screen.
#include "showing.hpp"

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "layout.hpp"
#include "outline_shrink.hpp"
#include "placement.hpp"

namespace {

struct Kept {
    std::string title;
    cv::Mat picture;  // shares the caller's pixels: outliner redraws in place
    Drawn drawn;
    cv::Mat shown;  // the picture at the factor, reused from show to show
};

// The program's windows, in the order they first showed a picture.
std::vector<Kept>& kept() {
    static std::vector<Kept> all;
    return all;
}

double& current_scale() {
    static double scale = 0.0;
    return scale;
}

Kept* find(const char* title) {
    for (Kept& k : kept())
        if (k.title == title) return &k;
    return nullptr;
}

void show(Kept& k, double scale) {
    if (k.picture.empty() || !window_open(k.title.c_str())) return;  // showing would make it anew
    if (scale >= 1.0) {
        cv::imshow(k.title, k.picture);
        return;
    }
    const cv::Size size = scaled_size(k.picture.size(), scale);
    if (k.drawn == Drawn::outlines)
        shrink_outlines(k.picture, size, k.shown);
    else
        cv::resize(k.picture, k.shown, size, 0, 0, cv::INTER_AREA);
    cv::imshow(k.title, k.shown);
}

}  // namespace

bool window_open(const char* title) {
    try {
        return cv::getWindowProperty(title, cv::WND_PROP_VISIBLE) > 0;
    } catch (const cv::Exception&) {
        return false;  // the library refuses to answer once its last window has gone
    }
}

void show_fitted(std::initializer_list<Picture> pictures) {
    bool new_window = false;
    for (const Picture& p : pictures) {
        if (Kept* k = find(p.title)) {
            k->picture = p.picture;
            k->drawn = p.drawn;
        } else {
            kept().push_back({p.title, p.picture, p.drawn, {}});
            new_window = true;
        }
    }
    if (new_window) {
        std::vector<Fitted> windows;
        for (const Kept& k : kept()) windows.push_back({k.title.c_str(), k.picture.size()});
        const double before = current_scale();
        current_scale() = fitting_scale(windows);
        if (before != 0.0 && before != current_scale()) {
            show_at(current_scale());
            return;
        }
    }
    for (const Picture& p : pictures) show(*find(p.title), current_scale());
}

double shown_scale() { return current_scale(); }

cv::Size kept_picture(const char* title) {
    const Kept* k = find(title);
    return k ? k->picture.size() : cv::Size();
}

void show_at(double scale) {
    current_scale() = scale;
    for (Kept& k : kept()) show(k, scale);
}
