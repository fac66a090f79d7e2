// The real livetint on a machine without a camera.

#include <filesystem>

#include "harness.hpp"

using namespace e2e;

TEST(Livetint, WithoutACameraSaysSoAndEndsWithStatusOne) {
    for (const auto& entry : std::filesystem::directory_iterator("/dev"))
        if (entry.path().filename().string().rfind("video", 0) == 0)
            GTEST_SKIP() << "this machine has a camera: " << entry.path();
    Display display;
    App app(display, LIVETINT, {"--help", "x"});
    EXPECT_EQ(app.wait_exit(30s), 1);
    EXPECT_EQ(app.out(), "camera not found");
    EXPECT_EQ(app.err(), "");
    EXPECT_TRUE(window_gone(display, "video"));
}
