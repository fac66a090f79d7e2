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

const cv::Rect screen(0, 0, 1920, 1080);

struct Program {
    std::string variant;              // reads a fixture picture
    std::vector<std::string> titles;  // its windows, in the order they are made
    cv::Size picture;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.variant; }

std::string name(const ::testing::TestParamInfo<Program>& info) { return info.param.variant; }

const std::vector<std::string> tripane_titles{"Nama windows1", "Nama windows2 YCRCB", "Nama windows3 HSV"};
const std::vector<std::string> duopane_titles{"Nama windows", "Nama windows1"};

// A program running on a managed screen, all its windows found.
struct Running {
    explicit Running(const Program& program) : app(display, VARIANT_DIR "/" + program.variant) {
        for (const std::string& title : program.titles) windows.push_back(find_window(display, title));
    }
    bool found() const {
        for (const std::string& w : windows)
            if (w.empty()) return false;
        return !windows.empty();
    }
    std::vector<Placement> placements() const {
        std::vector<Placement> all;
        for (const std::string& w : windows) all.push_back(placement(display, w));
        return all;
    }
    // Polls until `done` holds for the windows' placements, or gives up.
    template <class Done>
    std::vector<Placement> settled(Done done) const {
        const auto deadline = Clock::now() + patient(10s);
        std::vector<Placement> all = placements();
        while (!done(all) && Clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            all = placements();
        }
        return all;
    }

    Display display{managed_screen(screen.width, screen.height)};
    App app;
    std::vector<std::string> windows;
};

bool starts_at_top_left(const std::vector<Placement>& all) { return all.front().frame.tl() == screen.tl(); }

}  // namespace

class WindowSize : public ::testing::TestWithParam<Program> {};

TEST_P(WindowSize, IsThePicturesOwnPlusTheSliderRow) {
    const Program& program = GetParam();
    Running run(program);
    ASSERT_TRUE(run.found());
    const cv::Size want = program.picture + cv::Size(0, program.variant.rfind("outliner", 0) == 0 ? slider_row : 0);
    const auto all = run.settled([&](const std::vector<Placement>& all) {
        for (const Placement& p : all)
            if (p.client.size() != want) return false;
        return true;
    });
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].client.size(), want) << program.titles[i];
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowSize,
                         ::testing::Values(Program{"outliner_shapes_png", {"Contours"}, {240, 120}},
                                           Program{"tripane_stripes_png", tripane_titles, {160, 90}},
                                           Program{"duopane_broad_png", duopane_titles, {600, 90}}),
                         name);

class SideBySide : public ::testing::TestWithParam<Program> {};

TEST_P(SideBySide, FramesStandLeftToRightFromTheTopLeftAndNoneCoversAnother) {
    const Program& program = GetParam();
    Running run(program);
    ASSERT_TRUE(run.found());
    const auto all = run.settled([](const std::vector<Placement>& all) {
        if (!starts_at_top_left(all)) return false;
        for (size_t i = 1; i < all.size(); ++i)
            if (all[i].frame.x < all[i - 1].frame.br().x || all[i].frame.y != screen.y) return false;
        return true;
    });
    EXPECT_EQ(all.front().frame.tl(), screen.tl());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(program.titles[i]);
        EXPECT_GT(all[i].title_bar, 0) << "the window manager framed it";
        EXPECT_EQ(all[i].frame.y, screen.y);
        EXPECT_EQ(all[i].frame & screen, all[i].frame) << "wholly on the screen";
        if (i > 0) {
            EXPECT_GE(all[i].frame.x, all[i - 1].frame.br().x) << "right of the one before";
        }
        for (size_t j = 0; j < i; ++j) EXPECT_TRUE((all[i].frame & all[j].frame).empty()) << program.titles[j];
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SideBySide,
                         ::testing::Values(Program{"tripane_broad_png", tripane_titles, {600, 90}},
                                           Program{"duopane_broad_png", duopane_titles, {600, 90}},
                                           Program{"tripane_stripes_png", tripane_titles, {160, 90}}),
                         name);

class TooWide : public ::testing::TestWithParam<Program> {};

TEST_P(TooWide, EveryTitleBarStaysOnTheScreen) {
    const Program& program = GetParam();
    Running run(program);
    ASSERT_TRUE(run.found());
    const auto title = [](const Placement& p) { return cv::Rect(p.frame.x, p.frame.y, p.frame.width, p.title_bar); };
    const auto on_screen = [&](const Placement& p) {
        return p.title_bar > 0 && screen.contains(title(p).tl()) && title(p).br().y <= screen.br().y;
    };
    // A title bar that a later window covers is on the screen but out of sight.
    const auto covered = [&](const std::vector<Placement>& all, size_t i) {
        for (size_t j = i + 1; j < all.size(); ++j)
            if (!(title(all[i]) & all[j].frame).empty()) return true;
        return false;
    };
    const auto all = run.settled([&](const std::vector<Placement>& all) {
        if (!starts_at_top_left(all)) return false;
        for (size_t i = 0; i < all.size(); ++i)
            if (!on_screen(all[i]) || covered(all, i)) return false;
        return true;
    });
    EXPECT_EQ(all.front().frame.tl(), screen.tl());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(on_screen(all[i])) << program.titles[i] << ": frame " << all[i].frame;
        EXPECT_FALSE(covered(all, i)) << program.titles[i] << ": frame " << all[i].frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, TooWide,
                         ::testing::Values(Program{"tripane_wide_png", tripane_titles, {1000, 90}},
                                           Program{"duopane_wide_png", duopane_titles, {1000, 90}}),
                         name);

class NoToolbar : public ::testing::TestWithParam<Program> {};

TEST_P(NoToolbar, CtrlSOpensNoWindowAndEndsTheProgram) {
    const Program& program = GetParam();
    Running run(program);
    ASSERT_TRUE(run.found());
    const int before = window_count(run.display);
    type_keys(run.display, run.windows.front(), {"ctrl+s"});
    // Like any key, it ends the program; no save dialog comes up meanwhile.
    int most = before;
    for (const auto deadline = Clock::now() + patient(10s); run.app.running() && Clock::now() < deadline;)
        most = std::max(most, window_count(run.display));
    EXPECT_EQ(most, before);
    EXPECT_EQ(run.app.wait_exit(10s), 0);
    EXPECT_EQ(run.app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, NoToolbar,
                         ::testing::Values(Program{"outliner_shapes_png", {"Contours"}, {240, 120}},
                                           Program{"tripane_stripes_png", tripane_titles, {160, 90}},
                                           Program{"duopane_stripes_png", duopane_titles, {160, 90}}),
                         name);
