#pragma once
// The picture's budget, judged before any pixel is decoded from what its
// header declares: the memory this machine has (a quarter of it, half of
// what is available now), what an address-space limit leaves, and the
// threads the image library may start beside it (docs/pictures.md).

#include <cstdint>
#include <string>

#include "picture_header.hpp"

// A progressive JPEG takes a pass over every coefficient for each scan.
// Encoders write about 10; a file of many more is built to keep the decoder
// busy (4000×4000 pixels and 2000 scans: 18 s). Counting stops past it.
constexpr int64_t max_scans = 100;

// Memory that decoding the picture and the programs' copies of it take at
// most, in bytes, read with the loader's `flags`.
int64_t memory_needed(const picture_header::Declared& d, int flags);

// Why the picture is refused before decoding, as the end of a sentence
// ("it is 30000×30000 pixels, too large to show here"): too large for this
// machine or for the library, or a progressive JPEG of more than max_scans
// scans. Empty where it fits.
std::string over_budget(const picture_header::Declared& d, int flags);

// "it is W×H pixels, too large to show here".
std::string too_large(int64_t width, int64_t height);

// Leaves the library as many worker threads as can start without running
// out of address space (after `needed` for the picture) or into the limit
// on processes (ulimit -u): a thread that cannot start would end the
// program from inside the library (cv::setNumThreads).
void limit_library_threads(int64_t needed);
