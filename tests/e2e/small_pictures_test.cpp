// Pictures smaller than the library's own windows: each window is exactly its
// picture's size, the picture all it shows, under several window managers;
// outliner's window is as wide as its slider's row needs, the picture at its
// top-left corner.

#include <algorithm>
#include <string>
#include <thread>
#include <tuple>

#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

namespace {

struct Small {
    Variant variant;
    cv::Size size;
};

using Case = std::tuple<Small, std::string>;  // the picture, the window manager

std::string name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(std::get<0>(info.param).variant.name) + "_" + std::get<1>(info.param);
}

Running on(const Case& c) { return Running(std::get<0>(c).variant, managed_screen(1280, 800, std::get<1>(c))); }

// The window's screenshot once its height is `height`, or the last one taken.
cv::Mat shot_of_height(const Display& display, const std::string& window, int height) {
    const auto deadline = Clock::now() + patient(10s);
    cv::Mat shot = screenshot(display, window);
    while (shot.rows != height && Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        shot = screenshot(display, window);
    }
    return shot;
}

// How wide outliner's window is for a picture of one pixel: its slider row's
// own width (its label's and slider's, which the fonts and the library's
// version decide), measured once.
int outliner_row_width() {
    static const int width = [] {
        Running run(variants::outliner_white_1x1_png, managed_screen(1280, 800));
        return run.found() ? shot_of_height(run.display, run.window(), 1 + slider_row).cols : 0;
    }();
    return width;
}

}  // namespace

class SmallPicture : public ::testing::TestWithParam<Case> {};

TEST_P(SmallPicture, DuopaneWindowsAreThePicturesSizeAndShowItWhole) {
    const Small& small = std::get<0>(GetParam());
    Running run = on(GetParam());
    ASSERT_TRUE(run.found());
    const cv::Mat picture = fixtures::small_picture(small.size);
    EXPECT_TRUE(shows(run.display, run.windows[0], picture)) << "as loaded";
    EXPECT_TRUE(shows(run.display, run.windows[1], fixtures::swapped_ycrcb(picture))) << "YCrCb";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SmallPicture,
    ::testing::Combine(::testing::Values(Small{variants::duopane_small_1x1_png, {1, 1}},
                                         Small{variants::duopane_small_7x5_png, {7, 5}},
                                         Small{variants::duopane_small_100x19_png, {100, 19}},
                                         Small{variants::duopane_small_19x100_png, {19, 100}},
                                         Small{variants::duopane_small_68x68_png, {68, 68}}),
                       ::testing::Values("openbox", "mutter", "xfwm4")),
    name);

class SmallOutliner : public ::testing::TestWithParam<Case> {};

// A white picture's outline is its edge, and the slider's row is as wide as
// its label and slider need: narrower pictures stand at the window's left,
// the window's width the row's.
TEST_P(SmallOutliner, WindowIsThePicturesHeightAndTheSlidersRowAndShowsItAtTheTopLeft) {
    const Small& small = std::get<0>(GetParam());
    Running run = on(GetParam());
    ASSERT_TRUE(run.found());
    cv::Mat outline(small.size, CV_8UC3, cv::Scalar::all(255));
    if (small.size.width > 2 && small.size.height > 2)
        outline(cv::Rect(1, 1, small.size.width - 2, small.size.height - 2)).setTo(cv::Scalar::all(0));
    const cv::Mat shot = shot_of_height(run.display, run.window(), small.size.height + slider_row);
    ASSERT_EQ(shot.rows, small.size.height + slider_row);
    ASSERT_GE(shot.cols, small.size.width);
    const cv::Mat shown = shot(cv::Rect({0, 0}, small.size));
    if (cv::norm(shown, outline, cv::NORM_INF) != 0) keep_for_inspection(shot, outline);
    EXPECT_EQ(cv::norm(shown, outline, cv::NORM_INF), 0);
    // As wide as the picture or the slider's row, whichever is wider.
    ASSERT_GT(outliner_row_width(), 1);
    EXPECT_EQ(shot.cols, std::max(small.size.width, outliner_row_width()));
}

INSTANTIATE_TEST_SUITE_P(Programs, SmallOutliner,
                         ::testing::Combine(::testing::Values(Small{variants::outliner_white_1x1_png, {1, 1}},
                                                              Small{variants::outliner_white_7x5_png, {7, 5}},
                                                              Small{variants::outliner_white_100x19_png, {100, 19}},
                                                              Small{variants::outliner_white_19x100_png, {19, 100}},
                                                              Small{variants::outliner_white_68x68_png, {68, 68}}),
                                            ::testing::Values("openbox")),
                         name);
