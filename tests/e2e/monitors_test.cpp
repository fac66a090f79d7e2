// Two RandR monitors made on one screen (xrandr --setmonitor, which Qt 5
// does not know), the primary at left and at right: every window wholly on
// the primary, in rows from its top-left corner, at the largest factor that
// fits it.

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

namespace {

// One way to place two monitors side by side. The strings in `monitors` are in the form xrandr
// takes, with a star on the primary's name, and `primary` must repeat that monitor's geometry:
// "*right 1280/338x1024/270+1920+0" is the rectangle {1920, 0, 1280, 1024}. `name` becomes part of
// a test's name, so it holds letters only.
struct Layout {
    std::string name;
    std::vector<std::string> monitors;
    cv::Rect primary;
};

// The order matters: the monitor change test starts from front(), the primary at left, and ends at
// back(), the primary at right.
const std::vector<Layout> layouts{
    {"PrimaryAtLeft", {"*left 1920/508x1080/286+0+0", "right 1280/338x1024/270+1920+0"}, {0, 0, 1920, 1080}},
    {"PrimaryAtRight", {"left 1920/508x1080/286+0+0", "*right 1280/338x1024/270+1920+0"}, {1920, 0, 1280, 1024}},
};

// The monitor change test takes front(), so a tripane variant has to stay first.
const std::vector<Picture> pictures{
    {variants::tripane_sample_png, fixtures::sample_size},
    {variants::tripane_photo_png, fixtures::photo_size},
    {variants::duopane_photo_png, fixtures::photo_size},
    {variants::outliner_photo_shapes_png, fixtures::photo_size},
};

struct Case {
    std::string manager;
    Layout layout;
    Picture picture;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.picture.variant.name << " under " << c.manager << ", " << c.layout.name;
}

}  // namespace

class OnMonitors : public ::testing::TestWithParam<Case> {};

TEST_P(OnMonitors, EveryWindowWhollyOnThePrimaryInRowsFromItsTopLeft) {
    const Case& c = GetParam();
    // The two monitors side by side: 1920 + 1280 = 3200 wide, and as high as the taller one, 1080.
    Screen screen = managed_screen(3200, 1080, c.manager);
    screen.monitors = c.layout.monitors;
    Running run(c.picture.variant, screen);
    const Display& display = run.display;
    const std::vector<std::string>& windows = run.windows;
    ASSERT_TRUE(run.found());
    const cv::Size picture = c.picture.size;
    // The primary, less what the manager keeps for its panels.
    const cv::Rect area = work_area(display) & c.layout.primary;
    std::vector<Placement> all;
    std::string why;
    // Each call refills `all`, so after the loop it holds the placements judged last, and the
    // scale below is worked out from those.
    const auto wrong = [&] {
        all.clear();
        for (const std::string& w : windows) all.push_back(placement(display, w));
        if (all.front().client.width < 100) return std::string("not shown yet");  // the windows start small
        return why_not_in_rows(all, area);
    };
    // A layout counts only when two readings 500 ms apart are both right; if the second is wrong,
    // polling goes on. On timeout `why` keeps the last complaint, which the check below prints.
    for (const auto deadline = Clock::now() + patient(20s); Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        why = wrong();
        if (why.empty()) {
            std::this_thread::sleep_for(500ms);  // and they stay so
            why = wrong();
            if (why.empty()) break;
        }
    }
    EXPECT_EQ(why, "");
    // No larger factor fits the primary.
    const double scale = static_cast<double>(all.front().client.width) / picture.width;
    // At full size there is no larger factor to look for. The bound is a little under 1 so that
    // rounding in the width does not count as shrinking.
    if (scale < 0.999) {
        std::vector<cv::Size> larger;
        for (const Placement& p : all) {
            const cv::Size shown(static_cast<int>(std::lround(picture.width * scale)),
                                 static_cast<int>(std::lround(picture.height * scale)));
            // The frame less the shown picture leaves what surrounds it: borders, title bar and
            // any slider row, which do not grow with the picture. A 1000x500 picture at 0.5 shows
            // as 500x250; in a 510x320 frame the surround is 10x70, and with a picture 1% larger
            // (505x253) the frame would be 515x323.
            larger.push_back(p.frame.size() - shown +
                             cv::Size(static_cast<int>(std::ceil(picture.width * scale * 1.01)),
                                      static_cast<int>(std::ceil(picture.height * scale * 1.01))));
        }
        EXPECT_FALSE(fit_in_rows(larger, area)) << "could be shown larger: " << scale;
    }
    EXPECT_TRUE(run.app.running());
    EXPECT_EQ(run.app.err(), "");
}

std::vector<Case> cases() {
    std::vector<Case> all;
    // 4 managers, 2 layouts and 4 pictures make 32 cases.
    for (const std::string manager : {"openbox", "mutter", "kwin_x11", "xfwm4"})
        for (const Layout& layout : layouts)
            for (const Picture& picture : pictures) all.push_back({manager, layout, picture});
    return all;
}

// GoogleTest takes only letters, digits and underscores in these names, and no two may be the
// same; manager, layout and variant together tell the cases apart.
INSTANTIATE_TEST_SUITE_P(Managers, OnMonitors, ::testing::ValuesIn(cases()), [](const auto& info) {
    return info.param.manager + "_" + info.param.layout.name + "_" + info.param.picture.variant.name;
});

// When the monitors change, the windows are placed anew, on the new primary.
TEST(MonitorsChange, TheWindowsMoveToTheNewPrimary) {
    Screen screen = managed_screen(3200, 1080);
    screen.monitors = layouts.front().monitors;  // the primary at left
    Running run(pictures.front().variant, screen);  // tripane
    const Display& display = run.display;
    const std::vector<std::string>& windows = run.windows;
    ASSERT_TRUE(run.found());
    // Waits until the windows stand in rows on `primary` and returns "", or the last complaint
    // after the timeout. The work area is read anew on each pass, as it can change along with the
    // monitors.
    const auto placed_on = [&](const cv::Rect& primary) {
        std::string why;
        for (const auto deadline = Clock::now() + patient(20s); Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
            std::vector<Placement> all;
            for (const std::string& w : windows) all.push_back(placement(display, w));
            why = all.front().client.width < 100 ? "not shown yet" : why_not_in_rows(all, work_area(display) & primary);
            if (why.empty()) break;
        }
        return why;
    };
    EXPECT_EQ(placed_on(layouts.front().primary), "");
    std::this_thread::sleep_for(1s);  // placed, and left there
    // Both monitors come back with the geometry they had; only the star moves from left to right.
    // Each is deleted before it is made again under its name, one after the other, so that one of
    // them is defined at every step. "none" ties the monitor to no output.
    ASSERT_EQ(display.run({"xrandr", "--delmonitor", "left"}).status, 0);
    ASSERT_EQ(display.run({"xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "none"}).status, 0);
    ASSERT_EQ(display.run({"xrandr", "--delmonitor", "right"}).status, 0);
    ASSERT_EQ(display.run({"xrandr", "--setmonitor", "*right", "1280/338x1024/270+1920+0", "none"}).status, 0);
    EXPECT_EQ(placed_on(layouts.back().primary), "");
    EXPECT_TRUE(run.app.running());
    EXPECT_EQ(run.app.err(), "");
}
