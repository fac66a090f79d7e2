#pragma once
// The screen of an Xvfb started with -fbdir DIR, read straight from its file
// DIR/Xvfb_screen0 as the server draws, with no request to the server: fast
// enough to see every frame a camera program shows.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "camera_picture.hpp"

namespace camera {

class ScreenFile {
public:
    explicit ScreenFile(const std::string& dir) {
        const std::string file = dir + "/Xvfb_screen0";
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) close(fd);
            throw std::runtime_error("no screen file " + file);
        }
        size_ = static_cast<size_t>(st.st_size);
        base_ = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (base_ == MAP_FAILED) {
            base_ = nullptr;
            throw std::runtime_error("cannot map " + file);
        }
        // An XWD dump: a header of 32-bit fields, a colour map, then the pixels.
        const auto* words = static_cast<const uint32_t*>(base_);
        const bool swap = __builtin_bswap32(words[0]) < words[0];  // the header's own size is small
        const auto field = [&](int i) { return swap ? __builtin_bswap32(words[i]) : words[i]; };
        const uint32_t header = field(0), width = field(4), height = field(5), byte_order = field(7),
                       bits = field(11), stride = field(12), blue_mask = field(16), colours = field(19);
        if (bits != 32 || byte_order != 0 || blue_mask != 0xff) {
            munmap(base_, size_);
            base_ = nullptr;
            throw std::runtime_error("screen is not 32-bit BGRX");
        }
        pixels_ = cv::Mat(static_cast<int>(height), static_cast<int>(width), CV_8UC4,
                          static_cast<uchar*>(base_) + header + 12 * colours, stride);
    }
    ~ScreenFile() {
        if (base_) munmap(base_, size_);
    }
    ScreenFile(const ScreenFile&) = delete;
    ScreenFile& operator=(const ScreenFile&) = delete;

    // The whole screen, blue, green, red, unused: a view that follows the
    // server's drawing.
    const cv::Mat& pixels() const { return pixels_; }

private:
    void* base_ = nullptr;
    size_t size_ = 0;
    cv::Mat pixels_;
};

// The frame number on the screen at one moment (none when no whole frame
// could be read, as while the server draws the next).
struct Sighting {
    int64_t ns;  // CLOCK_MONOTONIC, the emulated camera's clock
    std::optional<uint32_t> frame;
};

// Reads the frame number off `picture` (the part of a ScreenFile's pixels
// where the camera's frame stands) every `every` for `how_long`.
inline std::vector<Sighting> watch(const cv::Mat& picture, std::chrono::duration<double> how_long,
                                   std::chrono::microseconds every = std::chrono::milliseconds(2)) {
    using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
    const auto ns = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    };
    std::vector<Sighting> seen;
    seen.reserve(static_cast<size_t>(how_long / every) + 1);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(how_long);
    for (auto next = Clock::now(); next < end; next += every) {
        std::this_thread::sleep_until(next);
        const int64_t before = ns();
        const auto frame = frame_number(picture);
        seen.push_back({(before + ns()) / 2, frame});
    }
    return seen;
}

}  // namespace camera
