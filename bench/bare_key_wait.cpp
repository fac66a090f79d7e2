// The library's own key wait in place of ours, for comparison: it looks for
// a key every millisecond and does not notice a closed window.

#include <opencv2/highgui.hpp>

#include "key_wait.hpp"

int wait_key(std::initializer_list<const char*>, int delay_ms) { return cv::waitKey(delay_ms); }
