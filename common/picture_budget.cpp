// The picture's budget: what the machine's memory, an address-space limit
// and the limit on processes leave for decoding it and the programs' copies,
// judged from what its header declares.

#include "picture_budget.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

using picture_header::Declared;
using picture_header::Format;

namespace {

// The programs hold the picture and up to two converted copies of it (tripane:
// 7 bytes a pixel of an 8-bit picture's 3), and the windows theirs: three
// times the picture, or what the decoder takes beside it, whichever is more.
constexpr int64_t copies = 3;

// However much memory there is, no picture of more than 2^28 pixels
// (16384×16384): decoding it would take seconds, converting and showing it
// more. Below the library's own bound of 2^30, and its sides' of 2^20.
constexpr int64_t max_pixels = int64_t(1) << 28;
constexpr int64_t max_side = int64_t(1) << 20;

// Address space a thread of the library's takes: its stack and the heap
// that the C library gives every thread that allocates.
constexpr int64_t thread_space = int64_t(72) << 20;
// Address space kept for everything but the picture: Qt, its threads, the
// windows.
constexpr int64_t reserve_space = int64_t(256) << 20;

int64_t meminfo(const char* key) {
    std::ifstream in("/proc/meminfo");
    std::string name;
    int64_t kib = -1;
    while (in >> name >> kib) {
        if (name == key) return kib * 1024;
        in.ignore(1 << 10, '\n');
    }
    return -1;
}

// Address space this process takes now, or 0 where /proc does not say.
int64_t address_space_used() {
    int64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * int64_t(sysconf(_SC_PAGESIZE));
}

// What is left below an address-space limit (ulimit -v) for the picture,
// or nothing where there is no limit.
std::optional<int64_t> address_space_left() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return int64_t(limit.rlim_cur) - address_space_used() - reserve_space;
}

// What a picture may take here: a quarter of the machine's memory and half
// of what is available now, and what an address-space limit leaves.
int64_t memory_for_picture() {
    int64_t total = meminfo("MemTotal:");
    if (total < 0) total = int64_t(sysconf(_SC_PHYS_PAGES)) * int64_t(sysconf(_SC_PAGESIZE));
    int64_t budget = total / 4;
    const int64_t available = meminfo("MemAvailable:");
    if (available >= 0) budget = std::min(budget, available / 2);
    if (const auto left = address_space_left()) budget = std::min(budget, *left);
    return budget;
}

// Bytes a pixel of the picture as decoded with `flags`: three channels (four
// for a PAM with alpha, read whole), 8 bits unless IMREAD_ANYDEPTH keeps more.
int64_t decoded_bytes(const Declared& d, int flags) {
    const int channels = !(flags & cv::IMREAD_COLOR) ? std::max(d.channels, 1) : std::max(d.channels, 3);
    const int sample = (flags & cv::IMREAD_ANYDEPTH) || d.format == Format::pam ? d.bytes_per_sample : 1;
    return int64_t(channels) * sample;
}

}  // namespace

std::string too_large(int64_t width, int64_t height) {
    return "it is " + std::to_string(width) + "\u00d7" + std::to_string(height) + " pixels, too large to show here";
}

int64_t memory_needed(const Declared& d, int flags) {
    const int64_t decoded = decoded_bytes(d, flags);
    return d.width * d.height * std::max(copies * decoded, decoded + d.decoder_bytes);
}

std::string over_budget(const Declared& d, int flags) {
    if (d.width > max_side || d.height > max_side || d.width * d.height > max_pixels ||
        memory_needed(d, flags) > memory_for_picture())
        return too_large(d.width, d.height);
    if (d.progressive && d.scans > max_scans)
        return "it is a progressive JPEG of more than " + std::to_string(max_scans) +
               " scans, too many to decode in reasonable time";
    return {};
}

// A count of 1 or less runs the library's work on the calling thread.
void limit_library_threads(int64_t needed) {
    int64_t threads = cv::getNumThreads();
    if (const auto left = address_space_left()) threads = std::min(threads, (*left - needed) / thread_space);
    struct rlimit procs {};
    // The superuser is not held to the limit on processes.
    if (geteuid() != 0 && getrlimit(RLIMIT_NPROC, &procs) == 0 && procs.rlim_cur != RLIM_INFINITY) {
        // The fourth field of loadavg: "running/all" threads on the system,
        // of which this user's are a part. Qt starts a few of its own.
        std::ifstream loadavg("/proc/loadavg");
        std::string field;
        for (int i = 0; i < 4 && loadavg >> field; ++i) {
        }
        const size_t slash = field.find('/');
        if (slash != std::string::npos) {
            constexpr int64_t qt_threads = 16;
            const int64_t all = std::atoll(field.c_str() + slash + 1);
            threads = std::min(threads, int64_t(procs.rlim_cur) - all - qt_threads);
        }
    }
    if (threads < cv::getNumThreads()) cv::setNumThreads(int(std::max<int64_t>(threads, 0)));
}

