// Fitting our windows to the screen and putting them in rows, on whichever window system draws them.
#include "placement.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include <opencv2/highgui.hpp>

#include "placement_backend.hpp"
#include "toolkit.hpp"

namespace {

// The windows in rows are held off the screen until placement is ready.
bool held_for_placement = false;

class OneRow : public Placement {
public:
    double fitting_scale(const std::vector<const WindowRecord*>&) override { return 1.0; }
    void place() override {
        int x = 0;
        for (const WindowRecord* w : windows_in_rows()) {
            cv::moveWindow(w->title, x, 0);
            x += cv::getWindowImageRect(w->title).width + 16;
        }
    }
};

class Nowhere : public Placement {
public:
    double fitting_scale(const std::vector<const WindowRecord*>&) override { return 1.0; }
    void place() override {}
};

}  // namespace

Placement& one_row_placement() {
    static OneRow placement;
    return placement;
}

Placement& no_placement() {
    static Nowhere placement;
    return placement;
}

double fitting_scale() {
    std::vector<const WindowRecord*> windows;
    for (const WindowRecord& w : program_windows().windows)
        if (!w.picture.empty()) windows.push_back(&w);
    return platform_placement().fitting_scale(windows);
}

void place_in_rows(std::initializer_list<const char*> titles) {
    for (const char* title : titles)
        if (!window_open(title)) return;  // the user closed one: the program ends
    // The records in the rows' order, ahead of any others.
    std::vector<WindowRecord>& all = program_windows().windows;
    const auto in_titles = [&titles](const WindowRecord& w) {
        return std::any_of(titles.begin(), titles.end(), [&w](const char* title) { return w.title == title; });
    };
    std::vector<WindowRecord> ordered;
    for (const char* title : titles) {
        ordered.push_back(record_window(title));
        ordered.back().in_rows = true;
    }
    std::copy_if(all.begin(), all.end(), std::back_inserter(ordered), [&](const WindowRecord& w) { return !in_titles(w); });
    all = std::move(ordered);
    held_for_placement = true;
    platform_placement().place();
    show_once_placed();
}

void show_once_placed() {
    if (!held_for_placement || !platform_placement().ready()) return;
    held_for_placement = false;
    // Held off the screen until now (toolkit.hpp): each comes on it where
    // it belongs, where it can be put there first, with its picture.
    std::vector<const char*> titles;
    for (WindowRecord* w : windows_in_rows())
        if (window_open(w->title.c_str())) titles.push_back(w->title.c_str());
    show_on_screen(titles);
}

void shown_again() { platform_placement().shown_again(); }

void serve_keys_first() { platform_placement().serve_keys_first(); }

void keys_spent() { platform_placement().keys_spent(); }
