// tripane and duopane in real windows: what each window shows, the end, and
// pictures they cannot show.

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

namespace {

// Finds every window by title and moves them apart; empty when one is missing.
std::vector<std::string> open_windows(const Display& display, const std::vector<std::string>& titles) {
    // Filled in the order of `titles`, so windows[i] is the window titled titles[i]; the tests
    // pick the expected picture by that index.
    std::vector<std::string> windows;
    for (const std::string& title : titles) {
        windows.push_back(find_window(display, title));
        if (windows.back().empty()) {
            // ASSERT_ macros need a function that returns nothing, so this records the failure and
            // returns an empty list; the caller's check of the size then stops the test.
            ADD_FAILURE() << "no window \"" << title << "\"";
            return {};
        }
    }
    // Only after the last window is found: a window lying over another would hide part of it from
    // the screenshots.
    stack_windows(display, windows);
    return windows;
}

// Ends the program with `key` and checks it left cleanly.
void end_with(App& app, const Display& display, const std::vector<std::string>& windows,
              const std::vector<std::string>& titles, const std::string& key) {
    // One key in the first window must close them all. `windows` must not be empty here, which the
    // callers have checked by its size.
    send_keys(display, windows.front(), {key});
    EXPECT_EQ(app.wait_exit(10s), 0);
    for (const std::string& title : titles) EXPECT_TRUE(window_gone(display, title)) << title;
    EXPECT_EQ(app.out(), "");
    EXPECT_EQ(app.err(), "");
}

}  // namespace

TEST(Tripane, ShowsTheTintOnlyInTheFirstWindowAndTheUntintedPictureConverted) {
    Display display;
    App app(display, variants::tripane_stripes_png.exe, {"--help", "x"});
    const auto windows = open_windows(display, tripane().titles);
    ASSERT_EQ(windows.size(), 3u);
    // The expected views are all computed from this one untinted picture. If the program tinted
    // its picture in place before converting it, the second and third windows would differ from
    // them.
    const cv::Mat picture = fixtures::stripes_picture();
    EXPECT_TRUE(shows(display, windows[0], fixtures::tinted(picture))) << "tinted";
    EXPECT_TRUE(shows(display, windows[1], fixtures::swapped_ycrcb(picture))) << "YCrCb";
    EXPECT_TRUE(shows(display, windows[2], fixtures::swapped_gray(picture))) << "gray";
    end_with(app, display, windows, tripane().titles, "a");
}

TEST(Duopane, ShowsThePictureAsLoadedAndAsYCrCb) {
    Display display;
    // The arguments mean nothing to the program: the windows open as usual, and end_with checks
    // that nothing was printed.
    App app(display, variants::duopane_stripes_png.exe, {"--help", "x"});
    const auto windows = open_windows(display, duopane().titles);
    ASSERT_EQ(windows.size(), 2u);
    const cv::Mat picture = fixtures::stripes_picture();
    EXPECT_TRUE(shows(display, windows[0], picture)) << "as loaded";
    EXPECT_TRUE(shows(display, windows[1], fixtures::swapped_ycrcb(picture))) << "YCrCb";
    end_with(app, display, windows, duopane().titles, "Escape");
}

TEST(Duopane, ShowsASixteenBitPictureAsTheLibraryDisplaysIt) {
    Display display;
    App app(display, variants::duopane_deep_jpg.exe);
    const auto windows = open_windows(display, duopane().titles);
    ASSERT_EQ(windows.size(), 2u);
    // The flag picks the window: false for the picture as loaded, true for its YCrCb conversion.
    EXPECT_TRUE(shows(display, windows[0], fixtures::deep_on_screen(false))) << "as loaded";
    EXPECT_TRUE(shows(display, windows[1], fixtures::deep_on_screen(true))) << "YCrCb";
    end_with(app, display, windows, duopane().titles, "space");
}

TEST(Tripane, RefusesToTintASixteenBitPicture) {
    Display display;
    App app(display, variants::tripane_deep_jpg.exe);
    // No key is sent: the program must end by itself. duopane shows a 16-bit picture, but tripane
    // has to tint it first and gives up with status 1.
    EXPECT_EQ(app.wait_exit(20s), 1);
    EXPECT_EQ(app.err(), "tripane: cannot tint picture \"" + std::string(variants::tripane_deep_jpg.picture) +
                             "\": it is not 8-bit\n");
    for (const std::string& title : tripane().titles) EXPECT_TRUE(window_gone(display, title)) << title;
}

class PanesUnreadable : public ::testing::TestWithParam<Variant> {};

TEST_P(PanesUnreadable, SayWhichPictureAndEndWithStatusOne) {
    const Variant& variant = GetParam();
    Display display;
    App app(display, variant.exe);
    EXPECT_EQ(app.wait_exit(20s), 1);
    // Both programs word the message alike, each with its own name in front, so one test serves
    // both. The comparison covers all of stderr, so nothing else may be printed there.
    EXPECT_EQ(app.err(),
              std::string(variant.program) + ": cannot read picture \"" + variant.picture + "\": no such file or directory\n");
    EXPECT_EQ(app.out(), "");
}

// Both variants name a picture that does not exist; the other reasons for an unreadable picture
// are tried with outliner.
INSTANTIATE_TEST_SUITE_P(Programs, PanesUnreadable,
                         ::testing::Values(variants::tripane_missing_png, variants::duopane_missing_png));
