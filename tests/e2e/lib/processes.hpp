#pragma once
// The tests' processes: waits that grow with TEST_PATIENCE, temporary
// folders, helper commands and what a forked child does before it execs;
// and the network namespace every test process lives in.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether this test process has a network namespace, and so abstract
// sockets, of its own: no X server elsewhere on the machine can then take
// the display numbers its servers get.
bool own_abstract_sockets();

// A wait's bound, times TEST_PATIENCE where it is set: under an emulator such
// as qemu-user (scripts/test.sh with EMULATED=1) the programs are many times
// slower, so a window takes longer to show what it should. Every wait of the
// tests is bounded this way; each ends as soon as what it waits for holds.
Clock::duration patient(Clock::duration timeout);

// The whole content of a file ("" where it cannot be read).
std::string read_file(const std::string& path);

// A temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Output and status of a short helper command.
struct Result {
    int status = -1;
    std::string out;
};

// The whole environment of a program, as NAME=VALUE: nothing else is passed on.
struct Environment {
    std::vector<std::string> variables;
};

// `env` with `more` after it.
Environment with(Environment env, const std::vector<std::string>& more);

// In a forked child, before it execs.
namespace child {

// `argv` as execv takes it; it lives as long as `argv`.
std::vector<char*> c_argv(const std::vector<std::string>& argv);
// Opens `path` with `flags` as the descriptor `fd`; ends the child (126)
// where it cannot.
void redirect(const std::string& path, int fd, int flags);

}  // namespace child

// Whether our child `pid` has ended (it is not reaped here).
bool ended(pid_t pid);

}  // namespace e2e
