// shrink_outlines against a plain statement of the shrink: every pixel of the
// drawing lands in one shown pixel, which keeps the brightest that land in it.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "outline_shrink.hpp"

namespace {

// operator new calls so far; a word wide, since 64-bit atomics need libatomic
// where the processor has none (armel).
std::atomic<unsigned long> g_news{0};

cv::Mat plain_shrink(const cv::Mat& drawing, cv::Size size) {
    cv::Mat shown(size, CV_8UC1, cv::Scalar::all(0));
    for (long long y = 0; y < drawing.rows; ++y)
        for (long long x = 0; x < drawing.cols; ++x) {
            uchar& out = shown.at<uchar>(static_cast<int>(y * size.height / drawing.rows),
                                         static_cast<int>(x * size.width / drawing.cols));
            out = std::max(out, drawing.at<uchar>(static_cast<int>(y), static_cast<int>(x)));
        }
    return shown;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Black, with a share of white specks, and some grey so that the brightest,
// not merely any white, is what a shown pixel keeps.
cv::Mat specks(cv::Size size, double white) {
    cv::Mat noise(size, CV_32F), drawing(size, CV_8UC1);
    cv::randu(noise, 0, 1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const float n = noise.at<float>(y, x);
            drawing.at<uchar>(y, x) = n < white ? 255 : n < 2 * white ? static_cast<uchar>(n * 1000) % 255 : 0;
        }
    return drawing;
}

struct Case {
    cv::Size drawing, shown;
};

const Case kCases[] = {
    {{40, 30}, {20, 15}},        // one half
    {{39, 27}, {13, 9}},         // one third
    {{300, 200}, {111, 74}},     // 0.37
    {{4000, 3000}, {672, 504}},  // 0.168, a 12 MP picture
    {{4000, 3000}, {1375, 1031}},
    {{1, 57}, {1, 7}},
    {{57, 1}, {9, 1}},
    {{1, 1}, {1, 1}},
    {{23, 19}, {1, 1}},
    {{101, 77}, {33, 25}},
    {{17, 13}, {16, 12}},        // blocks of one and two
    {{31, 17}, {31, 17}},        // the same size
    {{1921, 5}, {1000, 3}},      // a width past whole vectors
    {{500, 9}, {7, 2}},          // wide blocks
};

}  // namespace

// Every form of operator new and delete is replaced, and all of them over
// malloc and free: a form left to the runtime would pair the runtime's
// allocation with our free (or ours with its delete), which AddressSanitizer
// rightly reports as a mismatch.
namespace {
void* counted(std::size_t n, std::size_t align = 0) noexcept {
    ++g_news;
    if (n == 0) n = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(n);
    void* p = nullptr;
    return posix_memalign(&p, align, n) == 0 ? p : nullptr;
}
void* counted_or_throw(std::size_t n, std::size_t align = 0) {
    if (void* p = counted(n, align)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_or_throw(n); }
void* operator new[](std::size_t n) { return counted_or_throw(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

TEST(ShrinkOutlines, KeepsTheBrightestOfEveryBlock) {
    cv::theRNG().state = 7;
    for (const Case& c : kCases)
        for (double white : {0.02, 0.3}) {
            SCOPED_TRACE(testing::Message() << c.drawing << " to " << c.shown << ", white " << white);
            const cv::Mat drawing = specks(c.drawing, white);
            cv::Mat shown;
            shrink_outlines(drawing, c.shown, shown);
            EXPECT_TRUE(same(shown, plain_shrink(drawing, c.shown)));
        }
}

// A view into a larger picture: rows apart by more than their width.
TEST(ShrinkOutlines, ReadsOnlyTheViewItIsGiven) {
    cv::theRNG().state = 8;
    const cv::Mat whole = specks({260, 90}, 0.05);
    const cv::Mat view = whole(cv::Rect(3, 5, 201, 77));
    cv::Mat shown;
    shrink_outlines(view, {67, 26}, shown);
    EXPECT_TRUE(same(shown, plain_shrink(view.clone(), {67, 26})));
}

TEST(ShrinkOutlines, ShrinksADrawingIntoItself) {
    cv::theRNG().state = 9;
    const cv::Mat drawing = specks({300, 200}, 0.05);
    cv::Mat m = drawing.clone();
    shrink_outlines(m, {111, 74}, m);
    EXPECT_TRUE(same(m, plain_shrink(drawing, {111, 74})));
}

// One white pixel on the first or last row or column of a block turns that
// block's shown pixel white, and no other.
TEST(ShrinkOutlines, APixelOnABlocksEdgeWhitensItsBlockAlone) {
    for (const Case& c : {Case{{101, 77}, {33, 25}}, Case{{300, 200}, {111, 74}}, Case{{57, 1}, {9, 1}}}) {
        SCOPED_TRACE(testing::Message() << c.drawing << " to " << c.shown);
        std::vector<int> xs, ys;
        for (int x = 0; x < c.drawing.width; ++x)
            if (x == 0 || x == c.drawing.width - 1 ||
                x * c.shown.width / c.drawing.width != (x + 1) * c.shown.width / c.drawing.width ||
                x * c.shown.width / c.drawing.width != (x - 1) * c.shown.width / c.drawing.width)
                xs.push_back(x);
        for (int y = 0; y < c.drawing.height; ++y)
            if (y == 0 || y == c.drawing.height - 1 ||
                y * c.shown.height / c.drawing.height != (y + 1) * c.shown.height / c.drawing.height ||
                y * c.shown.height / c.drawing.height != (y - 1) * c.shown.height / c.drawing.height)
                ys.push_back(y);
        cv::Mat drawing(c.drawing, CV_8UC1, cv::Scalar::all(0)), shown;
        for (int y : ys)
            for (int x : xs) {
                drawing.at<uchar>(y, x) = 255;
                shrink_outlines(drawing, c.shown, shown);
                drawing.at<uchar>(y, x) = 0;
                const cv::Point at(x * c.shown.width / c.drawing.width, y * c.shown.height / c.drawing.height);
                ASSERT_EQ(shown.at<uchar>(at), 255) << "pixel " << x << "," << y;
                ASSERT_EQ(cv::countNonZero(shown), 1) << "pixel " << x << "," << y;
            }
    }
}

// On one thread: the library's thread pool starts its threads when it sees
// fit, and allocates for them then.
TEST(ShrinkOutlines, AllocatesNothingOnceItHasShrunkToASize) {
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const cv::Mat drawing = specks({4000, 3000}, 0.02);
    cv::Mat shown;
    shrink_outlines(drawing, {1375, 1031}, shown);
    const uchar* data = shown.data;
    const unsigned long before = g_news;
    shrink_outlines(drawing, {1375, 1031}, shown);
    EXPECT_EQ(g_news - before, 0u);
    EXPECT_EQ(shown.data, data);
    cv::setNumThreads(threads);
}

TEST(ShrinkOutlines, RefusesWhatItCannotShrink) {
    cv::Mat shown;
    EXPECT_THROW(shrink_outlines(cv::Mat(10, 10, CV_8UC3), {5, 5}, shown), std::invalid_argument);
    EXPECT_THROW(shrink_outlines(cv::Mat(10, 10, CV_8UC1), {11, 5}, shown), std::invalid_argument);
    EXPECT_THROW(shrink_outlines(cv::Mat(10, 10, CV_8UC1), {0, 5}, shown), std::invalid_argument);
}
