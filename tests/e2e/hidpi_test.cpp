// Windows at every device-pixel ratio, as desktops set it (Xft.dpi,
// QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) on a 3840x2160 screen: in rows
// from the work area's top-left, none over another, wholly on the screen, at
// the largest factor that fits; each picture pixel a whole block of device
// pixels at whole ratios, and no colour the picture does not have at others.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

namespace {

struct Scaling {
    std::string name;
    double ratio;
    int dpi;                       // Xvfb's and Xft.dpi, or 0
    std::vector<std::string> env;  // the program's
};

const std::vector<Scaling> scalings{
    {"Xft192", 2, 192, {}},
    {"Xft144", 2, 144, {}},  // Qt rounds 1.5 up
    {"ScreenFactors1_25", 1.25, 0, {"QT_SCREEN_SCALE_FACTORS=1.25"}},
    {"ScreenFactors1_5", 1.5, 0, {"QT_SCREEN_SCALE_FACTORS=1.5"}},
    {"ScaleFactor2", 2, 0, {"QT_SCALE_FACTOR=2"}},
    {"ScaleFactor3", 3, 0, {"QT_SCALE_FACTOR=3"}},
};

const Picture tripane_sample{variants::tripane_sample_png, fixtures::sample_size};
const Picture tripane_photo{variants::tripane_photo_png, fixtures::photo_size};
const Picture outliner_photo{variants::outliner_photo_shapes_png, fixtures::photo_size};

const cv::Size uhd(3840, 2160);

int device(int logical, double ratio) { return static_cast<int>(std::lround(logical * ratio)); }

// Qt names a size increment of one logical pixel in device pixels (2 at
// 1.5). KDE 6's kwin_x11 cuts a window to that increment on the server, yet
// keeps its neighbours from the size asked rounded up to it: they stand that
// much apart, wherever they are asked to stand.
int kwin_apart(int asked, int got, double ratio) {
    const int step = static_cast<int>(std::lround(ratio));
    if (step < 2 || got >= asked || got % step != 0) return 0;
    return (asked + step - 1) / step * step - got;
}
cv::Size kwin_apart(cv::Size asked, cv::Size got, double ratio) {
    return {kwin_apart(asked.width, got.width, ratio), kwin_apart(asked.height, got.height, ratio)};
}
// The size a window of fixed size asks for (its least, in WM_NORMAL_HINTS), or none.
cv::Size asked_size(const Display& display, const std::string& window) {
    std::istringstream hints(display.run({"xprop", "-id", window, "WM_NORMAL_HINTS"}).out);
    cv::Size asked;
    for (std::string line; std::getline(hints, line);)
        if (sscanf(line.c_str(), " program specified minimum size: %d by %d", &asked.width, &asked.height) == 2) break;
    return asked;
}
cv::Size max(cv::Size a, cv::Size b) { return {std::max(a.width, b.width), std::max(a.height, b.height)}; }

}  // namespace

struct RatioCase {
    std::string manager;
    Scaling scaling;
    Picture picture;
};

void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.picture.variant.name << " under " << c.manager << ", " << c.scaling.name; }

class AtARatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(AtARatio, WindowsInRowsWhollyOnTheScreenAtTheLargestFactorThatFits) {
    const auto& [manager, scaling, picture] = GetParam();
    Screen screen = managed_screen(uhd.width, uhd.height, manager);
    screen.dpi = scaling.dpi;
    Running run(picture.variant, screen, scaling.env);
    const Display& display = run.display;
    const std::vector<std::string>& windows = run.windows;
    ASSERT_TRUE(run.found());
    const double ratio = scaling.ratio;
    const int below = run.program.below();
    const cv::Size size = picture.size;
    // The factor the pictures are shown at, from the first window's width.
    std::vector<Placement> all;
    double scale = 0;
    const auto wrong = [&] {
        all.clear();
        for (const std::string& w : windows) all.push_back(placement(display, w));
        scale = all.front().client.width / ratio / size.width;
        std::ostringstream why;
        cv::Size kept_apart;
        for (size_t i = 0; i < all.size(); ++i) {
            const cv::Size shown(device(static_cast<int>(std::lround(size.width * scale)), ratio),
                                 device(static_cast<int>(std::lround(size.height * scale)), ratio));
            const cv::Size client = all[i].client.size();
            if (manager == "kwin_x11") kept_apart = max(kept_apart, kwin_apart(asked_size(display, windows[i]), client, ratio));
            // The slider's row is as high as the desktop's font makes it.
            const int rest = client.height - shown.height;
            const bool height_ok = below == 0 ? std::abs(rest) <= ratio + 1 : rest >= 15 * ratio && rest <= 40 * ratio;
            if (std::abs(client.width - shown.width) > 1 || !height_ok)
                why << "window " << i << " is " << client << ", not at factor " << scale << "; ";
        }
        return why.str() + why_not_in_rows(all, work_area(display), kept_apart);
    };
    std::string why;
    for (const auto deadline = Clock::now() + patient(30s); Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        why = wrong();
        if (why.empty()) {
            std::this_thread::sleep_for(500ms);  // they stay so
            why = wrong();
            if (why.empty()) break;
        }
    }
    ASSERT_EQ(why, "");
    EXPECT_LE(scale, 1.0);
    if (scale < 0.999) {  // pictures a hundredth larger would not fit
        std::vector<cv::Size> larger;
        for (const Placement& p : all) {
            const cv::Size shown(device(static_cast<int>(std::lround(size.width * scale)), ratio),
                                 device(static_cast<int>(std::lround(size.height * scale)), ratio));
            const cv::Size surround = p.frame.size() - shown;
            larger.push_back(surround + cv::Size(device(static_cast<int>(std::ceil(size.width * scale * 1.01)), ratio),
                                                 device(static_cast<int>(std::ceil(size.height * scale * 1.01)), ratio)));
        }
        EXPECT_FALSE(fit_in_rows(larger, work_area(display))) << "could be shown larger: " << scale;
    }
    EXPECT_TRUE(run.app.running());
    EXPECT_EQ(run.app.err(), "");
}

