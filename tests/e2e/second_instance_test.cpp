// A program started a second time, 1.5 s after the first or at the same
// moment, under the window managers of Debian's common desktops: the
// second's frames cover none of the first's, stand wholly in the work area
// and none over another, and the first's never move once they stand in
// their rows.

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

// Each program on a picture of the table's: tripane and duopane on the
// sample, outliner shown smaller to fit the screen (the second, smaller
// still, beside it), livetint on the emulated camera.
const std::vector<Variant> variants_run{variants::tripane_sample_png, variants::duopane_sample_png,
                                        variants::outliner_photo_shapes_png, livetint_as_built};

// The visible window of this process with exactly this title, or "".
std::string window_of(const Display& display, pid_t pid, const std::string& title) {
    std::istringstream found(
        display.run({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + title + "$"})
            .out);
    std::string window;
    std::getline(found, window);
    return window;
}

// The windows the manager lists (_NET_CLIENT_LIST), in the order they were
// first mapped.
std::vector<unsigned long> client_list(const Display& display) {
    const std::string out = display.run({"xprop", "-root", "_NET_CLIENT_LIST"}).out;
    std::vector<unsigned long> ids;
    for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
        ids.push_back(std::stoul(out.substr(at), nullptr, 16));
    return ids;
}

// One run of the program: its windows, once all show.
struct Instance {
    std::unique_ptr<App> app;
    std::vector<std::string> windows;

    bool found() const { return !windows.empty(); }
    std::vector<Placement> placements(const Display& display) const {
        std::vector<Placement> all;
        for (const std::string& w : windows) all.push_back(placement(display, w));
        return all;
    }
    // Where its first window stands in the manager's list; the end where it is not listed.
    size_t listed_at(const std::vector<unsigned long>& list) const {
        size_t first = list.size();
        for (const std::string& w : windows) {
            const auto at = std::find(list.begin(), list.end(), std::stoul(w));
            first = std::min(first, static_cast<size_t>(at - list.begin()));
        }
        return first;
    }
};

std::vector<cv::Rect> frames(const std::vector<Placement>& all) {
    std::vector<cv::Rect> rects;
    for (const Placement& p : all) rects.push_back(p.frame);
    return rects;
}

// The share of the first's frames that the second's cover (these do not
// overlap one another).
double covered(const std::vector<cv::Rect>& first, const std::vector<cv::Rect>& second) {
    double area = 0, under = 0;
    for (const cv::Rect& f : first) {
        area += f.area();
        for (const cv::Rect& s : second) under += (f & s).area();
    }
    return area > 0 ? under / area : 0;
}

// Why the second's frames do not stand wholly in the area, none over
// another, or "".
std::string why_not_apart(const std::vector<cv::Rect>& second, const cv::Rect& area) {
    std::ostringstream why;
    for (size_t i = 0; i < second.size(); ++i) {
        if ((second[i] & area) != second[i]) why << "frame " << second[i] << " not wholly in " << area << "; ";
        for (size_t j = 0; j < i; ++j)
            if (!(second[i] & second[j]).empty()) why << "frame " << second[i] << " over " << second[j] << "; ";
    }
    return why.str();
}

}  // namespace

struct Start {
    std::string manager;
    Variant variant;
    bool at_once;
};

void PrintTo(const Start& s, std::ostream* os) {
    *os << s.variant.name << " twice under " << s.manager << (s.at_once ? ", at once" : ", 1.5 s apart");
}

class SecondInstance : public ::testing::TestWithParam<Start> {};

