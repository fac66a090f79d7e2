// The library's loader alone, for comparison: cv::imread(argv[1]) with the
// still viewers' flags (IMREAD_COLOR, and IMREAD_ANYDEPTH with "any"), then
// the picture's size or "empty". Status 1 when it read nothing.

#include <cstdio>
#include <cstring>

#include <opencv2/imgcodecs.hpp>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare-imread PICTURE [any]\n");
        return 2;
    }
    const int flags = cv::IMREAD_COLOR | (argc > 2 && std::strcmp(argv[2], "any") == 0 ? cv::IMREAD_ANYDEPTH : 0);
    try {
        const cv::Mat picture = cv::imread(argv[1], flags);
        if (picture.empty()) {
            std::puts("empty");
            return 1;
        }
        std::printf("%dx%d\n", picture.cols, picture.rows);
        return 0;
    } catch (const cv::Exception& error) {
        std::printf("exception: %s\n", error.err.c_str());
        return 1;
    }
}
