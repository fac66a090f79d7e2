// Starts that cannot succeed: no display, or a picture the library refuses
// while reading it. One line naming the program and the cause, status 1, no
// core, nothing else on stderr.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "harness.hpp"
#include "special_files.hpp"

using namespace e2e;

namespace {

// A display name no test's Xvfb takes: they count up from 1.
const std::string serverless = ":4999";

}  // namespace

// The parameter is a program and a display name. The empty name is the case where the expected
// line says that neither variable is set, the other the case where no server answers.
class NoDisplay : public ::testing::TestWithParam<std::tuple<Program, std::string>> {};

TEST_P(NoDisplay, SaysSoInOneLineAndEndsWithStatusOne) {
    const auto& [program, display] = GetParam();
    // Empty is tested first, as substr(1) throws on an empty string. For ":4999" the path is
    // /tmp/.X11-unix/X4999, and where that exists the expected message would not hold.
    if (!display.empty() && std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1)))
        GTEST_SKIP() << "a server runs at " << display;
    App app(program.built, display);
    EXPECT_EQ(app.wait_exit(20s), 1) << "not a crash";
    const std::string cause = display.empty() ? "neither WAYLAND_DISPLAY nor DISPLAY is set"
                                              : "no display server at \"" + display + "\"";
    // The whole of stderr is compared, so one extra warning from a library fails the test just as
    // a wrong cause does.
    EXPECT_EQ(app.err(), program.name + ": cannot open a window: " + cause + "\n");
    EXPECT_EQ(app.out(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDisplay,
                         ::testing::Combine(::testing::ValuesIn(all_programs()), ::testing::Values("", serverless)),
                         [](const auto& info) {
                             // gtest takes only letters, digits and underscores in a test's name,
                             // so the display name ":4999" cannot be used as it is.
                             return std::get<0>(info.param).name + (std::get<1>(info.param).empty() ? "_unset" : "_serverless");
                         });

// Refused from its header, with one line that says why.
class HugePicture : public ::testing::TestWithParam<std::pair<Variant, const char*>> {};

TEST_P(HugePicture, IsACannotReadPictureWithItsReasonAndStatusOne) {
    const auto& [variant, reason] = GetParam();
    // This case has a display of its own, so that the picture alone is left as the cause of the
    // failure.
    Display display;
    App app(display, variant.exe);
    EXPECT_EQ(app.wait_exit(20s), 1) << "not a crash";
    EXPECT_EQ(app.err(), std::string(variant.program) + ": cannot read picture \"" + variant.picture + "\": " + reason + "\n");
    EXPECT_EQ(app.out(), "");
}

namespace {
// These texts are compared byte for byte with stderr, including the "×", which is more than one
// byte in UTF-8: this source and the programs must spell and encode it alike.
const char* const sixty_thousand = "it is 60000×60000 pixels, too large to show here";
const char* const thirty_thousand = "it is 30000×30000 pixels, too large to show here";
const char* const scans = "it is a progressive JPEG of more than 100 scans, too many to decode in reasonable time";
}  // namespace

// Every program gets the same four pictures and must give the same reason for each, so a reworded
// reason has to change in all three programs together.
INSTANTIATE_TEST_SUITE_P(
    Programs, HugePicture,
    ::testing::Values(std::pair{variants::outliner_huge_jpg, sixty_thousand},
                      std::pair{variants::outliner_huge_png, sixty_thousand},
                      std::pair{variants::outliner_bomb_jpg, thirty_thousand},
                      std::pair{variants::outliner_scans_jpg, scans},
                      std::pair{variants::tripane_huge_jpg, sixty_thousand},
                      std::pair{variants::tripane_huge_png, sixty_thousand},
                      std::pair{variants::tripane_bomb_jpg, thirty_thousand},
                      std::pair{variants::tripane_scans_jpg, scans},
                      std::pair{variants::duopane_huge_jpg, sixty_thousand},
                      std::pair{variants::duopane_huge_png, sixty_thousand},
                      std::pair{variants::duopane_bomb_jpg, thirty_thousand},
                      std::pair{variants::duopane_scans_jpg, scans}),
    [](const auto& info) { return std::string(info.param.first.name); });

// ---- the display check, on X and on Wayland ----------------------------------

namespace {

// An X server that lets in only those who hold its cookie, which nobody
// does: what sudo and su meet on a desktop whose Xauthority they lack.
class RefusingServer {
public:
    RefusingServer() {
        // One MIT-MAGIC-COOKIE-1 entry for any display (family FamilyWild).
        std::ofstream auth(files_.path() + "/cookie", std::ios::binary);
        // Writes one counted field: its length in two bytes, high byte first, then the data. The
        // 18 characters of "MIT-MAGIC-COOKIE-1" are preceded by 0x00 0x12, an empty field is just
        // 0x00 0x00.
        const auto field = [&](const std::string& data) {
            auth.put(static_cast<char>(data.size() >> 8)).put(static_cast<char>(data.size() & 0xff)) << data;
        };
        // The family is a bare two-byte number with no length before it, so it does not go through
        // field(). The two empty fields after it are the address and the display number.
        auth.put('\xff').put('\xff');
        field("");
        field("");
        field("MIT-MAGIC-COOKIE-1");
        field("0123456789abcdef");
        // Closed before the server starts: until then the entry may still be in the stream's
        // buffer, and the server would find an incomplete file.
        auth.close();
        const XServer server = start_xvfb({"-auth", files_.path() + "/cookie", "-nolisten", "tcp"});
        pid_ = server.pid;
        name_ = server.name;
    }
    // Waiting after the signal reaps the child and makes sure the server has ended before files_,
    // destroyed after this body, goes.
    ~RefusingServer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& name() const { return name_; }

private:
    TempDir files_;
    pid_t pid_ = -1;
    std::string name_;
};

// A socket whose compositor has gone: the file is there, nobody answers.
std::string left_behind_socket(const std::string& folder) {
    const std::string path = folder + "/wayland-gone";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds. The address was zeroed above, so the path
    // stays terminated even when it is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the socket's file, and close() does not remove it. As listen() is never
    // called and the descriptor is closed, a later connect to the path is refused.
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return path;
}

// One environment and the reason expected for it. Both are functions because the runtime folder
// and the server's display are known only once the test runs, long after the parameters are made.
struct Check {
    std::string name;
    // The environment, given the runtime folder and a refusing server's
    // display, and the reason the line gives.
    std::function<std::vector<std::string>(const std::string& runtime, const std::string& refusing)> env;
    std::function<std::string(const std::string& runtime, const std::string& refusing)> cause;
    // Left out of an entry, it stays false, and both functions then get an empty string as
    // `refusing`.
    bool refusing_server = false;  // whether the case needs one
};

// Names the case in gtest's output, which has no readable form of its own for the functions in a
// Check.
void PrintTo(const Check& c, std::ostream* os) { *os << c.name; }

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. The lambdas capture nothing: all that varies comes in as arguments.
const std::vector<Check>& checks() {
    using S = const std::string&;
    static const std::vector<Check> all{
        {"neither_set", [](S, S) { return std::vector<std::string>{}; },
         [](S, S) { return "neither WAYLAND_DISPLAY nor DISPLAY is set"; }},
        {"wayland_name_without_compositor",
         [](S run, S) { return std::vector<std::string>{"XDG_RUNTIME_DIR=" + run, "WAYLAND_DISPLAY=wayland-none"}; },
         [](S run, S) { return "no Wayland compositor at \"" + run + "/wayland-none\""; }},
        {"wayland_path_without_compositor",
         [](S run, S) { return std::vector<std::string>{"WAYLAND_DISPLAY=" + run + "/none"}; },
         [](S run, S) { return "no Wayland compositor at \"" + run + "/none\""; }},
        {"wayland_socket_left_behind",
         [](S run, S) {
             // Calling env makes the socket's file, so it must be called before the program
             // starts. The name is given as an absolute path, while cause only spells that path
             // again.
             return std::vector<std::string>{"XDG_RUNTIME_DIR=" + run, "WAYLAND_DISPLAY=" + left_behind_socket(run)};
         },
         [](S run, S) { return "no Wayland compositor at \"" + run + "/wayland-gone\""; }},
        {"wayland_name_without_runtime_dir", [](S, S) { return std::vector<std::string>{"WAYLAND_DISPLAY=wayland-0"}; },
         [](S, S) { return "no Wayland compositor at \"wayland-0\": XDG_RUNTIME_DIR is not set"; }},
        {"display_without_server", [](S, S) { return std::vector<std::string>{"DISPLAY=" + serverless}; },
         [](S, S) { return "no display server at \"" + serverless + "\""; }},
        {"display_refuses_us", [](S, S refusing) { return std::vector<std::string>{"DISPLAY=" + refusing}; },
         [](S, S refusing) { return "cannot connect to display \"" + refusing + "\""; }, true},
        {"neither_answers",
         [](S run, S) {
             // Both are set and both fail: the line must give both reasons, Wayland's first,
             // joined by "; ".
             return std::vector<std::string>{"XDG_RUNTIME_DIR=" + run, "WAYLAND_DISPLAY=wayland-none",
                                             "DISPLAY=" + serverless};
         },
         [](S run, S) { return "no Wayland compositor at \"" + run + "/wayland-none\"; no display server at \"" +
                               serverless + "\""; }},
        {"xcb_chosen_without_display",
         [](S run, S) {
             // With xcb chosen, WAYLAND_DISPLAY must count for nothing: the line names only the
             // missing DISPLAY, not the absent compositor "w".
             return std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + run, "WAYLAND_DISPLAY=w"};
         },
         [](S, S) { return "DISPLAY is not set"; }},
        {"wayland_chosen_without_compositor",
         [](S run, S refusing) {
             // The opposite choice: DISPLAY names a server that is running, yet the line must not
             // mention it. WAYLAND_DISPLAY is unset, so the name expected is the default,
             // wayland-0.
             return std::vector<std::string>{"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=" + run, "DISPLAY=" + refusing};
         },
         [](S run, S) { return "no Wayland compositor at \"" + run + "/wayland-0\""; }, true},
    };
    return all;
}

}  // namespace

