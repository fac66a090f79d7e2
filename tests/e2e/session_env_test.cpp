// stderr holds the programs' own lines only, whatever the desktop's session
// sets: KDE's (whose Qt theme warns of its own), or none of a user's runtime
// folder (sudo with the user's DISPLAY).

#include <string>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

struct Program {
    std::string name;
    std::string exe;
    std::string title;
    std::string key;  // one that ends it
    std::vector<std::string> env;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

const std::vector<Program> programs{
    {"outliner", VARIANT_DIR "/outliner_shapes_png", "Contours", "a", {}},
    {"tripane", VARIANT_DIR "/tripane_stripes_png", "Nama windows3 HSV", "a", {}},
    {"duopane", VARIANT_DIR "/duopane_stripes_png", "Nama windows1", "a", {}},
    {"livetint", LIVETINT, "video", "Escape", {"LD_PRELOAD=" EMULATED_CAMERA, "GST_REGISTRY=" GSTREAMER_REGISTRY}}};

// Starts, shows its window, ends on its key: status 0, nothing said.
void runs_silently(App& app, const Display& display, const Program& p) {
    const std::string window = find_window(display, p.title);
    ASSERT_FALSE(window.empty());
    type_keys(display, window, {p.key});
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_EQ(app.err(), "");
}

}  // namespace

class SessionEnvironment : public ::testing::TestWithParam<Program> {};

// KDE's platform theme (plasma-integration) is loaded for every Qt program
// of a Plasma session.
TEST_P(SessionEnvironment, UnderKdeSaysNothing) {
    const Program& p = GetParam();
    Display display(managed_screen());
    std::vector<std::string> env{"XDG_CURRENT_DESKTOP=KDE", "KDE_FULL_SESSION=true", "XDG_SESSION_DESKTOP=KDE",
                                 "HOME=" + display.runtime_dir()};
    env.insert(env.end(), p.env.begin(), p.env.end());
    App app(display, p.exe, {}, env);
    runs_silently(app, display, p);
}

TEST_P(SessionEnvironment, WithoutARuntimeFolderSaysNothing) {
    const Program& p = GetParam();
    Display display(managed_screen());
    Environment env{{"DISPLAY=" + display.name(), "HOME=" + display.runtime_dir(),
                     "FONTCONFIG_FILE=" + display.runtime_dir() + "/fonts.conf", "PATH=/usr/bin:/bin",
                     "SUDO_USER=nobody"}};
    env.variables.insert(env.variables.end(), p.env.begin(), p.env.end());
    App app(p.exe, env);
    runs_silently(app, display, p);
}

INSTANTIATE_TEST_SUITE_P(Programs, SessionEnvironment, ::testing::ValuesIn(programs),
                         [](const auto& info) { return info.param.name; });
