// A program running on a display of its own, its windows found.

#include "running.hpp"

#include <algorithm>
#include <utility>

namespace e2e {

Running::Running(const Variant& variant, Screen screen, const std::vector<std::string>& env)
    : program(program_of(variant)), display(std::move(screen)), app(display, variant.exe, {}, [&] {
          std::vector<std::string> all = program.env;  // `program` is made first
          all.insert(all.end(), env.begin(), env.end());
          return all;
      }()) {
    for (const std::string& title : program.titles) windows.push_back(find_window(display, title, 30s));
}

bool Running::found() const {
    return !windows.empty() && std::none_of(windows.begin(), windows.end(), [](const auto& w) { return w.empty(); });
}

std::vector<Placement> Running::placements() const {
    std::vector<Placement> all;
    for (const std::string& w : windows) all.push_back(placement(display, w));
    return all;
}

}  // namespace e2e
