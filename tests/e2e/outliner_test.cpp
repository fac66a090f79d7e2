// outliner in a real window: the outlines it draws, the slider, the end, and
// a picture it cannot read.

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

namespace {

// For the tests that start the program through App and so look for its window themselves.
const std::string title = outliner().titles.front();

// The window holds the outlines at `level` over the slider's row.
::testing::AssertionResult shows_outlines(const Display& display, const std::string& window, int level,
                                          Clock::duration timeout = 10s) {
    // The expected picture is made for this one level, so lines left over from another level make
    // the comparison fail.
    return shows(display, window, fixtures::shapes_outlines(level), timeout, slider_row);
}

// One press of an arrow key moves the slider by one level, so the number of presses is the
// distance in levels.
std::vector<std::string> repeat(const std::string& key, int times) {
    return std::vector<std::string>(times, key);
}

// outliner on the shapes picture, its window found.
Running on_shapes() { return Running(variants::outliner_shapes_png); }

}  // namespace

TEST(Outliner, ShowsOutlinesAtLevel100BeforeTheSliderIsTouched) {
    Running run = on_shapes();
    ASSERT_FALSE(run.window().empty());
    EXPECT_TRUE(shows_outlines(run.display, run.window(), 100));
}

TEST(Outliner, EverySliderMoveRedrawsAtTheNewLevelOnly) {
    Running run = on_shapes();
    ASSERT_FALSE(run.window().empty());
    ASSERT_TRUE(shows_outlines(run.display, run.window(), 100));
    // The keys below must reach the slider. Sent to the window itself, a key ends the program, as
    // OutlinerEnds checks.
    focus_slider(run.display, run.window());

    // End and Home jump to the two ends of the slider's range, 255 and 0, which gives the arrow
    // keys a known level to count from.
    send_keys(run.display, run.window(), {"End"});
    EXPECT_TRUE(shows_outlines(run.display, run.window(), 255)) << "level 255";
    send_keys(run.display, run.window(), {"Home"});
    EXPECT_TRUE(shows_outlines(run.display, run.window(), 0)) << "level 0";
    // From everything outlined to three shapes: nothing of level 0 stays.
    send_keys(run.display, run.window(), repeat("Right", 150));
    EXPECT_TRUE(shows_outlines(run.display, run.window(), 150)) << "level 150";
    // 150 - 16 = 134, and one step right makes 135: two neighbouring levels, each compared with
    // its own picture.
    send_keys(run.display, run.window(), repeat("Left", 16));
    EXPECT_TRUE(shows_outlines(run.display, run.window(), 134)) << "level 134";
    send_keys(run.display, run.window(), {"Right"});
    EXPECT_TRUE(shows_outlines(run.display, run.window(), 135)) << "level 135";
    EXPECT_EQ(run.app.err(), "");
}

TEST(Outliner, MemoryDoesNotGrowWhileTheSliderIsDragged) {
    Running run = on_shapes();
    ASSERT_FALSE(run.window().empty());
    ASSERT_TRUE(shows_outlines(run.display, run.window(), 100));
    focus_slider(run.display, run.window());
    // Each Home/End pair is two full redraws: every outline, then none.
    auto drag = [&](int pairs) {
        std::vector<std::string> keys;
        for (int i = 0; i < pairs; ++i) keys.insert(keys.end(), {"Home", "End"});
        send_keys(run.display, run.window(), keys);
        // Once the last move shows, every earlier one has been served.
        send_keys(run.display, run.window(), {"Home"});
        send_keys(run.display, run.window(), repeat("Right", 150));
        ASSERT_TRUE(shows_outlines(run.display, run.window(), 150, 30s));
    };
    // A first round before measuring, so that memory taken once and then kept, such as buffers and
    // caches, is already in `before`.
    drag(100);
    const long before = run.app.rss_kib();
    drag(600);
    const long after = run.app.rss_kib();
    RecordProperty("rss_before_kib", std::to_string(before));
    RecordProperty("rss_after_kib", std::to_string(after));
    // Without a real first reading the difference would say nothing about growth.
    ASSERT_GT(before, 0);
    // The second round makes 1200 moves by Home and End and 151 more to reach level 150. Some 400
    // bytes kept on each of those 1351 moves would come to about 528 KiB, over the limit; the
    // allowance is for the allocator's own small changes.
    EXPECT_LT(after - before, 512) << "RSS went from " << before << " to " << after << " KiB";
}

// Any key ends the program, whatever arguments it was given.
class OutlinerEnds : public ::testing::TestWithParam<std::pair<std::string, std::vector<std::string>>> {};

TEST_P(OutlinerEnds, OnAnyKeyWithStatusZeroAndNothingOnStderr) {
    const auto& [key, args] = GetParam();
    Display display;
    App app(display, variants::outliner_shapes_png.exe, args);
    const std::string window = find_window(display, title);
    ASSERT_FALSE(window.empty());
    // The key is sent only once the picture shows, so it meets a program that has finished
    // starting.
    ASSERT_TRUE(shows_outlines(display, window, 100));
    send_keys(display, window, {key});
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_TRUE(window_gone(display, title));
    EXPECT_EQ(app.out(), "");
    EXPECT_EQ(app.err(), "");
}

// The last case passes arguments as well: the window must still open, and nothing may be printed
// about them.
INSTANTIATE_TEST_SUITE_P(Keys, OutlinerEnds,
                         ::testing::Values(std::pair{std::string("a"), std::vector<std::string>{}},
                                           std::pair{std::string("Escape"), std::vector<std::string>{}},
                                           std::pair{std::string("space"),
                                                     std::vector<std::string>{"--help", "x"}}));

// A picture that cannot be read: one line naming the path, status 1, no window.
class OutlinerUnreadable : public ::testing::TestWithParam<std::pair<Variant, const char*>> {};

TEST_P(OutlinerUnreadable, SaysWhyAndEndsWithStatusOne) {
    const auto& [variant, reason] = GetParam();
    Display display;
    App app(display, variant.exe);
    const auto status = app.wait_exit(20s);
    EXPECT_EQ(status, 1);
    // The whole of stderr is compared, line end included, so a further warning from a library
    // would fail the test too.
    EXPECT_EQ(app.err(), "outliner: cannot read picture \"" + std::string(variant.picture) + "\": " + reason + "\n");
    EXPECT_EQ(app.out(), "");
    EXPECT_TRUE(window_gone(display, title));
}

// Three ways to fail, each with its own reason: no file at that path, a file without a byte in it,
// and one with content that does not decode as a picture.
INSTANTIATE_TEST_SUITE_P(
    Pictures, OutlinerUnreadable,
    ::testing::Values(std::pair{variants::outliner_missing_png, "no such file or directory"},
                      std::pair{variants::outliner_empty_jpg, "the file is empty"},
                      std::pair{variants::outliner_text_jpg, "it is damaged, or not a picture the image library reads"}),
    [](const auto& info) { return std::string(info.param.first.name); });
