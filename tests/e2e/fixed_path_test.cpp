// The programs as built, reading the picture path fixed at configure time
// (by default /home/ulbrek/Pictures/sample.jpg). Tests never create it, so
// these run only where it is absent.

#include <filesystem>
#include <string>

#include "harness.hpp"

using namespace e2e;

class FixedPath : public ::testing::TestWithParam<Program> {};

TEST_P(FixedPath, ProgramsNameTheMissingPictureAndEndWithStatusOne) {
    if (std::filesystem::exists(PICTURE_PATH)) GTEST_SKIP() << PICTURE_PATH " exists here";
    const Program& program = GetParam();
    Display display;
    App app(display, program.built);
    EXPECT_EQ(app.wait_exit(20s), 1);
    EXPECT_EQ(app.err(), program.name + ": cannot read picture \"" PICTURE_PATH "\": no such file or directory\n");
    EXPECT_EQ(app.out(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, FixedPath, ::testing::ValuesIn(still_viewers()));
