// Window managers slow to answer or that frame nothing cost the user no
// wait: a key sent as the windows appear ends every program within a second,
// and windows under a manager that frames nothing still stand in rows.

#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

// Each program: the still viewers on the sample picture, livetint on the
// emulated camera through the library's V4L2 backend.
const std::vector<Variant> runs{variants::outliner_shapes_png, variants::tripane_sample_png,
                                variants::duopane_sample_png, livetint_as_built};

struct Case {
    std::string manager;
    Variant variant;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.variant.program << " under " << c.manager; }

}  // namespace

class KeyAtOnce : public ::testing::TestWithParam<Case> {};

TEST_P(KeyAtOnce, EndsTheProgramWithinASecond) {
    const Case& c = GetParam();
    const Program& program = program_of(c.variant);
    Display display(managed_screen(1920, 1080, c.manager));
    App app(display, c.variant.exe, {}, with({program.env}, {v4l2_only}).variables);
    const std::string window = find_window(display, program.titles.back(), 30s);
    ASSERT_FALSE(window.empty());
    const auto sent = Clock::now();
    send_keys(display, window, {program.key});
    const auto status = app.wait_exit(10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    EXPECT_EQ(status, 0);
    EXPECT_LT(took.count(), 1000) << "the key ended the program " << took.count() << " ms after it was sent";
    EXPECT_EQ(app.err(), "");
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const std::string manager : {"standin-hold", "standin-frameless", "standin-recentre"})
        for (const Variant& variant : runs) all.push_back({manager, variant});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Managers, KeyAtOnce, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string manager = info.param.manager;
    manager.replace(manager.find('-'), 1, "_");
    return manager + "_" + info.param.variant.program;
});

// Under a manager that frames nothing, the windows are their own frames;
// one that re-centres a window it resizes does not keep it there.
class Frameless : public ::testing::TestWithParam<std::string> {};

TEST_P(Frameless, WindowsStandInRowsNoneOverAnother) {
    Running run(variants::tripane_sample_png, managed_screen(1920, 1080, GetParam()));
    const Display& display = run.display;
    const std::vector<std::string>& windows = run.windows;
    ASSERT_TRUE(run.found());
    std::vector<cv::Rect> at;
    const auto in_rows = [&] {
        at.clear();
        for (const std::string& w : windows) at.push_back(placement(display, w).client);
        // 640x360 each, all three in the top row from the top-left corner.
        return at.size() == 3 && at[0] == cv::Rect(0, 0, 640, 360) && at[1] == cv::Rect(640, 0, 640, 360) &&
               at[2] == cv::Rect(1280, 0, 640, 360);
    };
    const auto deadline = Clock::now() + patient(20s);
    while (!in_rows() && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(in_rows()) << at[0] << " " << at[1] << " " << at[2];
    EXPECT_TRUE(run.app.running());
    EXPECT_EQ(run.app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Managers, Frameless, ::testing::Values("standin-frameless", "standin-recentre"),
                         [](const auto& info) { return info.param.substr(info.param.find('-') + 1); });
