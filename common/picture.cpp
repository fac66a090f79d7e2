// read_picture: the fixed picture, read as the library's own loader reads
// it, within a budget of memory and time known from its header, or one line
// that says why not.

#include "picture.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "picture_budget.hpp"
#include "picture_header.hpp"
#include "quiet_stderr.hpp"

namespace {

using picture_header::Declared;
using picture_header::Format;

// Why a picture is not read: the end of the one line read_picture writes.
struct Refusal {
    std::string reason;
};

const char* const damaged = "it is damaged, or not a picture the image library reads";

// The system's reason for a failed call, as the rest of a sentence
// ("no such file or directory").
std::string system_reason(int error) {
    std::string reason = std::strerror(error);
    if (!reason.empty()) reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// The picture file, opened once; refused unless it is a regular file.
// A FIFO would block the open or the read until some other program wrote
// to it, a device could be anything: neither is looked into, let alone
// opened (the stat comes first), and what the path names by the time it is
// opened is checked again on the descriptor itself.
class PictureFile {
public:
    explicit PictureFile(const char* path) {
        if (stat(path, &st_) == 0 && !S_ISREG(st_.st_mode)) throw Refusal{"not a regular file"};
        fd_ = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) throw Refusal{system_reason(errno)};
        if (fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode)) {
            close(fd_);
            throw Refusal{"not a regular file"};
        }
        if (st_.st_size == 0) {
            close(fd_);
            throw Refusal{"the file is empty"};
        }
    }
    ~PictureFile() { close(fd_); }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    int fd() const { return fd_; }

    // The picture as cv::imread reads it with `flags`. The library's loader
    // reads a file by its name: this file's name in /proc is the file
    // already opened and checked, whatever the path names now. Without /proc
    // the decoders read the file mapped into memory, not copied.
    cv::Mat decode(int flags) const {
        const std::string name = "/proc/self/fd/" + std::to_string(fd_);
        struct stat st {};
        if (stat(name.c_str(), &st) == 0 && st.st_ino == st_.st_ino && st.st_dev == st_.st_dev)
            return cv::imread(name, flags);
        void* bytes = mmap(nullptr, size_t(st_.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
        if (bytes == MAP_FAILED) throw Refusal{system_reason(errno)};
        struct Unmap {
            void* at;
            size_t size;
            ~Unmap() { munmap(at, size); }
        } unmap{bytes, size_t(st_.st_size)};
        return cv::imdecode(cv::Mat(1, int(std::min<off_t>(st_.st_size, INT32_MAX)), CV_8U, bytes), flags);
    }

private:
    int fd_ = -1;
    struct stat st_ {};
};

// ---- what the decoder gives ----------------------------------------------

const char* depth_name(int depth) {
    switch (depth) {
        case CV_8S: return "8-bit signed integers";
        case CV_16S: return "16-bit signed integers";
        case CV_32S: return "32-bit integers";
        case CV_32F: return "32-bit floating point";
        case CV_64F: return "64-bit floating point";
        default: return "16-bit floating point";
    }
}

// The picture as the flags ask for it: with IMREAD_COLOR three channels in
// blue, green, red order (`rgba`: four channels are red, green, blue, alpha,
// as the PAM decoder leaves them); without IMREAD_ANYDEPTH 8 bits, as the
// library makes them of 16 (the high byte). Depths that the programs'
// conversions do not take are refused.
cv::Mat conform(cv::Mat picture, int flags, bool rgba) {
    if (!(flags & cv::IMREAD_ANYDEPTH) && picture.depth() == CV_16U) {
        cv::Mat high(picture.size(), CV_MAKETYPE(CV_8U, picture.channels()));
        for (int y = 0; y < picture.rows; ++y) {
            const auto* from = picture.ptr<uint16_t>(y);
            auto* to = high.ptr<uchar>(y);
            for (int i = 0; i < picture.cols * picture.channels(); ++i) to[i] = uchar(from[i] >> 8);
        }
        picture = high;
    }
    const bool shown = picture.depth() == CV_8U || ((flags & cv::IMREAD_ANYDEPTH) &&
                                                     (picture.depth() == CV_16U || picture.depth() == CV_32F));
    if (!shown)
        throw Refusal{std::string("its samples are ") + depth_name(picture.depth()) +
                      ", which this program cannot show"};
    if (!(flags & cv::IMREAD_COLOR) || picture.channels() == 3) return picture;
    cv::Mat colour;
    switch (picture.channels()) {
        case 1: cv::cvtColor(picture, colour, cv::COLOR_GRAY2BGR); break;
        case 2:  // gray and alpha
            cv::extractChannel(picture, colour, 0);
            cv::cvtColor(colour, colour, cv::COLOR_GRAY2BGR);
            break;
        case 4: cv::cvtColor(picture, colour, rgba ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR); break;
        default:
            throw Refusal{"it has " + std::to_string(picture.channels()) + " channels, which this program cannot show"};
    }
    return colour;
}

// Refuses, before decoding, a picture that the budget refuses.
void check(const Declared& d, int flags) {
    std::string reason = over_budget(d, flags);
    if (!reason.empty()) throw Refusal{std::move(reason)};
}

cv::Mat read(const char* path, int flags) {
    const PictureFile file(path);
    const std::optional<Declared> declared = picture_header::read(file.fd(), max_scans);
    if (declared && declared->no_scan) throw Refusal{damaged};
    if (declared) check(*declared, flags);
    limit_library_threads(declared ? memory_needed(*declared, flags) : 0);
    const auto too_large_here = [&] {
        return Refusal{declared ? too_large(declared->width, declared->height) : "it is too large to show here"};
    };
    // A PAM with alpha read as colour comes out of the decoder partly
    // unwritten: it is read whole, then converted.
    const bool pam_alpha =
        declared && declared->format == Format::pam && (declared->channels == 2 || declared->channels == 4);
    cv::Mat picture;
    try {
        QuietStderr quiet;
        picture = file.decode(pam_alpha ? cv::IMREAD_UNCHANGED : flags);
        // Decoders but JPEG's and PNG's refuse some depths and channel
        // counts (a gray float TIFF as colour): read whole, such a picture
        // is converted, or refused for what it holds.
        if (picture.empty() && declared && declared->format != Format::jpeg && declared->format != Format::png)
            picture = file.decode(cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    } catch (const std::bad_alloc&) {
        throw too_large_here();
    } catch (const cv::Exception& error) {
        if (error.code == cv::Error::StsNoMem) throw too_large_here();
        throw Refusal{damaged};
    }
    if (picture.empty()) throw Refusal{damaged};
    if (!declared) {
        Declared found;
        found.width = picture.cols;
        found.height = picture.rows;
        found.bytes_per_sample = int(picture.elemSize1());
        check(found, flags);
    }
    return conform(picture, flags, pam_alpha);
}

}  // namespace

cv::Mat read_picture(const char* program, int flags) {
    std::string reason;
    try {
        return read(picture_path, flags);
    } catch (const Refusal& refusal) {
        reason = refusal.reason;
    } catch (const std::bad_alloc&) {
        reason = "it is too large to show here";
    } catch (const cv::Exception&) {
        reason = damaged;  // a conversion that the picture's values broke
    }
    std::fprintf(stderr, "%s: cannot read picture \"%s\": %s\n", program, picture_path, reason.c_str());
    return {};
}
