// Closing a window with its title bar's button ends the program as a key
// does: status 0, every window gone, nothing said.

#include <string>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

struct Closing {
    std::string program;              // variant reading the fixture picture
    std::vector<std::string> titles;  // every window it opens
    std::string closed;               // the one the user closes
};

void PrintTo(const Closing& c, std::ostream* os) { *os << c.program << " closing \"" << c.closed << "\""; }

const std::vector<std::string> tripane_titles{"Nama windows1", "Nama windows2 YCRCB", "Nama windows3 HSV"};
const std::vector<std::string> duopane_titles{"Nama windows", "Nama windows1"};

}  // namespace

class CloseButton : public ::testing::TestWithParam<Closing> {};

TEST_P(CloseButton, EndsTheProgramWithStatusZeroAndNoWindowLeft) {
    const Closing& c = GetParam();
    Display display(managed_screen());
    App app(display, VARIANT_DIR "/" + c.program);
    for (const std::string& title : c.titles) ASSERT_FALSE(find_window(display, title).empty()) << title;
    close_window(display, c.closed);
    EXPECT_EQ(app.wait_exit(10s), 0);
    for (const std::string& title : c.titles) EXPECT_TRUE(window_gone(display, title)) << title;
    EXPECT_EQ(app.out(), "");
    EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CloseButton,
    ::testing::Values(Closing{"outliner_shapes_png", {"Contours"}, "Contours"},
                      Closing{"tripane_stripes_png", tripane_titles, "Nama windows1"},
                      Closing{"tripane_stripes_png", tripane_titles, "Nama windows3 HSV"},
                      // "Nama windows" is also the start of the other title.
                      Closing{"duopane_stripes_png", duopane_titles, "Nama windows"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });
