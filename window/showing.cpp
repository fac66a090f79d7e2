// Our programs' windows and the pictures in them, shown at the factor that makes the windows fit the screen.
#include "showing.hpp"

#include <opencv2/imgproc.hpp>

#include "layout.hpp"
#include "outline_shrink.hpp"
#include "placement.hpp"

namespace {

void show(WindowRecord& w, double scale) {
    if (w.picture.empty() || !window_open(w.title.c_str())) return;  // showing would make it anew
    if (scale >= 1.0) {
        cv::imshow(w.title, w.picture);
    } else {
        const cv::Size size = scaled_size(w.picture.size(), scale);
        if (w.drawn == Drawn::outlines)
            shrink_outlines(w.picture, size, w.shown);
        else
            cv::resize(w.picture, w.shown, size, 0, 0, cv::INTER_AREA);
        cv::imshow(w.title, w.shown);
    }
}

void show_all_at(double scale) {
    program_windows().shown_scale = scale;
    for (WindowRecord& w : program_windows().windows) show(w, scale);
}

}  // namespace

void show_fitted(std::initializer_list<Picture> pictures) {
    show_refitted();
    show_once_placed();
    ProgramWindows& all = program_windows();
    bool new_window = false;
    for (const Picture& p : pictures) {
        WindowRecord& w = record_window(p.title);
        // A camera that changed its frame size: fitted anew, as at start.
        new_window = new_window || w.picture.empty() || w.picture.size() != p.picture.size();
        w.picture = p.picture;
        w.drawn = p.drawn;
    }
    if (new_window) {
        const double scale = fitting_scale();
        if (all.shown_scale != 0.0 && all.shown_scale != scale) {
            show_all_at(scale);
            return;
        }
        all.shown_scale = scale;
    }
    for (const Picture& p : pictures) show(*window_record(p.title), all.shown_scale);
}

void show_refitted() {
    ProgramWindows& all = program_windows();
    const double scale = all.refit_scale;
    all.refit_scale = 0.0;
    if (scale == 0.0 || all.shown_scale == 0.0 || scale == all.shown_scale) return;
    show_all_at(scale);
    shown_again();
}

double shown_scale() { return program_windows().shown_scale; }
