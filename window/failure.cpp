// The one-line end of a program the library failed under.
#include "failure.hpp"

#include <cstdio>
#include <string>

#include <opencv2/highgui.hpp>

int end_on_error(const char* program, const std::exception& error) {
    const auto* library = dynamic_cast<const cv::Exception*>(&error);
    std::string reason = library && !library->err.empty() ? library->err : error.what();
    for (char& c : reason)
        if (c == '\n') c = ' ';
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
    try {
        cv::destroyAllWindows();
    } catch (const std::exception&) {
        // nothing left to destroy
    }
    return 1;
}
