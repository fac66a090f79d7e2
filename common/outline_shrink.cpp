#include "outline_shrink.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>

namespace {

constexpr int kLanes = 16;  // bytes in one cv::v_uint8x16

// The first of the `full` drawing lines that fall in line i of `shown`.
int first_line(long long i, long long shown, long long full) {
    return static_cast<int>((i * full + shown - 1) / shown);
}

// How the columns of a drawing `from` wide fall in `to` shown ones, worked
// out once per pair of widths. Blocks are `narrow` or `narrow` + 1 columns
// wide. In a merged row (the brightest of a block's rows) folded by `span`,
// the largest power of two no wider than `narrow`, each pixel is the
// brightest of the `span` from it on; two such spans that overlap cover a
// block, so one pass of vectors gives the brightest of every `narrow` run and
// another of every `narrow` + 1 run. Shown column c is then the single byte
// at pick[c] in the working row: [folded | narrow runs | wider runs] (a run
// as wide as `span` is the folded row's own).
struct Columns {
    int from = -1, to = -1;
    int narrow = 1, span = 1, stride = 0;
    std::vector<int> pick;
};

// This thread's working row for `cols`: zeros past the drawing's width,
// made anew only when the widths change.
uchar* working_row(const Columns& cols) {
    thread_local int from = -1, to = -1;
    thread_local std::vector<uchar> row;
    if (from != cols.from || to != cols.to) {
        row.assign(3 * static_cast<size_t>(cols.stride), 0);
        from = cols.from;
        to = cols.to;
    }
    return row.data();
}

void plan(Columns& cols, int from, int to) {
    if (cols.from == from && cols.to == to) return;
    cols.from = from;
    cols.to = to;
    cols.narrow = from / to;
    cols.span = 1;
    while (cols.span * 2 <= cols.narrow) cols.span *= 2;
    // Room for whole vectors past the end, and for the spans read from there;
    // what lies past the end stays zero.
    cols.stride = (from + cols.span + 3 * kLanes) / kLanes * kLanes;
    cols.pick.resize(to);
    for (int c = 0; c < to; ++c) {
        const int x0 = first_line(c, to, from), x1 = first_line(c + 1, to, from);
        const int run = x1 - x0;
        cols.pick[c] = (run == cols.span ? 0 : run == cols.narrow ? 1 : 2) * cols.stride + x0;
    }
}

// out[x] = the brighter of a[x] and b[x], for x below `width` rounded up to
// whole vectors; out may be a, since each vector is read before it is written.
void brighter(const uchar* a, const uchar* b, uchar* out, int width) {
    int x = 0;
    for (; x + 4 * kLanes <= width; x += 4 * kLanes) {
        const cv::v_uint8x16 v0 = cv::v_max(cv::v_load(a + x), cv::v_load(b + x));
        const cv::v_uint8x16 v1 = cv::v_max(cv::v_load(a + x + kLanes), cv::v_load(b + x + kLanes));
        const cv::v_uint8x16 v2 = cv::v_max(cv::v_load(a + x + 2 * kLanes), cv::v_load(b + x + 2 * kLanes));
        const cv::v_uint8x16 v3 = cv::v_max(cv::v_load(a + x + 3 * kLanes), cv::v_load(b + x + 3 * kLanes));
        cv::v_store(out + x, v0);
        cv::v_store(out + x + kLanes, v1);
        cv::v_store(out + x + 2 * kLanes, v2);
        cv::v_store(out + x + 3 * kLanes, v3);
    }
    for (; x < width; x += kLanes) cv::v_store(out + x, cv::v_max(cv::v_load(a + x), cv::v_load(b + x)));
}

// row = the brightest of the drawing's rows y0 to y1 - 1, pixel by pixel:
// one row after another, each read straight through. The drawing's rows are
// read in whole vectors only as far as they hold whole vectors.
void merge_rows(const cv::Mat& drawing, int y0, int y1, uchar* row) {
    const int width = drawing.cols, whole = width / kLanes * kLanes;
    const uchar* first = drawing.ptr<uchar>(y0);
    if (y1 - y0 == 1) {
        std::copy_n(first, width, row);
        return;
    }
    brighter(first, drawing.ptr<uchar>(y0 + 1), row, whole);
    for (int y = y0 + 2; y < y1; ++y) brighter(row, drawing.ptr<uchar>(y), row, whole);
    for (int x = whole; x < width; ++x) {
        uchar brightest = first[x];
        for (int y = y0 + 1; y < y1; ++y) brightest = std::max(brightest, drawing.ptr<uchar>(y)[x]);
        row[x] = brightest;
    }
}

// Shown row r from the drawing, in the working row `work`.
void shrink_row(const cv::Mat& drawing, const Columns& cols, int r, int height, uchar* work, uchar* out) {
    merge_rows(drawing, first_line(r, height, drawing.rows), first_line(r + 1, height, drawing.rows), work);
    const int width = drawing.cols;
    // Each step reads ahead of what it writes, and the zeros past the end stay zero.
    for (int step = 1; step < cols.span; step *= 2) brighter(work, work + step, work, width);
    if (cols.narrow != cols.span) brighter(work, work + cols.narrow - cols.span, work + cols.stride, width);
    if (cols.from % cols.to != 0) brighter(work, work + cols.narrow + 1 - cols.span, work + 2 * cols.stride, width);
    const int* pick = cols.pick.data();
    int c = 0;
    for (; c + 4 <= cols.to; c += 4) {
        out[c] = work[pick[c]];
        out[c + 1] = work[pick[c + 1]];
        out[c + 2] = work[pick[c + 2]];
        out[c + 3] = work[pick[c + 3]];
    }
    for (; c < cols.to; ++c) out[c] = work[pick[c]];
}

}  // namespace

void shrink_outlines(const cv::Mat& drawing, cv::Size size, cv::Mat& shown) {
    if (drawing.type() != CV_8UC1 || size.width < 1 || size.height < 1 || size.width > drawing.cols ||
        size.height > drawing.rows)
        throw std::invalid_argument("shrink_outlines: an 8-bit one-channel drawing, shrunk to a size within it");
    const cv::Mat source = drawing;  // still the drawing should `shown` be it
    shown.create(size, CV_8UC1);
    thread_local Columns cols;
    plan(cols, source.cols, size.width);
    struct Job {
        const cv::Mat& drawing;
        cv::Mat& shown;
        const Columns& cols;
    } job{source, shown, cols};
    // Stripes of shown rows side by side, as many as the library's own
    // routines cut an image this size into, so that on a busy machine the
    // threads that run share out the stripes of one held up. One pointer
    // captured: the library's std::function holds it without allocating.
    const Job* const j = &job;
    cv::parallel_for_(cv::Range(0, size.height), [j](const cv::Range& rows) {
        uchar* work = working_row(j->cols);
        for (int r = rows.start; r < rows.end; ++r)
            shrink_row(j->drawing, j->cols, r, j->shown.rows, work, j->shown.ptr<uchar>(r));
    }, static_cast<double>(source.total()) / (1 << 16));
}
