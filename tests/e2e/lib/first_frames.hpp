#pragma once
// What a program's windows show from the moment each is mapped: a client of
// the test's own on the display grabs each window from the X server as fast
// as the server answers, and keeps every grab that differs from the one
// before. The root is painted a colour no program shows first, so that a
// grab of a window nobody has painted yet is told from one the program has.

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "display.hpp"
#include "processes.hpp"

namespace e2e {

// What the root shows: in a window that has had no paint yet the server
// leaves it there, where no other window has stood before.
inline const cv::Vec3b unpainted_colour{255, 0, 255};

struct Grab {
    Clock::time_point at;
    cv::Mat picture;  // the whole window, 8-bit BGR
    // Another of the windows recorded, with its frame, stood over some of
    // it: the grab may show that one's pixels (where windows go before
    // they are placed is the placement tests' business).
    bool covered = false;
    cv::Rect where;  // on the root
    bool unpainted() const;
};

// Paints the root, then grabs each window with one of `titles` from its map
// on, for `span` after it first shows something painted (or until
// `timeout`); the grabs of each title in the order they came, each a change.
std::map<std::string, std::vector<Grab>> record_first_frames(const Display& display,
                                                             const std::vector<std::string>& titles,
                                                             Clock::duration span, Clock::duration timeout = 20s);

// Paints the root; the recorder does it too, but a program started at once
// may map its window before the recorder has begun.
void paint_root(const Display& display);

}  // namespace e2e
