#include "picture.hpp"

#include <cstdio>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "quiet_stderr.hpp"

cv::Mat read_picture(const char* program, int flags) {
    cv::Mat picture;
    std::string reason;  // the library's, when it refuses the file outright
    {
        QuietStderr quiet;
        try {
            picture = cv::imread(picture_path, flags);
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
