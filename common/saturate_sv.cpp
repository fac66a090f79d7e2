// The tint, sixteen pixels at a time on the vector unit OpenCV's intrinsics
// target, pixel by pixel where the baseline has none.

#include "saturate_sv.hpp"

#include <stdexcept>

#include <opencv2/core/hal/intrin.hpp>

namespace {

constexpr uchar kChannel1 = 20;
constexpr uchar kChannel2 = 155;
constexpr int kLineEvery = 50;

// Sixteen pixels are 48 bytes, three 16-byte vectors whose bytes fall on the
// channels in a fixed pattern: keep[] keeps channel 0, set[] writes 1 and 2.
struct Pattern {
    uchar keep[48];
    uchar set[48];
};

constexpr Pattern make_pattern() {
    Pattern p{};
    for (int i = 0; i < 48; ++i) {
        p.keep[i] = i % 3 == 0 ? 0xFF : 0x00;
        p.set[i] = i % 3 == 0 ? 0 : i % 3 == 1 ? kChannel1 : kChannel2;
    }
    return p;
}

constexpr Pattern kPattern = make_pattern();

// (v & keep) | set, spelled as the library allows: OpenCV 4.6 offers only
// the operators, 4.10's NEON backend only v_and and v_or, its SSE backend
// both (where both exist, the int overload wins).
template <class V>
auto overwrite(const V& v, const V& keep, const V& set, int) -> decltype(v_or(v_and(v, keep), set)) {
    return v_or(v_and(v, keep), set);
}
template <class V>
auto overwrite(const V& v, const V& keep, const V& set, long) -> decltype((v & keep) | set) {
    return (v & keep) | set;
}

// The line lands one pixel right of each multiple of 50; one that would fall
// past the last pixel is not drawn.
inline void draw_line(uchar* row, int width) {
    for (int x = 1; x < width; x += kLineEvery) row[3 * x] = 255;
}

#if CV_SIMD128_CPP
// Where the baseline has no vector unit, OpenCV's stand-in does every vector
// operation byte by byte through arrays: writing the two channels pixel by
// pixel is seven times as fast (docs/architectures.md).
inline void tint_row(uchar* row, int width) {
    for (int x = 0; x < width; ++x) {
        row[3 * x + 1] = kChannel1;
        row[3 * x + 2] = kChannel2;
    }
    draw_line(row, width);
}
#else
inline void tint_row(uchar* row, int width) {
    const cv::v_uint8x16 keep0 = cv::v_load(kPattern.keep), keep1 = cv::v_load(kPattern.keep + 16),
                         keep2 = cv::v_load(kPattern.keep + 32);
    const cv::v_uint8x16 set0 = cv::v_load(kPattern.set), set1 = cv::v_load(kPattern.set + 16),
                         set2 = cv::v_load(kPattern.set + 32);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        uchar* p = row + 3 * x;
        cv::v_store(p, overwrite(cv::v_load(p), keep0, set0, 0));
        cv::v_store(p + 16, overwrite(cv::v_load(p + 16), keep1, set1, 0));
        cv::v_store(p + 32, overwrite(cv::v_load(p + 32), keep2, set2, 0));
    }
    for (; x < width; ++x) {
        row[3 * x + 1] = kChannel1;
        row[3 * x + 2] = kChannel2;
    }
    draw_line(row, width);
}
#endif

}  // namespace

const char* const saturate_sv_vectors =
#if CV_SIMD128_CPP
    "plain C++";
#elif CV_SSE2
    "SSE2";
#elif CV_NEON
    "NEON";
#elif CV_VSX
    "VSX";
#elif CV_MSA
    "MSA";
#elif CV_LSX
    "LSX";
#elif CV_WASM_SIMD
    "WASM";
#elif CV_RVV071 || CV_RVV
    "RVV";
#else
    "another vector unit";
#endif

void saturate_sv(cv::Mat& img) {
    if (img.type() != CV_8UC3 || img.dims > 2)
        throw std::invalid_argument("saturate_sv: needs an 8-bit, three-channel image");
    for (int y = 0; y < img.rows; ++y) tint_row(img.ptr<uchar>(y), img.cols);
}
