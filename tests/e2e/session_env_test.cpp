// stderr holds the programs' own lines only, whatever the desktop's session
// sets: KDE's (whose Qt theme warns of its own), or none of a user's runtime
// folder (sudo with the user's DISPLAY).

#include <string>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

// Each program, a still viewer on a fixture picture.
const std::vector<Variant> runs{variants::outliner_shapes_png, variants::tripane_stripes_png,
                                variants::duopane_stripes_png, livetint_as_built};

// Starts, shows its window, ends on its key: status 0, nothing said.
void runs_silently(App& app, const Display& display, const Program& p) {
    const std::string window = find_window(display, p.titles.back());
    ASSERT_FALSE(window.empty());
    type_keys(display, window, {p.key});
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_EQ(app.err(), "");
}

}  // namespace

class SessionEnvironment : public ::testing::TestWithParam<Variant> {};

// KDE's platform theme (plasma-integration) is loaded for every Qt program
// of a Plasma session.
TEST_P(SessionEnvironment, UnderKdeSaysNothing) {
    const Program& p = program_of(GetParam());
    Display display(managed_screen());
    std::vector<std::string> env{"XDG_CURRENT_DESKTOP=KDE", "KDE_FULL_SESSION=true", "XDG_SESSION_DESKTOP=KDE",
                                 "HOME=" + display.runtime_dir()};
    env.insert(env.end(), p.env.begin(), p.env.end());
    App app(display, GetParam().exe, {}, env);
    runs_silently(app, display, p);
}

TEST_P(SessionEnvironment, WithoutARuntimeFolderSaysNothing) {
    const Program& p = program_of(GetParam());
    Display display(managed_screen());
    Environment env{{"DISPLAY=" + display.name(), "HOME=" + display.runtime_dir(),
                     "FONTCONFIG_FILE=" + display.runtime_dir() + "/fonts.conf", "PATH=/usr/bin:/bin",
                     "SUDO_USER=nobody"}};
    env.variables.insert(env.variables.end(), p.env.begin(), p.env.end());
    App app(GetParam().exe, env);
    runs_silently(app, display, p);
}

INSTANTIATE_TEST_SUITE_P(Programs, SessionEnvironment, ::testing::ValuesIn(runs),
                         [](const auto& info) { return std::string(info.param.program); });
