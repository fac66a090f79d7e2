#pragma once
// The emulated camera's report (emulated_camera.c says what it holds), as
// the tests and the lag measurement read it.

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace camera {

struct Report {
    std::map<std::string, long long> facts;  // fps, buffers, produced, dropped, streamoff, mapped, closed, ...
    std::map<std::string, long> ioctls;      // calls of each request
    std::vector<int64_t> ready;              // when frame n was made, at [n - 1]
    std::vector<std::pair<uint32_t, int64_t>> dequeues;  // frame, when

    long long operator[](const std::string& fact) const {
        const auto f = facts.find(fact);
        return f == facts.end() ? -1 : f->second;
    }
    // Stream off, every buffer unmapped, the device closed.
    bool released() const { return (*this)["streamoff"] >= 1 && (*this)["mapped"] == 0 && (*this)["closed"] == 1; }
};

inline std::optional<Report> read_report(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Report r;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string what;
        fields >> what;
        if (what == "ioctl") {
            std::string name;
            long count = 0;
            fields >> name >> count;
            r.ioctls[name] = count;
        } else if (what == "frame") {
            uint32_t n = 0;
            int64_t ns = 0;
            fields >> n >> ns;
            r.ready.push_back(ns);
        } else if (what == "dequeue") {
            uint32_t n = 0;
            int64_t ns = 0;
            fields >> n >> ns;
            r.dequeues.emplace_back(n, ns);
        } else if (what != "requeue") {
            fields >> r.facts[what];
        }
    }
    return r;
}

}  // namespace camera
