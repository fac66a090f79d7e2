#pragma once
// The program under test, run as a child of the test: on a Display, where no
// display can be had, or in an environment given whole; its output kept in
// files of its own.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display.hpp"
#include "processes.hpp"

namespace e2e {

class App {
public:
    // `env`: more of the program's environment, as NAME=VALUE.
    App(const Display& display, const std::string& exe, const std::vector<std::string>& args = {},
        const std::vector<std::string>& env = {});
    // The program where no display can be had: DISPLAY names `display_name`,
    // or is unset when that is empty.
    App(const std::string& exe, const std::string& display_name);
    App(const std::string& exe, const Environment& environment);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once the program ends within the timeout.
    std::optional<int> wait_exit(Clock::duration timeout);
    bool running();
    std::string out() const;
    std::string err() const;
    long rss_kib() const;

private:
    void start(const std::string& exe, const std::vector<std::string>& args,
               const std::function<void()>& environment);

    TempDir files_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace e2e
