#pragma once
// A program of the table (programs.hpp) running on a display of its own, its
// windows found: what most real-window tests start from.

#include <string>
#include <thread>
#include <vector>

#include "app.hpp"
#include "display.hpp"
#include "processes.hpp"
#include "programs.hpp"
#include "variant.hpp"
#include "windows.hpp"

namespace e2e {

// `variant` on a display of its own (`screen`), each of its windows looked
// for as long as a loaded machine may take to show it.
struct Running {
    // `env`: more of its environment than its row gives.
    explicit Running(const Variant& variant, Screen screen = {}, const std::vector<std::string>& env = {});

    // Whether every window was found.
    bool found() const;
    // The first window, the one a single-window program has.
    const std::string& window() const { return windows.front(); }
    std::vector<Placement> placements() const;
    // The placements once `done` holds for them, or as they are when it has
    // not within `timeout`.
    template <class Done>
    std::vector<Placement> placed(Done done, Clock::duration timeout = 10s) const {
        const auto deadline = Clock::now() + patient(timeout);
        std::vector<Placement> all = placements();
        while (!done(all) && Clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            all = placements();
        }
        return all;
    }

    const Program& program;
    Display display;
    App app;
    std::vector<std::string> windows;  // in the order of the program's titles
};

}  // namespace e2e