std::vector<RatioCase> ratio_cases() {
    std::vector<RatioCase> all;
    for (const std::string manager : {"openbox", "mutter", "kwin_x11"})
        for (const Scaling& scaling : scalings)
            for (const Picture& picture : {tripane_sample, tripane_photo, outliner_photo})
                all.push_back({manager, scaling, picture});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Managers, AtARatio, ::testing::ValuesIn(ratio_cases()), [](const auto& info) {
    return info.param.manager + "_" + info.param.scaling.name + "_" + info.param.picture.variant.name;
});

// ---- what a picture pixel becomes ---------------------------------------------

namespace {

// A screen at a ratio under openbox with a program on it, its windows found.
Running shown_at(const Scaling& scaling, const Picture& picture) {
    Screen screen = managed_screen(uhd.width, uhd.height);
    screen.dpi = scaling.dpi;
    return Running(picture.variant, screen, scaling.env);
}

std::vector<cv::Mat> tripane_views() {
    const cv::Mat picture = fixtures::wide_stripes_picture(fixtures::sample_size.width, fixtures::sample_size.height);
    return {fixtures::tinted(picture), fixtures::swapped_ycrcb(picture), fixtures::swapped_gray(picture)};
}

std::set<uint32_t> colours(const cv::Mat& bgr) {
    std::set<uint32_t> all;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
            all.insert(c[0] | c[1] << 8 | c[2] << 16);
        }
    return all;
}

}  // namespace

// At a whole ratio each picture pixel is a block of ratio x ratio device
// pixels, exactly.
TEST(PicturePixel, IsAWholeBlockAtRatio2) {
    Running shown = shown_at(scalings.front(), tripane_sample);  // Xft.dpi 192
    const std::vector<cv::Mat> views = tripane_views();
    for (size_t i = 0; i < views.size(); ++i) {
        ASSERT_FALSE(shown.windows[i].empty());
        cv::Mat blocks;
        cv::resize(views[i], blocks, {}, 2, 2, cv::INTER_NEAREST);
        EXPECT_TRUE(shows(shown.display, shown.windows[i], blocks, 20s)) << tripane().titles[i];
    }
    EXPECT_EQ(shown.app.err(), "");
}

// At 1.5 the toolkit repeats picture pixels, never blends them: a tinted
// picture shows only its own colours, and outliner's lines stay pure black
// and white however far the drawing shrinks.
TEST(PicturePixel, IsNeverBlendedAtRatio1_5) {
    const Scaling& ratio1_5 = scalings[3];
    {
        Running shown = shown_at(ratio1_5, tripane_sample);
        const std::vector<cv::Mat> views = tripane_views();
        for (size_t i = 0; i < views.size(); ++i) {
            ASSERT_FALSE(shown.windows[i].empty());
            cv::Mat view = views[i];
            if (view.channels() == 1) cv::cvtColor(view, view, cv::COLOR_GRAY2BGR);
            const std::set<uint32_t> own = colours(view);
            const auto only_own = [&](const cv::Mat& shot) {
                if (shot.cols != 960 || shot.rows != 540) return false;  // not its picture yet
                const std::set<uint32_t> seen = colours(shot);
                return std::includes(own.begin(), own.end(), seen.begin(), seen.end());
            };
            bool ok = false;
            for (const auto deadline = Clock::now() + patient(20s); !ok && Clock::now() < deadline;)
                ok = only_own(screenshot(shown.display, shown.windows[i]));
            EXPECT_TRUE(ok) << tripane().titles[i];
        }
    }
    {
        Running shown = shown_at(ratio1_5, outliner_photo);
        ASSERT_FALSE(shown.windows.front().empty());
        bool ok = false;
        cv::Mat shot;
        for (const auto deadline = Clock::now() + patient(20s); !ok && Clock::now() < deadline;) {
            shot = screenshot(shown.display, shown.windows.front());
            if (shot.empty() || shot.cols > uhd.width) continue;  // not fitted yet
            // The drawing, above the slider's row.
            const cv::Mat drawing = shot(cv::Rect(0, 0, shot.cols, shot.rows - 40 * 3 / 2));
            cv::Mat gray, grey_levels;
            cv::cvtColor(drawing, gray, cv::COLOR_BGR2GRAY);
            cv::inRange(gray, 1, 254, grey_levels);
            ok = cv::countNonZero(grey_levels) == 0 && cv::countNonZero(gray) > 0;
        }
        EXPECT_TRUE(ok) << "outliner's lines at 1.5";
        EXPECT_EQ(shown.app.err(), "");
    }
}
