#include "picture.hpp"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

namespace {

// libjpeg, libpng and OpenCV itself print warnings straight to fd 2 while
// decoding a damaged file; the user gets our one line instead.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace

cv::Mat read_picture(const char* program, int flags) {
    cv::Mat picture;
    {
        QuietStderr quiet;
        picture = cv::imread(picture_path, flags);
    }
    if (picture.empty())
        std::fprintf(stderr, "%s: cannot read picture \"%s\"\n", program, picture_path);
    return picture;
}
