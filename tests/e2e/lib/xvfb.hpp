#pragma once
// Starting the tests' own Xvfb servers, each on a display number nobody else
// holds.

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// An Xvfb of the tests' own. Each takes a display number nobody else holds,
// by its lock file (/tmp/.XN-lock), as X servers share the numbers: Xvfb
// writes none when it picks the number itself (-displayfd), and two
// processes with network namespaces of their own would then get the same.
struct XServer {
    pid_t pid = -1;
    std::string name;  // ":N"
};
// Starts `Xvfb :N OPTIONS...` on the first number from `first` up free for
// it and waits until it answers a client; throws when none does within 20
// seconds.
XServer start_xvfb(const std::vector<std::string>& options, int first = 1);

}  // namespace e2e
