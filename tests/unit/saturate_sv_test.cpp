// saturate_sv against a plain pixel-by-pixel statement of the tint
// (fixtures::tinted), on every shape of image it may meet.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "fixtures.hpp"
#include "saturate_sv.hpp"

namespace {

cv::Mat noise(int rows, int cols, int type = CV_8UC3) {
    cv::Mat m(rows, cols, type);
    if (!m.empty()) cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));  // never 255 itself
    return m;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

// The vector unit that OpenCV's universal intrinsics take, in a program,
// where the compiler targets it: the library's own conditions. SSE2, NEON and
// VSX every OpenCV 4 offers; MSA, LSX and RVV only some versions, and only
// to their own build.
struct Unit {
    const char* name;
    bool always_offered;
};
constexpr Unit kTargeted =
#if defined(__SSE2__)
    {"SSE2", true};  // amd64; i386 only where the compiler is told -msse2
#elif defined(__ARM_NEON__) || (defined(__ARM_NEON) && defined(__aarch64__))
    {"NEON", true};  // arm64; armhf only with -mfpu=neon
#elif defined(__VSX__) && defined(__PPC64__) && defined(__LITTLE_ENDIAN__)
    {"VSX", true};  // ppc64el
#elif defined(__mips_msa)
    {"MSA", false};
#elif defined(__loongarch_sx)
    {"LSX", false};
#elif defined(__riscv_vector)
    {"RVV", false};
#else
    {nullptr, false};  // i386, armel, armhf, riscv64 (rv64gc), s390x: no vector unit in the baseline
#endif

// Where the compiler targets a vector unit, the tint runs on it and not
// silently on the library's plain C++ stand-in. Where the architecture's
// baseline has none, there is nothing to check: skipped, not passed.
TEST(SaturateSv, RunsOnTheVectorUnitTheCompilerTargets) {
    if (!kTargeted.name) GTEST_SKIP() << "no vector unit in this baseline; the tint runs on " << saturate_sv_vectors;
    if (!kTargeted.always_offered && std::string(saturate_sv_vectors) != kTargeted.name)
        GTEST_SKIP() << "the compiler targets " << kTargeted.name << ", which this OpenCV's intrinsics do not "
                     << "offer; the tint runs on " << saturate_sv_vectors;
    EXPECT_STREQ(saturate_sv_vectors, kTargeted.name);
}

TEST(SaturateSv, MatchesThePlainTintAtEveryGeometry) {
    cv::theRNG().state = 1;
    for (int width : {0, 1, 2, 15, 16, 17, 49, 50, 51, 52, 101, 120, 640, 1921})
        for (int height : {0, 1, 3, 17}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            cv::Mat img = noise(height, width);
            const cv::Mat want = fixtures::tinted(img);
            saturate_sv(img);
            EXPECT_TRUE(same(img, want));
            EXPECT_EQ(img.size(), cv::Size(width, height));
        }
}

TEST(SaturateSv, DrawsTheLineInColumns1_51_101OfA120WidePicture) {
    cv::Mat img(4, 120, CV_8UC3, cv::Scalar(7, 8, 9));
    saturate_sv(img);
    for (int x = 0; x < img.cols; ++x) {
        SCOPED_TRACE(x);
        const cv::Vec3b px = img.at<cv::Vec3b>(2, x);
        EXPECT_EQ(px[0], x == 1 || x == 51 || x == 101 ? 255 : 7);
        EXPECT_EQ(px[1], 20);
        EXPECT_EQ(px[2], 155);
    }
}

// A last column that is a multiple of 50 has no pixel to its right: the
// byte after it belongs to the next row, to the padding, or to nobody.
TEST(SaturateSv, NeverWritesPastTheLastPixelOfARow) {
    for (int width : {1, 51, 101, 151}) {
        SCOPED_TRACE(width);
        cv::Mat img(3, width, CV_8UC3, cv::Scalar(7, 8, 9));  // continuous: row 1 follows row 0
        saturate_sv(img);
        EXPECT_EQ(img.at<cv::Vec3b>(1, 0), cv::Vec3b(7, 20, 155));
        EXPECT_TRUE(same(img, fixtures::tinted(cv::Mat(3, width, CV_8UC3, cv::Scalar(7, 8, 9)))));

        // Rows padded to four bytes, as in pictures from older interfaces.
        const size_t step = (3 * width + 3) / 4 * 4;
        std::vector<uchar> buffer(step * 3 + 8, 0xAB);
        cv::Mat padded(3, width, CV_8UC3, buffer.data(), step);
        padded.setTo(cv::Scalar(7, 8, 9));
        saturate_sv(padded);
        EXPECT_TRUE(same(padded, fixtures::tinted(cv::Mat(3, width, CV_8UC3, cv::Scalar(7, 8, 9)))));
        for (int y = 0; y < 3; ++y)
            for (size_t i = 3 * width; i < step; ++i) EXPECT_EQ(buffer[y * step + i], 0xAB) << y << "," << i;
        for (size_t i = step * 3; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAB);
    }
}

TEST(SaturateSv, TintsAViewAndNothingAroundIt) {
    cv::theRNG().state = 2;
    const cv::Mat whole = noise(40, 300);
    for (const cv::Rect view : {cv::Rect(0, 0, 51, 10), cv::Rect(1, 3, 101, 20), cv::Rect(7, 5, 249, 33),
                                cv::Rect(250, 39, 50, 1), cv::Rect(299, 0, 1, 40)}) {
        SCOPED_TRACE(view);
        cv::Mat picture = whole.clone();
        cv::Mat part = picture(view);
        saturate_sv(part);
        cv::Mat want = whole.clone();
        fixtures::tinted(whole(view)).copyTo(want(view));
        EXPECT_TRUE(same(picture, want));
    }
}

TEST(SaturateSv, TwiceIsOnce) {
    cv::theRNG().state = 3;
    cv::Mat once = noise(21, 333);
    saturate_sv(once);
    cv::Mat twice = once.clone();
    saturate_sv(twice);
    EXPECT_TRUE(same(once, twice));
}

TEST(SaturateSv, RefusesEveryOtherTypeAndLeavesItAlone) {
    for (int type : {CV_8UC1, CV_8UC2, CV_8UC4, CV_8SC3, CV_16UC3, CV_16SC3, CV_32FC3, CV_64FC3}) {
        SCOPED_TRACE(type);
        cv::Mat img = noise(5, 60, type);
        const cv::Mat before = img.clone();
        EXPECT_THROW(saturate_sv(img), std::invalid_argument);
        EXPECT_TRUE(same(img, before));
    }
    const int sizes[] = {2, 3, 4};
    cv::Mat cube(3, sizes, CV_8UC3, cv::Scalar::all(1));
    EXPECT_THROW(saturate_sv(cube), std::invalid_argument);
}
