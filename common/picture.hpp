#pragma once
// The fixed picture: its path, and reading it or saying why not.

#include <opencv2/core.hpp>

// The picture that outliner, tripane and duopane show; fixed when the program
// is built.
extern const char* const picture_path;

// Reads picture_path with the given cv::imread flags, opening it once, and
// only when it is a regular file (not a FIFO, a folder, a socket or a
// device). When it cannot be read (missing, empty, not a picture, not a
// regular file) writes one line naming the program and the path, and the
// reason where there is one, to stderr and returns an empty Mat. The
// decoders' own chatter is kept off stderr.
cv::Mat read_picture(const char* program, int flags);