class DisplayCheck : public ::testing::TestWithParam<std::tuple<Program, Check>> {};

TEST_P(DisplayCheck, SaysWhyInOneLineAndEndsWithStatusOne) {
    const auto& [program, check] = GetParam();
    // Checked for every case, also those that do not use this display, so a server there skips the
    // whole suite.
    if (std::filesystem::exists("/tmp/.X11-unix/X" + serverless.substr(1)))
        GTEST_SKIP() << "a server runs at " << serverless;
    // Started only for the cases that ask for it. Declared before the App, it is destroyed after
    // it, so the server outlasts the program under test.
    std::optional<RefusingServer> server;
    if (check.refusing_server) server.emplace();
    const std::string refusing = server ? server->name() : "";
    TempDir runtime;
    App app(program.built, Environment{check.env(runtime.path(), refusing)});
    EXPECT_EQ(app.wait_exit(20s), 1) << "not a crash";
    // cause gets the same folder and display as env did, so the paths in the expected line are
    // those the program was given.
    EXPECT_EQ(app.err(), program.name + ": cannot open a window: " + check.cause(runtime.path(), refusing) + "\n");
    EXPECT_EQ(app.out(), "");
}

// Each check's name becomes part of a test's name: a new one must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, DisplayCheck,
                         ::testing::Combine(::testing::ValuesIn(all_programs()), ::testing::ValuesIn(checks())),
                         [](const auto& info) { return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name; });

