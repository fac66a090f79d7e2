#include "outline_shrink.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>

namespace {

constexpr int kLanes = 16;  // bytes in one cv::v_uint8x16

// The first of the `full` drawing lines that fall in line i of `shown`.
int first_line(long long i, long long shown, long long full) {
    return static_cast<int>((i * full + shown - 1) / shown);
}

// What a shrink from one width to another needs, kept from call to call.
// Columns fall in blocks of `narrow` or `narrow` + 1 pixels. After `span` (the
// largest power of two that is no wider than `narrow`) has been folded into
// the merged row, each of its pixels is the brightest of the `span` from it
// on, and any block is two such spans that overlap: shown column c is the
// brighter of the merged row's pixels at left[c] and right[c].
struct Columns {
    int from = -1, to = -1;
    int span = 1;
    std::vector<int> left, right;
    std::vector<uchar> row;  // the merged row, zeros after it
};

void plan(Columns& cols, int from, int to) {
    if (cols.from == from && cols.to == to) return;
    cols.from = from;
    cols.to = to;
    const int narrow = from / to;
    cols.span = 1;
    while (cols.span * 2 <= narrow) cols.span *= 2;
    cols.left.resize(to);
    cols.right.resize(to);
    for (int c = 0; c < to; ++c) {
        const int x0 = first_line(c, to, from), x1 = first_line(c + 1, to, from);
        cols.left[c] = x0;
        cols.right[c] = x1 - cols.span;
    }
    // Room for whole vectors past the end, and for the spans read from there.
    cols.row.assign(static_cast<size_t>(from) + cols.span + 2 * kLanes, 0);
}

// row = the brightest of the drawing's rows y0 to y1 - 1, pixel by pixel.
void merge_rows(const cv::Mat& drawing, int y0, int y1, uchar* row) {
    const int width = drawing.cols;
    int x = 0;
    for (; x + kLanes <= width; x += kLanes) {
        cv::v_uint8x16 brightest = cv::v_load(drawing.ptr<uchar>(y0) + x);
        for (int y = y0 + 1; y < y1; ++y) brightest = cv::v_max(brightest, cv::v_load(drawing.ptr<uchar>(y) + x));
        cv::v_store(row + x, brightest);
    }
    for (; x < width; ++x) {
        uchar brightest = drawing.ptr<uchar>(y0)[x];
        for (int y = y0 + 1; y < y1; ++y) brightest = std::max(brightest, drawing.ptr<uchar>(y)[x]);
        row[x] = brightest;
    }
}

// row[x] = the brightest of row[x] to row[x + span - 1], by doubling: each
// step reads ahead of what it writes, and the zeros past the end stay zero.
void fold_spans(uchar* row, int width, int span) {
    for (int step = 1; step < span; step *= 2)
        for (int x = 0; x < width; x += kLanes)
            cv::v_store(row + x, cv::v_max(cv::v_load(row + x), cv::v_load(row + x + step)));
}

}  // namespace

void shrink_outlines(const cv::Mat& drawing, cv::Size size, cv::Mat& shown) {
    if (drawing.type() != CV_8UC1 || size.width < 1 || size.height < 1 || size.width > drawing.cols ||
        size.height > drawing.rows)
        throw std::invalid_argument("shrink_outlines: an 8-bit one-channel drawing, shrunk to a size within it");
    shown.create(size, CV_8UC1);
    thread_local Columns cols;
    plan(cols, drawing.cols, size.width);
    uchar* row = cols.row.data();
    const int* left = cols.left.data();
    const int* right = cols.right.data();
    for (int r = 0; r < size.height; ++r) {
        merge_rows(drawing, first_line(r, size.height, drawing.rows), first_line(r + 1, size.height, drawing.rows),
                   row);
        fold_spans(row, drawing.cols, cols.span);
        uchar* out = shown.ptr<uchar>(r);
        for (int c = 0; c < size.width; ++c) out[c] = std::max(row[left[c]], row[right[c]]);
    }
}
