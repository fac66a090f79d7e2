// outliner's drawing shown smaller with its outlines kept.
#include "outline_shrink.hpp"

#include <algorithm>

void shrink_outlines(const cv::Mat& drawing, cv::Size size, cv::Mat& shown) {
    shown.create(size, CV_8UC1);
    cv::Mat band(1, drawing.cols, CV_8UC1);  // the rows of one shown row, merged
    // The first row (column) of the drawing that falls in shown row (column) i.
    const auto first = [](long long i, long long shown_side, long long full) {
        return static_cast<int>((i * full + shown_side - 1) / shown_side);
    };
    for (int r = 0; r < size.height; ++r) {
        const int y0 = first(r, size.height, drawing.rows), y1 = first(r + 1, size.height, drawing.rows);
        drawing.row(y0).copyTo(band);
        for (int y = y0 + 1; y < y1; ++y) cv::max(band, drawing.row(y), band);
        const uchar* merged = band.ptr<uchar>();
        uchar* out = shown.ptr<uchar>(r);
        for (int c = 0, x = 0; c < size.width; ++c) {
            const int x1 = first(c + 1, size.width, drawing.cols);
            uchar brightest = 0;
            for (; x < x1; ++x) brightest = std::max(brightest, merged[x]);
            out[c] = brightest;
        }
    }
}
