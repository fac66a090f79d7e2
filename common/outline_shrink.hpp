#pragma once
// outliner's drawing shown smaller with its outlines kept.

#include <opencv2/core.hpp>

// `drawing` (8-bit, one channel) at `size`, no larger, into `shown`: each
// shown pixel stands for a block of the drawing and is white when any
// pixel of its block is, so that one-pixel outlines stay white, not a faint
// grey, however far the drawing shrinks. Row y of the drawing falls in
// shown row y * size.height / drawing.rows; columns likewise.
void shrink_outlines(const cv::Mat& drawing, cv::Size size, cv::Mat& shown);
