#include "picture.hpp"

#include <cstdio>

#include <opencv2/imgcodecs.hpp>

#include "quiet_stderr.hpp"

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
