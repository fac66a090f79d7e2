#include "picture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "quiet_stderr.hpp"

namespace {

// The picture file, opened once; refused unless it is a regular file.
// A FIFO would block the open or the read until some other program wrote
// to it, a device could be anything: neither is looked into, let alone
// opened (the stat comes first), and what the path names by the time it is
// opened is checked again on the descriptor itself.
class PictureFile {
public:
    explicit PictureFile(const char* path) {
        struct stat st {};
        if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            refusal_ = "not a regular file";
            return;
        }
        fd_ = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) refusal_ = "not a regular file";
    }
    ~PictureFile() {
        if (fd_ >= 0) close(fd_);
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    bool readable() const { return fd_ >= 0 && refusal_.empty(); }
    const std::string& refusal() const { return refusal_; }  // "" when none, or it could not be opened
    int fd() const { return fd_; }

    // The whole file, or empty when reading it failed.
    std::vector<uchar> bytes() const {
        std::vector<uchar> all;
        uchar chunk[1 << 16];
        for (;;) {
            const ssize_t got = read(fd_, chunk, sizeof chunk);
            if (got == 0) return all;
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return {};
            all.insert(all.end(), chunk, chunk + got);
        }
    }

private:
    int fd_ = -1;
    std::string refusal_;
};

// The library's decoders for Radiance HDR, PFM, Sun raster and OpenEXR read
// only from a named file: from memory the library would first copy the
// picture into a file of its own in /tmp. These are read through the
// descriptor's name in /proc instead, which is the file already opened.
bool read_from_file_only(const std::vector<uchar>& b) {
    const auto starts = [&b](const char* magic, size_t n) { return b.size() >= n && std::memcmp(b.data(), magic, n) == 0; };
    return starts("#?RADIANCE", 10) || starts("#?RGBE", 6) || starts("PF\n", 3) || starts("Pf\n", 3) ||
           starts("\x59\xa6\x6a\x95", 4) || starts("\x76\x2f\x31\x01", 4);
}

cv::Mat decode(const PictureFile& file, int flags) {
    const std::vector<uchar> bytes = file.bytes();
    if (bytes.empty()) return {};
    if (!read_from_file_only(bytes)) return cv::imdecode(bytes, flags);
    return cv::imread("/proc/self/fd/" + std::to_string(file.fd()), flags);
}

}  // namespace

cv::Mat read_picture(const char* program, int flags) {
    cv::Mat picture;
    std::string reason;  // ours or the library's, when the file is refused outright
    {
        const PictureFile file(picture_path);
        reason = file.refusal();
        QuietStderr quiet;
        try {
            if (file.readable()) picture = decode(file, flags);
        } catch (const cv::Exception& error) {
            reason = error.err;
        } catch (const std::exception& error) {
            reason = error.what();
        }
    }
    if (picture.empty())
        std::fprintf(stderr, "%s: cannot read picture \"%s\"%s%s\n", program, picture_path,
                     reason.empty() ? "" : ": ", reason.c_str());
    return picture;
}
