#pragma once
// Timing slider moves in a window on the X server, from the move to the new
// drawing read back from the server, one move per line read: shared by
// outliner's benchmark and its naive peer, which bench/outliner_move.sh moves
// in turn.

#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "clock.hpp"  // now_ms, which the moves are timed with

// The sample enlarged to 12 MP (4000x3000, a phone photo's size), with a
// photo's grain of standard deviation `grain` on top: a level then cuts
// through many small specks, as in a real photo.
cv::Mat twelve_megapixels(const char* sample, double grain);


// Serves the window `title` until the manager has placed it and its drawing
// (at level `a`) has settled, moves its slider `slider` to `b` and reads both
// drawings back, moves it four times more untimed (the first moves are
// slower), then prints "ready". From then on each line read from the
// standard input moves the slider once, to `a` and `b` in turn, and the move
// is printed as a line: `name`, "level" and the level, "callback" and the
// milliseconds the move took (the callback and what it calls), "screen" and
// the milliseconds to the new drawing on the X server, then what `after`
// (given the level) returns, labels and figures. Throws std::runtime_error
// where the window cannot be read back, or a drawing never reaches the
// server.
void time_moves(const std::string& name, const std::string& title, const std::string& slider, int a, int b,
                const std::function<std::string(int)>& after = {});

// The library's own work for a move at `level`, timed after each move by both
// programs alike (so that both meet a move with their caches alike): gray,
// threshold, contours and drawing at full size into `drawing`. Returns
// " work MS gray MS", the whole and the gray conversion alone.
std::string library_work(const cv::Mat& picture, int level, cv::Mat& drawing);
