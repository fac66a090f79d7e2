#pragma once
// The pixel tint that tripane and livetint apply.

#include <opencv2/core.hpp>

// Tints an 8-bit three-channel image in place: channel 1 becomes 20 and
// channel 2 becomes 155 in every pixel; channel 0 becomes 255 in columns 1,
// 51, 101, ... (just right of each multiple of 50) and keeps its value
// elsewhere. Works on views and padded rows and touches nothing outside the
// image's own pixels. Any other type is refused with std::invalid_argument
// and the image is left as it was.
void saturate_sv(cv::Mat& img);

// The vector unit the tint was compiled for, as OpenCV's universal
// intrinsics chose it ("SSE2", "NEON", ... or "plain C++"): lets a test tell
// the CPU's own vector path from the scalar fallback.
extern const char* const saturate_sv_vectors;
