// Waits, temporary folders, children before exec, the network namespace.

#include "processes.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

Clock::duration patient(Clock::duration timeout) {
    const char* factor = std::getenv("TEST_PATIENCE");
    const int n = factor ? std::atoi(factor) : 1;
    return n > 1 ? timeout * n : timeout;
}

namespace {

bool write_proc(const std::string& path, const std::string& text) {
    std::ofstream file(path);
    return static_cast<bool>(file << text << std::flush);
}

// X servers listen on abstract sockets (@/tmp/.X11-unix/XN) as well as in
// /tmp, and abstract sockets belong to a network namespace, not to the file
// system: an X server in a container that shares this machine's namespace
// but not its /tmp holds display N without a lock file here to say so, and
// a server started here for N fails (mutter's XWayland ends), or a client of
// ours reaches that other server. So each test process, its servers and its
// clients live in a network namespace of their own, made before any thread
// is: as root directly, otherwise inside a user namespace of its own where
// the system allows one (the same user and group mapped through). Where
// neither can be had, the tests share the machine's namespace. Every
// server listens on Unix sockets; the far display's proxy (x_proxy.hpp)
// on the namespace's own loopback, which starts down and is brought up.
void loopback_up() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) == 0 && !(request.ifr_flags & IFF_UP)) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ioctl(fd, SIOCSIFFLAGS, &request);
    }
    close(fd);
}

bool own_network_namespace() {
    bool own = unshare(CLONE_NEWNET) == 0;
    if (!own) {
        const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        write_proc("/proc/self/setgroups", "deny");
        own = write_proc("/proc/self/uid_map", uid + " " + uid + " 1") &&
              write_proc("/proc/self/gid_map", gid + " " + gid + " 1");
    }
    loopback_up();
    return own;
}

const bool isolated = own_network_namespace();

}  // namespace

bool own_abstract_sockets() { return isolated; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/e2e-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;  // mkdtemp makes it 0700, as XDG_RUNTIME_DIR must be
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Environment with(Environment env, const std::vector<std::string>& more) {
    env.variables.insert(env.variables.end(), more.begin(), more.end());
    return env;
}

namespace child {

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

void redirect(const std::string& path, int fd, int flags) {
    const int file = open(path.c_str(), flags, 0600);
    if (file < 0) _exit(126);
    dup2(file, fd);
    close(file);
}

}  // namespace child

bool ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

}  // namespace e2e
