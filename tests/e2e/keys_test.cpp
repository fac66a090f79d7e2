// Modifier keys pressed and released alone are not "a key": they end
// nothing, the next real key does; Alt+drag moves a window.

#include <cctype>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fixtures.hpp"
#include "harness.hpp"

using namespace e2e;

class ModifierAlone : public ::testing::TestWithParam<std::string> {};

TEST_P(ModifierAlone, EndsNothingAndTheNextKeyEndsTheProgram) {
    const std::string modifier = GetParam();
    Display display(managed_screen());
    App app(display, variants::outliner_shapes_png.exe);
    const std::string window = find_window(display, "Contours");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(shows(display, window, fixtures::shapes_outlines(100), 10s, slider_row));
    focus_slider(display, window);
    type_keys(display, window, {modifier});
    // A slider move after it is served only once the modifier has been: the
    // program is still there to redraw.
    send_keys(display, window, {"End"});
    EXPECT_TRUE(shows(display, window, fixtures::shapes_outlines(255), 10s, slider_row)) << "still running";
    EXPECT_TRUE(app.running());
    type_keys(display, window, {"a"});
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, ModifierAlone,
                         ::testing::Values("Shift_L", "Shift_R", "Control_L", "Alt_L", "ISO_Level3_Shift", "Super_L",
                                           "Caps_Lock", "Num_Lock"));

TEST(AltDrag, MovesTheWindowAndEndsNothing) {
    Display display(managed_screen());
    App app(display, variants::tripane_stripes_png.exe);
    const std::string window = find_window(display, "Nama windows3 HSV");
    ASSERT_FALSE(window.empty());
    // Placed, right of the other two on the top row, and left there: the
    // program has done placing it.
    const auto deadline = Clock::now() + patient(20s);
    Placement before = placement(display, window);
    for (auto since = Clock::now(); Clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        const Placement now = placement(display, window);
        if (now.frame != before.frame || now.frame.x == 0) since = Clock::now();
        before = now;
        if (Clock::now() - since > 1s) break;
    }
    ASSERT_GT(before.frame.x, 0);
    const cv::Point grab = before.client.tl() + cv::Point(40, 40);
    display.run({"xdotool", "mousemove", std::to_string(grab.x), std::to_string(grab.y)});
    display.run({"xdotool", "keydown", "Alt_L", "mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        display.run({"xdotool", "mousemove", std::to_string(grab.x + 40 * step), std::to_string(grab.y + 30 * step)});
    display.run({"xdotool", "mouseup", "1", "keyup", "Alt_L"});
    Placement after = placement(display, window);
    const auto moved_by = [&] { return after.frame.tl() - before.frame.tl(); };
    while (moved_by() != cv::Point(200, 150) && Clock::now() < deadline + 10s) after = placement(display, window);
    EXPECT_EQ(moved_by(), cv::Point(200, 150));
    EXPECT_TRUE(app.running());
    type_keys(display, window, {"a"});
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_EQ(app.err(), "");
}

// Every key a user presses ends a still viewer, the combinations desktop
// users close windows with included: the library keeps those held with Ctrl
// for shortcuts of its own and never passes them on.
namespace {

struct Viewer {
    Variant variant;    // reads a fixture picture
    std::string title;  // the window the keys go to
    cv::Mat shown;      // what it shows once it waits for a key
};

const std::vector<Viewer>& viewers() {
    static const std::vector<Viewer> all{
        {variants::outliner_shapes_png, "Contours", fixtures::shapes_outlines(100)},
        {variants::tripane_stripes_png, "Nama windows3 HSV", fixtures::swapped_gray(fixtures::stripes_picture())},
        {variants::duopane_stripes_png, "Nama windows", fixtures::stripes_picture()}};
    return all;
}

}  // namespace

class AnyKey : public ::testing::TestWithParam<std::tuple<int, std::string>> {};

TEST_P(AnyKey, EndsTheStillViewerWithStatusZero) {
    const Viewer& viewer = viewers()[std::get<0>(GetParam())];
    const std::string& key = std::get<1>(GetParam());
    Display display(managed_screen());
    App app(display, viewer.variant.exe);
    const std::string window = find_window(display, viewer.title);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(shows(display, window, viewer.shown, 10s, program_of(viewer.variant).below()));
    type_keys(display, window, {key});
    EXPECT_EQ(app.wait_exit(10s), 0) << key;
    EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, AnyKey,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values("ctrl+q", "ctrl+w", "ctrl+c", "ctrl+s", "ctrl+shift+z",
                                                              "alt+q", "super+q", "F1", "a", "Escape", "space")),
                         [](const auto& info) {
                             std::string name = viewers()[std::get<0>(info.param)].variant.name + ("_" + std::get<1>(info.param));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
