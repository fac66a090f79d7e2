// The X server going away under a program, as it starts or later on: the
// program ends with status 1 and one line naming it, never by a signal.

#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

// Each program, a still viewer on a fixture picture.
const std::vector<Variant> runs{variants::outliner_shapes_png, variants::tripane_stripes_png,
                                variants::duopane_stripes_png, livetint_as_built};

// How long after its start the server goes: the display check, Qt's
// connection, the first windows being made.
const std::vector<int> early_ms{0, 100, 150, 200, 250, 300, 350};

Screen far(Screen screen = {}) {
    screen.far_number = true;  // killed, its number is taken by no other test's server
    return screen;
}

}  // namespace

class DisplayClosed : public ::testing::TestWithParam<Variant> {};

TEST_P(DisplayClosed, AsTheProgramStartsEndsItInOneLineWithStatusOne) {
    const Program& p = program_of(GetParam());
    for (const int ms : early_ms) {
        Display display(far());
        App app(display, GetParam().exe, {}, p.env);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        display.kill_server();
        EXPECT_EQ(app.wait_exit(20s), 1) << ms << " ms";
        const std::string err = app.err();
        // Early enough, the display check finds no server; later, Qt's
        // connection breaks.
        const bool said_so = err == p.name + ": the display closed\n" ||
                             (err.rfind(p.name + ": cannot open a window: ", 0) == 0 &&
                              err.find('\n') == err.size() - 1);
        EXPECT_TRUE(said_so) << ms << " ms: " << err;
    }
}

TEST_P(DisplayClosed, OnceTheWindowsShowEndsItInOneLineWithStatusOne) {
    const Program& p = program_of(GetParam());
    Display display(far(managed_screen()));
    App app(display, GetParam().exe, {}, p.env);
    ASSERT_FALSE(find_window(display, p.titles.back()).empty());
    std::this_thread::sleep_for(300ms);  // serving its windows, or waiting for a key
    display.kill_server();
    EXPECT_EQ(app.wait_exit(10s), 1);
    EXPECT_EQ(app.err(), p.name + ": the display closed\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayClosed, ::testing::ValuesIn(runs),
                         [](const auto& info) { return std::string(info.param.program); });
