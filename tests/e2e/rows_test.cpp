// Windows in rows from the top-left corner of the work area, every picture
// scaled by one factor where they do not fit at full size, under each of
// Debian's common window managers, on the common screen sizes: every frame
// wholly on the screen, none over another, in every run.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

namespace {

const Picture tripane_sample{variants::tripane_sample_png, fixtures::sample_size};
const Picture tripane_photo{variants::tripane_photo_png, fixtures::photo_size};
const Picture duopane_sample{variants::duopane_sample_png, fixtures::sample_size};
const Picture duopane_photo{variants::duopane_photo_png, fixtures::photo_size};
const Picture outliner_photo{variants::outliner_photo_shapes_png, fixtures::photo_size};

const std::vector<cv::Size> screens{{1920, 1080}, {1366, 768}, {1280, 720}};

std::string size_name(cv::Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// The factor the pictures are shown at, from the first window's width.
double shown_scale(cv::Size picture, const std::vector<Placement>& all) {
    return static_cast<double>(all.front().client.width) / picture.width;
}

// Why the windows do not show their pictures at one factor, or "": each
// picture area that factor of the picture's size, to a pixel, with a
// slider's row under it where the program has a slider. Its height depends
// on the desktop's font: some 15 to 40 pixels.
std::string not_one_factor(const Program& program, cv::Size picture, const std::vector<Placement>& all) {
    const double scale = shown_scale(picture, all);
    std::ostringstream why;
    for (size_t i = 0; i < all.size(); ++i) {
        const cv::Size client = all[i].client.size();
        const double rest = client.height - picture.height * scale;
        const bool height_ok = !program.slider ? std::abs(rest) <= 1.0 : rest >= 15 && rest <= 40;
        if (std::abs(client.width - picture.width * scale) > 1.0 || !height_ok)
            why << program.titles[i] << " is " << client << ", not at factor " << scale << "; ";
    }
    return why.str();
}

// A picture variant on a screen of its own under a window manager.
Running on(const Picture& picture, cv::Size screen, const std::string& manager) {
    return Running(picture.variant, managed_screen(screen.width, screen.height, manager));
}

// The frames once they stand as they must and stay so for a moment, or as
// they are when that does not come; `why` says what is wrong then.
std::vector<Placement> settled(const Running& run, cv::Size picture, std::string& why) {
    const auto deadline = Clock::now() + patient(20s);
    std::vector<Placement> all;
    const auto wrong = [&] {
        all = run.placements();
        return not_one_factor(run.program, picture, all) + why_not_in_rows(all, work_area(run.display));
    };
    for (;;) {
        // Until the pictures show, the windows are small and may stand anywhere.
        why = wrong();
        if (why.empty()) {
            std::this_thread::sleep_for(500ms);  // a manager may still move a window it has just mapped
            why = wrong();
            if (why.empty()) return all;
        }
        if (Clock::now() > deadline) return all;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace

// ---- every manager, every screen: where the frames go ----------------------

struct Arrangement {
    std::string manager;
    cv::Size screen;
    Picture picture;
    int run;  // the same case again: placement races show only sometimes
};

void PrintTo(const Arrangement& a, std::ostream* os) {
    *os << a.picture.variant.name << " on " << size_name(a.screen) << " under " << a.manager << ", run " << a.run;
}

class Placed : public ::testing::TestWithParam<Arrangement> {};

TEST_P(Placed, InRowsFromTheWorkAreasTopLeftWhollyOnTheScreenNoneOverAnother) {
    const Arrangement& a = GetParam();
    const cv::Size picture = a.picture.size;
    Running run = on(a.picture, a.screen, a.manager);
    ASSERT_TRUE(run.found());
    std::string why;
    const auto all = settled(run, picture, why);
    EXPECT_EQ(why, "");
    // One factor for every picture, and no smaller than it must be.
    const double scale = shown_scale(picture, all);
    EXPECT_LE(scale, 1.0);
    std::vector<cv::Size> larger;  // the frames with pictures 1% larger
    for (const Placement& p : all) {
        const int picture_height = static_cast<int>(std::lround(picture.height * scale));
        const cv::Size surround = p.frame.size() - cv::Size(p.client.width, picture_height);
        larger.push_back(surround + cv::Size(static_cast<int>(std::ceil(picture.width * scale * 1.01)),
                                             static_cast<int>(std::ceil(picture.height * scale * 1.01))));
    }
    if (scale < 1.0) {
        EXPECT_FALSE(fit_in_rows(larger, work_area(run.display))) << "could be shown larger: " << scale;
    }
    EXPECT_TRUE(run.app.running());
    EXPECT_EQ(run.app.err(), "");
}

std::vector<Arrangement> arrangements() {
    std::vector<Arrangement> all;
    for (const std::string manager : {"openbox", "mutter", "xfwm4", "kwin_x11", "metacity", "fluxbox", "icewm", "i3"})
        for (const cv::Size screen : screens)
            for (const Picture& picture : {tripane_sample, tripane_photo, duopane_photo, outliner_photo})
                for (int run = 0; run < 2; ++run) all.push_back({manager, screen, picture, run});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Managers, Placed, ::testing::ValuesIn(arrangements()), [](const auto& info) {
    const Arrangement& a = info.param;
    return a.manager + "_" + size_name(a.screen) + "_" + a.picture.variant.name + "_" + std::to_string(a.run);
});

// ---- what the windows show, at full size and scaled -------------------------

namespace {

// What each of the program's windows shows of `picture` at full size.
std::vector<cv::Mat> full_size_views(const Program& program, const cv::Mat& picture) {
    if (program.name == tripane().name)
        return {fixtures::tinted(picture), fixtures::swapped_ycrcb(picture), fixtures::swapped_gray(picture)};
    return {picture, fixtures::swapped_ycrcb(picture)};
}

}  // namespace

struct Showing {
    cv::Size screen;
    Picture picture;
};

void PrintTo(const Showing& s, std::ostream* os) { *os << s.picture.variant.name << " on " << size_name(s.screen); }

class Shown : public ::testing::TestWithParam<Showing> {};

TEST_P(Shown, AtFullSizeWhereTheyFitElseTheLibrarysAreaResizeOfThePicture) {
    const Showing& s = GetParam();
    const cv::Size size = s.picture.size;
    Running run = on(s.picture, s.screen, "openbox");
    ASSERT_TRUE(run.found());
    std::string why;
    const auto all = settled(run, size, why);
    ASSERT_EQ(why, "");
    std::vector<cv::Size> full;  // the frames at full size
    for (const Placement& p : all) full.push_back(p.frame.size() - p.client.size() + size);
    const bool fits = fit_in_rows(full, work_area(run.display));
    const cv::Mat picture = fixtures::wide_stripes_picture(size.width, size.height);
    const std::vector<cv::Mat> views = full_size_views(run.program, picture);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(run.program.titles[i]);
        if (fits) {
            EXPECT_EQ(all[i].client.size(), size) << "1:1 where they fit";
            EXPECT_TRUE(shows(run.display, run.windows[i], views[i]));
        } else {
            cv::Mat scaled;
            cv::resize(views[i], scaled, all[i].client.size(), 0, 0, cv::INTER_AREA);
            EXPECT_LT(all[i].client.width, size.width);
            EXPECT_TRUE(shows(run.display, run.windows[i], scaled));
        }
    }
    send_keys(run.display, run.window(), {"space"});
    EXPECT_EQ(run.app.wait_exit(10s), 0);
    EXPECT_EQ(run.app.err(), "");
}

std::vector<Showing> showings() {
    std::vector<Showing> all;
    for (const cv::Size screen : screens)
        for (const Picture& picture : {tripane_sample, tripane_photo, duopane_sample, duopane_photo})
            all.push_back({screen, picture});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Screens, Shown, ::testing::ValuesIn(showings()), [](const auto& info) {
    return size_name(info.param.screen) + "_" + info.param.picture.variant.name;
});

// ---- outliner on a phone photo ------------------------------------------------

class OutlinerOnAPhoto : public ::testing::TestWithParam<cv::Size> {};

TEST_P(OutlinerOnAPhoto, FitsTheScreenKeepsOutlinesWhiteAndItsSliderWorks) {
    Running run = on(outliner_photo, GetParam(), "openbox");
    ASSERT_TRUE(run.found());
    std::string why;
    const auto all = settled(run, outliner_photo.size, why);
    ASSERT_EQ(why, "");
    const cv::Size window = all.front().client.size();
    const cv::Size picture = window - cv::Size(0, slider_row);
    ASSERT_LT(picture.width, fixtures::photo_size.width);
    const auto outlines = [&](int level) {
        return fixtures::lines_shrunk(fixtures::shapes_outlines(level, fixtures::photo_canvas), picture);
    };
    EXPECT_TRUE(shows(run.display, run.window(), outlines(100), 20s, slider_row));
    focus_slider(run.display, run.window());
    send_keys(run.display, run.window(), {"End"});
    EXPECT_TRUE(shows(run.display, run.window(), outlines(255), 20s, slider_row)) << "level 255";
    send_keys(run.display, run.window(), {"Home"});
    EXPECT_TRUE(shows(run.display, run.window(), outlines(0), 20s, slider_row)) << "level 0";
    send_keys(run.display, run.window(), std::vector<std::string>(150, "Right"));
    EXPECT_TRUE(shows(run.display, run.window(), outlines(150), 20s, slider_row)) << "level 150";
    const auto after = run.placements();
    EXPECT_EQ(after.front().client, all.front().client) << "the window keeps its size and place";
    EXPECT_EQ(why_not_in_rows(after, work_area(run.display)), "");
    EXPECT_EQ(run.app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, OutlinerOnAPhoto, ::testing::ValuesIn(screens),
                         [](const auto& info) { return size_name(info.param); });

// ---- livetint: shrunk only on a screen smaller than its frames ---------------

class LivetintOnAScreen : public ::testing::TestWithParam<cv::Size> {};

TEST_P(LivetintOnAScreen, StandsInTheTopLeftCornerWhollyOnTheScreen) {
    const cv::Size screen = GetParam();
    Running run(livetint_as_built, managed_screen(screen.width, screen.height), {v4l2_only});
    const Display& display = run.display;
    ASSERT_TRUE(run.found());
    const std::string window = run.window();
    const cv::Size frame(640, 480);  // the emulated camera's
    std::string why;
    std::vector<Placement> all;
    for (const auto deadline = Clock::now() + patient(20s); Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        all = {placement(display, window)};
        why = not_one_factor(run.program, frame, all) + why_not_in_rows(all, work_area(display));
        if (why.empty()) break;
    }
    EXPECT_EQ(why, "");
    const Placement p = all.front();
    const bool fits = p.frame.height - p.client.height + frame.height <= work_area(display).height &&
                      p.frame.width - p.client.width + frame.width <= work_area(display).width;
    if (fits) {
        EXPECT_EQ(p.client.size(), frame) << "1:1 where it fits";
    } else {
        EXPECT_LT(p.client.width, frame.width);
    }
    EXPECT_TRUE(run.app.running());
}

INSTANTIATE_TEST_SUITE_P(Screens, LivetintOnAScreen, ::testing::Values(cv::Size(1280, 720), cv::Size(800, 480)),
                         [](const auto& info) { return size_name(info.param); });