TEST_P(SecondInstance, CoversNoneOfTheFirstsFramesWhichNeverMove) {
    const Start& s = GetParam();
    const Program& program = program_of(s.variant);
    std::vector<std::string> env = program.env;
    if (!program.reads_picture) env.push_back(v4l2_only);
    Display display(managed_screen(1920, 1080, s.manager));
    std::vector<Instance> both(2);
    both[0].app = std::make_unique<App>(display, s.variant.exe, std::vector<std::string>{}, env);
    if (!s.at_once) std::this_thread::sleep_for(1500ms);  // the case itself, not a wait for anything
    both[1].app = std::make_unique<App>(display, s.variant.exe, std::vector<std::string>{}, env);
    // Every window of both, once each shows.
    for (const auto deadline = Clock::now() + patient(30s);
         !(both[0].found() && both[1].found()) && Clock::now() < deadline; std::this_thread::sleep_for(50ms))
        for (Instance& instance : both) {
            if (instance.found()) continue;
            std::vector<std::string> windows;
            for (const std::string& title : program.titles) windows.push_back(window_of(display, instance.app->pid(), title));
            if (std::none_of(windows.begin(), windows.end(), [](const std::string& w) { return w.empty(); }))
                instance.windows = windows;
        }
    ASSERT_TRUE(both[0].found() && both[1].found());
    // The first is the one the manager mapped first: at once, either may be.
    const std::vector<unsigned long> list = client_list(display);
    const bool swapped = both[1].listed_at(list) < both[0].listed_at(list);
    const Instance& first = both[swapped ? 1 : 0];
    const Instance& second = both[swapped ? 0 : 1];
    if (!s.at_once) {
        EXPECT_FALSE(swapped) << "the one started first is mapped first";
    }

    const cv::Rect area = work_area(display);
    std::vector<cv::Rect> stood;      // the first's frames, once they stand in their rows
    std::string moved;                // how the first moved after that
    std::string why = "not settled";  // why the two are not as they must be
    auto settled_since = Clock::now(), first_still_since = Clock::now();
    std::vector<cv::Rect> last_first, last_second;
    for (const auto deadline = Clock::now() + patient(30s); Clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
        const std::vector<Placement> first_at = first.placements(display);
        const std::vector<cv::Rect> first_frames = frames(first_at), second_frames = frames(second.placements(display));
        // In its rows and still for half a second, as one instance alone stands.
        if (first_frames != last_first) first_still_since = Clock::now();
        if (stood.empty() && why_not_in_rows(first_at, area).empty() && Clock::now() - first_still_since > 500ms)
            stood = first_frames;
        if (!stood.empty() && first_frames != stood && moved.empty()) {
            std::ostringstream how;
            how << "from " << stood.front() << " to " << first_frames.front() << " (its first frame)";
            moved = how.str();
        }
        std::ostringstream now;
        if (stood.empty()) now << "the first not in its rows: " << why_not_in_rows(first_at, area);
        now << why_not_apart(second_frames, area);
        if (const double share = covered(first_frames, second_frames); share > 0)
            now << "the second covers " << share * 100 << "% of the first's frames; ";
        if (first_frames != last_first || second_frames != last_second) settled_since = Clock::now();
        last_first = first_frames;
        last_second = second_frames;
        why = now.str();
        // As they must be, and still for a second: the second has stopped placing.
        if (why.empty() && Clock::now() - settled_since > 1s) break;
    }
    EXPECT_EQ(why, "");
    EXPECT_EQ(moved, "") << "the first moved";
    EXPECT_EQ(covered(frames(first.placements(display)), frames(second.placements(display))), 0.0);
    for (Instance& instance : both) {
        EXPECT_TRUE(instance.app->running());
        EXPECT_EQ(instance.app->err(), "");
    }
}

std::vector<Start> starts() {
    std::vector<Start> all;
    for (const std::string manager : {"openbox", "xfwm4", "mutter", "kwin_x11", "metacity", "fluxbox", "icewm", "i3"})
        for (const Variant& variant : variants_run)
            for (const bool at_once : {false, true}) all.push_back({manager, variant, at_once});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Managers, SecondInstance, ::testing::ValuesIn(starts()), [](const auto& info) {
    const Start& s = info.param;
    return s.manager + "_" + s.variant.program + (s.at_once ? "_AtOnce" : "_Apart");
});
