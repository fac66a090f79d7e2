// Starts that cannot succeed: no display, or a picture the library refuses
// while reading it. One line naming the program and the cause, status 1, no
// core, nothing else on stderr.

#include <filesystem>
#include <string>
#include <tuple>

#include "harness.hpp"

using namespace e2e;

namespace {

// A display name no test's Xvfb takes: they count up from 0.
const std::string serverless = ":4999";

}  // namespace

class NoDisplay : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(NoDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
    const auto& [program, display] = GetParam();
    if (!display.empty() && std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1)))
        GTEST_SKIP() << "a server runs at " << display;
    App app(BIN_DIR "/" + program, display);
    EXPECT_EQ(app.wait_exit(20s), 1) << "not a crash";
    const std::string cause = display.empty() ? "DISPLAY is not set" : "no display server at \"" + display + "\"";
    EXPECT_EQ(app.err(), program + ": cannot open a window: " + cause + "\n");
    EXPECT_EQ(app.out(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDisplay,
                         ::testing::Combine(::testing::Values("outliner", "tripane", "duopane", "livetint"),
                                            ::testing::Values("", serverless)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param).empty() ? "_unset" : "_serverless");
                         });

class HugePicture : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(HugePicture, IsACannotReadPictureAndStatusOne) {
    const auto& [program, fixture] = GetParam();
    Display display;
    std::string variant = program + "_" + fixture;
    variant[variant.rfind('.')] = '_';
    App app(display, VARIANT_DIR "/" + variant);
    EXPECT_EQ(app.wait_exit(20s), 1) << "not a crash";
    const std::string err = app.err();
    const std::string line = program + ": cannot read picture \"" FIXTURE_DIR "/" + fixture + "\"";
    EXPECT_EQ(err.substr(0, line.size()), line) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(app.out(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, HugePicture,
                         ::testing::Combine(::testing::Values("outliner", "tripane", "duopane"),
                                            ::testing::Values("huge.jpg", "huge.png")),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param);
                             name[name.rfind('.')] = '_';
                             return name;
                         });
