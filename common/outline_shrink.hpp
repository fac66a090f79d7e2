#pragma once
// Shrinking a drawing of one-pixel outlines so that every outline stays white.

#include <opencv2/core.hpp>

// Shrinks `drawing` (8-bit, one channel) to `size`, no larger than the
// drawing, into `shown`. Row y of the drawing falls in shown row
// y * size.height / drawing.rows, column x in x * size.width / drawing.cols,
// and a shown pixel is the brightest of the pixels that fall in it: white
// wherever any of its block is. Area interpolation would turn a one-pixel line
// into a faint grey, or lose it. After the first call at a size, a call
// allocates nothing (each thread keeps its working row for the next call).
void shrink_outlines(const cv::Mat& drawing, cv::Size size, cv::Mat& shown);
