#pragma once
// The fixed picture: its path, and reading it or saying why not.

#include <opencv2/core.hpp>

// The picture that outliner, tripane and duopane show; fixed when the program
// is built.
extern const char* const picture_path;

// Reads picture_path as cv::imread reads that file with the given flags: the
// library's own loader reads it through the file opened once, and only when
// that is a regular file (not a FIFO, a folder, a socket or a device). With
// IMREAD_COLOR the picture has three channels, whatever the decoder gave (a
// gray PFM; a PAM with alpha, read so that every channel is filled, then its
// colour channels), of 8 bits, or with IMREAD_ANYDEPTH also 16 bits or float.
//
// Before any pixel is decoded, the size the file's header declares is
// checked against the memory this machine has (docs/pictures.md): a picture
// whose decoding and the programs' copies of it would not fit comfortably,
// or a progressive JPEG of far more scans than encoders write, is refused,
// having read no more than the header (and the JPEG's markers).
//
// The library is left as many worker threads as can start under the
// process's limits (address space, processes) beside the picture: fewer
// where a thread could not start, which would end the program from inside
// the library (cv::setNumThreads).
//
// When it cannot be read, writes one line naming the program, the path and
// the reason (the system's for a file that cannot be opened, not a regular
// file, empty, too large with its size, too many scans, damaged or not a
// picture the library reads, a depth or channel count this program cannot
// show, and which) to stderr and returns an empty Mat. The decoders' own
// chatter is kept off stderr.
cv::Mat read_picture(const char* program, int flags);