// ---- a picture path that names no regular file ----------------------------------

class NotARegularFile : public ::testing::TestWithParam<Variant> {};

// Each still viewer reads its own path (PROGRAM/picture.jpg in the build's
// tests/not-regular), which this test makes each of these in turn.
TEST_P(NotARegularFile, IsRefusedInOneLineAtOnce) {
    const Variant& variant = GetParam();
    const Program& program = program_of(variant);
    // The path is fixed for each program, not made fresh for each run. Different programs have
    // different folders, but two runs of the same program's test at once would remove each other's
    // files.
    const std::string path = variant.picture, folder = std::filesystem::path(path).parent_path();
    // Each entry makes one kind of file at the path. The makers return void, as gtest's ASSERT
    // macros require. The link leads to /dev/zero, which never ends, so a program reading it to
    // its end would not finish.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        // No writer: a program that opened it to read would wait for one.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(path); }},
        {"a socket", [&] { ASSERT_TRUE(fixtures::make_socket(path)) << path; }},
        {"a device, behind a symbolic link", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before, or a run broken off, left there: mkfifo and the symbolic
        // link both fail where the path already exists.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make();
        Display display;
        App app(display, variant.exe);
        EXPECT_EQ(app.wait_exit(20s), 1) << "not waiting for anything";
        // All four kinds give the same reason, and the link is reported by its own path, not by
        // that of the device behind it.
        EXPECT_EQ(app.err(), program.name + ": cannot read picture \"" + path + "\": not a regular file\n");
        EXPECT_EQ(app.out(), "");
        // No window may be left under any of the program's titles, not just its main one.
        for (const std::string& title : program.titles) EXPECT_TRUE(window_gone(display, title)) << title;
    }
    // The last case's link would otherwise stay in the build's folder.
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Programs, NotARegularFile,
                         ::testing::Values(variants::outliner_not_regular, variants::tripane_not_regular,
                                           variants::duopane_not_regular),
                         [](const auto& info) { return std::string(info.param.program); });
