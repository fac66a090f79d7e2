// The programs on Wayland: under GNOME's session on GNOME's own compositor
// (mutter, headless) with its XWayland and without, natively on weston, and
// on Qt's platforms that have no screen at all. Each starts, shows its
// pictures, and ends with status 0 on a key and on its close button, silent.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "camera_picture.hpp"
#include "compositor.hpp"
#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

namespace {

// A program on what it shows: a still viewer on a fixture picture, or
// livetint on the emulated camera through the library's V4L2 backend.
struct Shown {
    Variant variant;
    // What its windows show, in the order of its titles; a camera's picture
    // follows from the screenshot (none when no whole frame is in it).
    std::function<std::vector<cv::Mat>(const cv::Mat& shot)> pictures;

    const Program& program() const { return program_of(variant); }
    std::vector<std::string> env() const { return with({program().env}, {v4l2_only}).variables; }
};

void PrintTo(const Shown& s, std::ostream* os) { *os << s.variant.program; }

enum class Ending { key, close_button };

const std::vector<Shown>& programs() {
    static const std::vector<Shown> all = [] {
        const cv::Mat stripes = fixtures::stripes_picture();
        return std::vector<Shown>{
            {variants::outliner_shapes_png,
             [](const cv::Mat&) { return std::vector<cv::Mat>{fixtures::shapes_outlines(100)}; }},
            {variants::tripane_stripes_png,
             [stripes](const cv::Mat&) {
                 return std::vector<cv::Mat>{fixtures::tinted(stripes), fixtures::swapped_ycrcb(stripes),
                                             fixtures::swapped_gray(stripes)};
             }},
            {variants::duopane_stripes_png,
             [stripes](const cv::Mat&) {
                 return std::vector<cv::Mat>{stripes, fixtures::swapped_ycrcb(stripes)};
             }},
            {livetint_as_built,
             [](const cv::Mat& shot) {
                 const auto place = camera::find_tinted_frame(shot);
                 const auto n = place ? camera::frame_number(shot(*place)) : std::nullopt;
                 return n ? std::vector<cv::Mat>{fixtures::tinted(camera::picture(*n))} : std::vector<cv::Mat>{};
             }},
        };
    }();
    return all;
}

using Param = std::tuple<Shown, Ending>;

std::string param_name(const ::testing::TestParamInfo<Param>& info) {
    return std::get<0>(info.param).program().name + (std::get<1>(info.param) == Ending::key ? "_key" : "_close_button");
}

const auto every_program_and_ending =
    ::testing::Combine(::testing::ValuesIn(programs()), ::testing::Values(Ending::key, Ending::close_button));

// Whether the window shows its picture exactly at its top-left corner (under
// outliner's, its slider, drawn in the desktop's font); polls until it does.
::testing::AssertionResult shows_at_top_left(const Display& display, const std::string& window,
                                             const Shown& shown, size_t i) {
    // As long as the window takes to appear: a loaded XWayland draws late.
    const auto deadline = Clock::now() + patient(30s);
    cv::Mat shot;
    std::optional<cv::Point> at;
    do {
        shot = screenshot(display, window);
        const auto pictures = shown.pictures(shot);
        if (pictures.size() > i) {
            at = find_picture(shot, pictures[i]);
            if (at == cv::Point(0, 0) && (shown.program().titles.size() == 1 || shot.size() == pictures[i].size()))
                return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    keep_for_inspection(shot, {}, std::to_string(i));
    auto failure = ::testing::AssertionFailure() << "window " << window << " (" << shot.cols << "x" << shot.rows
                                                 << ") does not show its picture exactly";
    if (at) failure << "; it stands at " << *at;
    return failure;
}

}  // namespace

// ---- GNOME: X windows on mutter's XWayland --------------------------------

class GnomeWithXWayland : public ::testing::TestWithParam<Param> {};

TEST_P(GnomeWithXWayland, DesktopFramesTheWindowsSideBySideAndTheyEndSilently) {
    const auto& [shown, ending] = GetParam();
    const Program& program = shown.program();
    Mutter gnome(true);
    App app(shown.variant.exe, with(gnome.session(), shown.env()));
    const Display& x = gnome.x();
    std::vector<std::string> windows;
    for (const std::string& title : program.titles) {
        windows.push_back(find_window(x, title, 30s));
        ASSERT_FALSE(windows.back().empty()) << "no X window " << title;
    }
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_TRUE(shows_at_top_left(x, windows[i], shown, i)) << program.titles[i];
    // mutter frames them; ours stand left to right, none over another.
    const auto placements = [&] {
        std::vector<Placement> all;
        for (const std::string& w : windows) all.push_back(placement(x, w));
        return all;
    };
    const auto side_by_side = [](const std::vector<Placement>& all) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].title_bar <= 0 || all[i].frame.y != all[0].frame.y ||
                (i > 0 && all[i].frame.x < all[i - 1].frame.br().x))
                return false;
        return true;
    };
    auto all = placements();
    for (const auto deadline = Clock::now() + patient(10s); !side_by_side(all) && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        all = placements();
    }
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(program.titles[i]);
        EXPECT_GT(all[i].title_bar, 0) << "mutter framed it";
        EXPECT_EQ(all[i].frame.y, all[0].frame.y);
        if (i > 0) {
            EXPECT_GE(all[i].frame.x, all[i - 1].frame.br().x) << "right of the one before";
        }
    }
    if (ending == Ending::key)
        send_keys(x, windows.front(), {program.key});
    else
        close_window(x, program.titles.front());
    EXPECT_EQ(app.wait_exit(20s), 0);
    for (const std::string& title : program.titles) EXPECT_TRUE(window_gone(x, title)) << title;
    EXPECT_EQ(app.err(), "");
    EXPECT_EQ(app.out(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, GnomeWithXWayland, every_program_and_ending, param_name);

// ---- weston: native Wayland windows, seen through its X window -------------

namespace {

const cv::Size weston_output(1600, 1000);
// Qt draws the title bar itself: its buttons' middles, from the picture's
// top-right corner.
constexpr int title_bar_middle = 15;
constexpr int close_button_inset = 14;
constexpr int minimize_button_inset = 60;

// Whether every one of the program's pictures shows on weston's output,
// pixel for pixel. weston puts each window where it likes, at times one over
// another: a window whose picture was seen is minimized while others are
// still to be seen. Gives where the pictures stand in the last screenshot,
// none for those minimized, and their sizes; empty when not every one was
// seen.
struct Found {
    std::vector<std::optional<cv::Point>> at;
    std::vector<cv::Size> size;
};

Found find_pictures(const Weston& weston, const Shown& shown, std::string& why) {
    const auto deadline = Clock::now() + patient(30s);
    const size_t windows = shown.program().titles.size();
    std::vector<bool> seen(windows, false), minimized(windows, false);
    cv::Mat shot;
    do {
        shot = weston.screenshot();
        const auto pictures = shown.pictures(shot);
        std::vector<std::optional<cv::Point>> found;
        for (size_t i = 0; i < pictures.size(); ++i) {
            found.push_back(minimized[i] ? std::nullopt : find_picture(shot, pictures[i]));
            if (found.back()) seen[i] = true;
        }
        if (!pictures.empty() && std::all_of(seen.begin(), seen.end(), [](bool s) { return s; })) {
            Found all{found, {}};
            for (const cv::Mat& picture : pictures) all.size.push_back(picture.size());
            return all;
        }
        why = pictures.empty() ? "no whole camera frame on the screen" : "a picture is not on the screen, exactly";
        for (size_t i = 0; i < found.size(); ++i) {
            if (!found[i]) continue;
            weston.click(*found[i] + cv::Point(pictures[i].cols - minimize_button_inset, -title_bar_middle));
            minimized[i] = true;
        }
        std::this_thread::sleep_for(100ms);
    } while (Clock::now() < deadline);
    keep_for_inspection(shot);
    return {};
}

}  // namespace

class WestonNative : public ::testing::TestWithParam<Param> {};

TEST_P(WestonNative, ShowsThePicturesExactlyAndEndsOnAKeyOrTheCloseButton) {
    const auto& [shown, ending] = GetParam();
    Display display;
    Weston weston(display, weston_output);
    App app(shown.variant.exe, with(weston.session(), shown.env()));
    std::string why;
    const Found found = find_pictures(weston, shown, why);
    const auto& at = found.at;
    ASSERT_FALSE(at.empty()) << why;
    // One window that is still on the screen, as the last screenshot shows it.
    const size_t i = std::find_if(at.begin(), at.end(), [](const auto& a) { return a.has_value(); }) - at.begin();
    ASSERT_LT(i, at.size());
    const cv::Size size = found.size[i];
    if (ending == Ending::key) {
        weston.click(*at[i] + cv::Point(size.width / 2, size.height / 2));
        weston.type({shown.program().key});
    } else {
        weston.click(*at[i] + cv::Point(size.width - close_button_inset, -title_bar_middle));
    }
    EXPECT_EQ(app.wait_exit(20s), 0);
    EXPECT_EQ(app.err(), "");
    EXPECT_EQ(app.out(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, WestonNative, every_program_and_ending, param_name);

// ---- Wayland alone: mutter without XWayland --------------------------------

class WaylandWithoutX : public ::testing::TestWithParam<Param> {};

TEST_P(WaylandWithoutX, StartsAndEndsOnAKeyOrAClose) {
    const auto& [shown, ending] = GetParam();
    Mutter gnome(false);
    App app(shown.variant.exe, with(gnome.session(), shown.env()));
    // Nothing shows where the window is: the keys go again until it has one.
    const std::string keys = ending == Ending::key ? shown.program().key_code : "56+62";  // Alt+F4 closes it
    for (const auto deadline = Clock::now() + patient(30s); app.running() && Clock::now() < deadline;) {
        gnome.press({keys});
        app.wait_exit(1s);
    }
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, WaylandWithoutX, every_program_and_ending, param_name);

// ---- Qt's platforms without a screen ---------------------------------------

class NoScreen : public ::testing::TestWithParam<std::tuple<Shown, std::string>> {};

TEST_P(NoScreen, TheProgramRunsOnWithoutCrashing) {
    const auto& [shown, platform] = GetParam();
    Display display;
    App app(display, shown.variant.exe, {}, with({{"QT_QPA_PLATFORM=" + platform}}, shown.env()).variables);
    EXPECT_EQ(app.wait_exit(3s), std::nullopt) << "it ended, with status " << app.wait_exit(0s).value_or(-1);
}

INSTANTIATE_TEST_SUITE_P(Programs, NoScreen,
                         ::testing::Combine(::testing::ValuesIn(programs()), ::testing::Values("offscreen", "minimal")),
                         [](const auto& info) { return std::get<0>(info.param).program().name + "_" + std::get<1>(info.param); });

// ---- many closes, for a race: run on demand --------------------------------

// livetint closed natively (Alt+F4) again and again on one compositor, a
// while after it starts, while it repaints 30 times a second: every run must
// end with status 0, silent. WAYLAND_CLOSES sets how many runs (20).
TEST(WaylandWithoutX, DISABLED_LivetintClosedManyTimes) {
    const char* set = std::getenv("WAYLAND_CLOSES");
    const int runs = set && std::atoi(set) > 0 ? std::atoi(set) : 20;
    const Shown& live = programs().back();
    Mutter gnome(false);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> after_ms(200, 1200);
    std::map<int, int> statuses;
    for (int run = 0; run < runs; ++run) {
        App app(live.variant.exe, with(gnome.session(), live.env()));
        std::this_thread::sleep_for(std::chrono::milliseconds(after_ms(random)));
        for (const auto deadline = Clock::now() + patient(30s); app.running() && Clock::now() < deadline;) {
            gnome.press({"56+62"});
            app.wait_exit(500ms);
        }
        const int status = app.wait_exit(10s).value_or(-1);
        ++statuses[status];
        EXPECT_EQ(status, 0) << "run " << run;
        EXPECT_EQ(app.err(), "") << "run " << run;
    }
    for (const auto& [status, count] : statuses) std::printf("status %d: %d of %d runs\n", status, count, runs);
}

// The compositor going away under a program drawn natively on it: one line
// naming the program, status 1.
class CompositorGone : public ::testing::TestWithParam<Shown> {};

TEST_P(CompositorGone, EndsTheProgramInOneLineWithStatusOne) {
    const Shown& shown = GetParam();
    Display display;
    std::optional<Weston> weston(std::in_place, display, weston_output);
    App app(shown.variant.exe, with(weston->session(), shown.env()));
    std::string why;
    ASSERT_FALSE(find_pictures(*weston, shown, why).at.empty()) << why;
    weston.reset();
    EXPECT_EQ(app.wait_exit(10s), 1);
    EXPECT_EQ(app.err(), shown.program().name + ": the display closed\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, CompositorGone, ::testing::ValuesIn(programs()),
                         [](const auto& info) { return info.param.program().name; });

// ---- natively on Wayland, a picture larger than the screen ------------------

// The compositor places the windows, and the picture is fitted to the
// screen's available area less the decorations Qt draws: a 4000x3000
// picture shows whole, at the largest factor at which its window fits.
TEST(WestonFit, APictureLargerThanTheScreenShowsWholeOnIt) {
    Display display;
    Weston weston(display, weston_output);
    App app(variants::outliner_photo_shapes_png.exe, weston.session());
    // The drawing is black but for its outlines: where most of a row and
    // a column are black, there it stands.
    const auto drawing_in = [](const cv::Mat& shot) {
        cv::Mat black;
        cv::inRange(shot, cv::Scalar::all(0), cv::Scalar::all(0), black);
        cv::Mat columns, rows;
        cv::reduce(black, columns, 0, cv::REDUCE_SUM, CV_32S);
        cv::reduce(black, rows, 1, cv::REDUCE_SUM, CV_32S);
        cv::Rect at;
        const auto span = [](const cv::Mat& sums, int length, int& from, int& size) {
            from = -1;
            size = 0;
            for (int i = 0; i < static_cast<int>(sums.total()); ++i) {
                if (sums.at<int>(i) <= 255 * length / 2) continue;
                if (from < 0) from = i;
                size = i - from + 1;
            }
        };
        span(columns, shot.rows, at.x, at.width);
        span(rows, shot.cols, at.y, at.height);
        return at;
    };
    cv::Rect at;
    bool exact = false;
    for (const auto deadline = Clock::now() + patient(30s); !exact && Clock::now() < deadline;) {
        std::this_thread::sleep_for(200ms);
        const cv::Mat shot = weston.screenshot();
        at = drawing_in(shot);
        if (at.x < 0 || at.y < 0 || at.width < 100) continue;
        const cv::Mat drawing = fixtures::lines_shrunk(fixtures::shapes_outlines(100, fixtures::photo_canvas), at.size());
        exact = find_picture(shot, drawing) == at.tl();
    }
    ASSERT_TRUE(exact) << "the drawing at " << at << " is not the shrunk outlines";
    // Wholly on the screen: the title bar above, the slider's row below.
    EXPECT_GE(at.y, 20);
    EXPECT_LE(at.br().y + slider_row, weston_output.height);
    EXPECT_LE(at.br().x, weston_output.width);
    EXPECT_GT(at.height, weston_output.height * 3 / 4) << "no smaller than it must be";
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.err(), "");
}
