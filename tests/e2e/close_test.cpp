// Closing a window with its title bar's button ends the program as a key
// does: status 0, every window gone, nothing said.

#include <string>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

struct Closing {
    Variant variant;     // reads a fixture picture
    std::string closed;  // the window the user closes
};

void PrintTo(const Closing& c, std::ostream* os) { *os << c.variant.name << " closing \"" << c.closed << "\""; }

}  // namespace

class CloseButton : public ::testing::TestWithParam<Closing> {};

TEST_P(CloseButton, EndsTheProgramWithStatusZeroAndNoWindowLeft) {
    const Closing& c = GetParam();
    const std::vector<std::string>& titles = program_of(c.variant).titles;
    Display display(managed_screen());
    App app(display, c.variant.exe);
    for (const std::string& title : titles) ASSERT_FALSE(find_window(display, title).empty()) << title;
    close_window(display, c.closed);
    EXPECT_EQ(app.wait_exit(10s), 0);
    for (const std::string& title : titles) EXPECT_TRUE(window_gone(display, title)) << title;
    EXPECT_EQ(app.out(), "");
    EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CloseButton,
    ::testing::Values(Closing{variants::outliner_shapes_png, "Contours"},
                      Closing{variants::tripane_stripes_png, "Nama windows1"},
                      Closing{variants::tripane_stripes_png, "Nama windows3 HSV"},
                      // "Nama windows" is also the start of the other title.
                      Closing{variants::duopane_stripes_png, "Nama windows"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });
