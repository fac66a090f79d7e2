#pragma once
// Timing slider moves in a window on the X server, from the move to the new
// drawing read back from the server: shared by outliner's benchmark and its
// naive peer.

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// The sample enlarged to 12 MP (4000x3000, a phone photo's size), with a
// photo's grain of standard deviation `grain` on top: a level then cuts
// through many small specks, as in a real photo.
cv::Mat twelve_megapixels(const char* sample, double grain);

// Milliseconds since some fixed point.
double now_ms();

// The median of `values` (which it sorts).
double median(std::vector<double>& values);

// The mean of each pair of moves, there and back: the two levels cost
// differently (more or fewer specks to trace), and the median of moves that
// alternate between them would fall between the two at random.
std::vector<double> there_and_back(const std::vector<double>& moves);

struct MoveTimes {
    std::vector<double> callback;  // the slider's move: the callback and what it calls
    std::vector<double> screen;    // from the move to the new drawing on the X server
};

// Moves the slider `slider` of window `title` `moves` times between levels
// `a` and `b` (an even number of moves: to `a` first), and times each move; the window shows its
// drawing at `a` when called. Throws std::runtime_error where the window
// cannot be read back, or a drawing never reaches the server.
MoveTimes time_moves(const std::string& title, const std::string& slider, int a, int b, int moves);

// One line of figures for bench/outliner_move.sh: the name, then pairs of a
// label and the median in milliseconds of there_and_back of the moves.
void report(const std::string& name, const std::vector<std::pair<std::string, std::vector<double>>>& figures);
