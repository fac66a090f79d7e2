// The tests' display servers never meet another X server of the machine,
// not even one whose lock file and socket file are out of sight (a
// container's, sharing this machine's network namespace but not its /tmp):
// such a server shows only as abstract sockets, @/tmp/.X11-unix/XN. Here
// the tests run again, as a child process, in a namespace where every
// display number from 0 up to 255 is held that way, and where the display
// that the tests use as one nobody serves is held too.

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.hpp"

using namespace e2e;

namespace {

// Binds and listens on the abstract socket of display `number`, as an X
// server does; -1 where it is held already.
int hold_display(int number) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // the leading NUL makes it abstract
    const socklen_t length = offsetof(sockaddr_un, sun_path) + 1 + name.size();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A window test on each kind of server the tests start: an Xvfb, mutter's
// XWayland, an Xvfb under weston; and a display that must be serverless.
const char* const tests_to_repeat =
    "Outliner.ShowsOutlinesAtLevel100BeforeTheSliderIsTouched"
    ":Programs/GnomeWithXWayland.*/outliner_key"
    ":Programs/WestonNative.*/outliner_key"
    ":Programs/NoDisplay.*/outliner_serverless";

}  // namespace

TEST(DisplayNumbers, AnotherServersAbstractSocketsTakeNoneFromTheTests) {
    if (!own_abstract_sockets()) GTEST_SKIP() << "no network namespace can be had here";
    TempDir files;
    const std::string log = files.path() + "/log";
    const pid_t child = fork();
    if (child == 0) {
        // The other server's namespace, as the tests meet it: this one's
        // numbers held, then the tests started in it as ctest starts them.
        if (unshare(CLONE_NEWNET) != 0) _exit(125);
        int held = 0;
        for (int number = 0; number < 256; ++number) held += hold_display(number) >= 0;
        held += hold_display(4999) >= 0;
        if (held != 257) _exit(124);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(126);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const std::string filter = std::string("--gtest_filter=") + tests_to_repeat;
        execl("/proc/self/exe", "e2e-test", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the tests ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), 125) << "no network namespace for the other server";
    ASSERT_NE(WEXITSTATUS(status), 124) << "the display numbers were not all free to hold";
    const std::string out = read_file(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 4 tests."), std::string::npos) << out;
}
