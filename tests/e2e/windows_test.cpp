// The windows themselves, under a window manager on a 1920x1080 screen: the
// size of their picture and nothing more, side by side in the order they
// are made, title bars on the screen, and none of the library's toolbar
// shortcuts.

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

// Starts a program on one picture under the window manager and checks the size, place or behaviour
// of its windows. Each test gets its Running from on() and asserts found() before it uses the
// windows. The layout tests then hand placed() a predicate for the wanted layout and check the
// placements it gives back one by one, so that a failure names the window at fault. The last test
// sends a key instead, and follows the program to its exit.
const cv::Rect screen(0, 0, 1920, 1080);

// GoogleTest refuses two equal names within one suite, so a variant can stand only once in each
// list below.
std::string name(const ::testing::TestParamInfo<Picture>& info) { return info.param.variant.name; }

// A picture variant on a 1920x1080 screen under openbox, its windows found.
Running on(const Picture& picture) { return Running(picture.variant, managed_screen(screen.width, screen.height)); }

// The frame counts here, title bar included, not the picture inside it. front() needs at least one
// placement.
bool starts_at_top_left(const std::vector<Placement>& all) { return all.front().frame.tl() == screen.tl(); }

}  // namespace

class WindowSize : public ::testing::TestWithParam<Picture> {};

TEST_P(WindowSize, IsThePicturesOwnPlusTheSliderRow) {
    const Picture& picture = GetParam();
    Running run = on(picture);
    ASSERT_TRUE(run.found());
    // Only the height grows: a 240x120 picture wants a client area 240 wide and 120 + below()
    // high. The title bar is no part of the client size.
    const cv::Size want = picture.size + cv::Size(0, run.program.below());
    // The lambda's parameter hides the outer variable of the same name, which is still being
    // initialized here and must not be read.
    const auto all = run.placed([&](const std::vector<Placement>& all) {
        for (const Placement& p : all)
            if (p.client.size() != want) return false;
        return true;
    });
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].client.size(), want) << run.program.titles[i];
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowSize,
                         ::testing::Values(Picture{variants::outliner_shapes_png, {240, 120}},
                                           Picture{variants::tripane_stripes_png, {160, 90}},
                                           Picture{variants::duopane_broad_png, {600, 90}}),
                         name);

class SideBySide : public ::testing::TestWithParam<Picture> {};

TEST_P(SideBySide, FramesStandLeftToRightFromTheTopLeftAndNoneCoversAnother) {
    const Picture& picture = GetParam();
    Running run = on(picture);
    ASSERT_TRUE(run.found());
    const auto all = run.placed([](const std::vector<Placement>& all) {
        if (!starts_at_top_left(all)) return false;
        // br() lies just past the frame, so after a frame at x 0 that is 600 wide the next may
        // begin at 600, edge to edge.
        for (size_t i = 1; i < all.size(); ++i)
            if (all[i].frame.x < all[i - 1].frame.br().x || all[i].frame.y != screen.y) return false;
        return true;
    });
    EXPECT_EQ(all.front().frame.tl(), screen.tl());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(run.program.titles[i]);
        EXPECT_GT(all[i].title_bar, 0) << "the window manager framed it";
        EXPECT_EQ(all[i].frame.y, screen.y);
        // The intersection equals the frame only when no part of it reaches beyond the screen.
        EXPECT_EQ(all[i].frame & screen, all[i].frame) << "wholly on the screen";
        if (i > 0) {
            EXPECT_GE(all[i].frame.x, all[i - 1].frame.br().x) << "right of the one before";
        }
        // Compares each pair once; the traced title and the one printed here name both windows.
        for (size_t j = 0; j < i; ++j) EXPECT_TRUE((all[i].frame & all[j].frame).empty()) << run.program.titles[j];
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SideBySide,
                         ::testing::Values(Picture{variants::tripane_broad_png, {600, 90}},
                                           Picture{variants::duopane_broad_png, {600, 90}},
                                           Picture{variants::tripane_stripes_png, {160, 90}}),
                         name);

class TooWide : public ::testing::TestWithParam<Picture> {};

// Two pictures 1000 wide already need 2000 of the 1920 pixels, so the frames cannot all stand side
// by side on the screen. Only the title bars are held to it.
TEST_P(TooWide, EveryTitleBarStaysOnTheScreen) {
    const Picture& picture = GetParam();
    Running run = on(picture);
    ASSERT_TRUE(run.found());
    const auto title = [](const Placement& p) { return cv::Rect(p.frame.x, p.frame.y, p.frame.width, p.title_bar); };
    // The right end of a title bar may run off the screen, but its top-left corner may not:
    // contains() takes x 1919 and refuses 1920.
    const auto on_screen = [&](const Placement& p) {
        return p.title_bar > 0 && screen.contains(title(p).tl()) && title(p).br().y <= screen.br().y;
    };
    // A title bar that a later window covers is on the screen but out of sight.
    const auto covered = [&](const std::vector<Placement>& all, size_t i) {
        // Only windows made later are looked at, so the last one never counts as covered. With
        // title bars 20 high, a window that overlaps the one before sideways must begin at least
        // 20 lower.
        for (size_t j = i + 1; j < all.size(); ++j)
            if (!(title(all[i]) & all[j].frame).empty()) return true;
        return false;
    };
    const auto all = run.placed([&](const std::vector<Placement>& all) {
        if (!starts_at_top_left(all)) return false;
        // Both checks are needed: a window without a frame has an empty title rectangle, which
        // nothing intersects, so covered() alone would let it pass.
        for (size_t i = 0; i < all.size(); ++i)
            if (!on_screen(all[i]) || covered(all, i)) return false;
        return true;
    });
    EXPECT_EQ(all.front().frame.tl(), screen.tl());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(on_screen(all[i])) << run.program.titles[i] << ": frame " << all[i].frame;
        EXPECT_FALSE(covered(all, i)) << run.program.titles[i] << ": frame " << all[i].frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, TooWide,
                         ::testing::Values(Picture{variants::tripane_wide_png, {1000, 90}},
                                           Picture{variants::duopane_wide_png, {1000, 90}}),
                         name);

class NoToolbar : public ::testing::TestWithParam<Picture> {};

TEST_P(NoToolbar, CtrlSOpensNoWindowAndEndsTheProgram) {
    const Picture& picture = GetParam();
    Running run = on(picture);
    ASSERT_TRUE(run.found());
    // Counted before the key goes out, since a dialog could be up right after it.
    const int before = window_count(run.display);
    type_keys(run.display, run.windows.front(), {"ctrl+s"});
    // Like any key, it ends the program; no save dialog comes up meanwhile.
    int most = before;
    // Samples without a pause, to catch even a window that shows briefly. Keeping the maximum
    // means that the program's own windows closing cannot hide one that opened.
    for (const auto deadline = Clock::now() + patient(10s); run.app.running() && Clock::now() < deadline;)
        most = std::max(most, window_count(run.display));
    EXPECT_EQ(most, before);
    EXPECT_EQ(run.app.wait_exit(10s), 0);
    EXPECT_EQ(run.app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, NoToolbar,
                         ::testing::Values(Picture{variants::outliner_shapes_png, {240, 120}},
                                           Picture{variants::tripane_stripes_png, {160, 90}},
                                           Picture{variants::duopane_stripes_png, {160, 90}}),
                         name);
