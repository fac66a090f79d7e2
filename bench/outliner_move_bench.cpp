// outliner's slider moves on a 12-megapixel grainy picture, fitted to the
// screen as outliner shows it, timed as move_timing.hpp says; after each, the
// library's own work for a move at the same level, timed alone ("work": gray,
// threshold, contours and drawing at full size), the gray conversion alone
// ("gray") and the shrink alone ("shrink"). Needs a display:
// bench/outliner_move.sh.
//
// This is outliner itself, its main and slider linked from its own objects
// (outliner-unit): only the two ends are the bench's. Its picture is the 12
// MP one instead of the fixed file's, and where outliner waits for a key the
// bench moves the slider and times the moves.

#include <cstdio>
#include <string>

#include <opencv2/highgui.hpp>

#include "key_wait.hpp"
#include "layout.hpp"
#include "move_timing.hpp"
#include "outline_shrink.hpp"
#include "picture.hpp"
#include "showing.hpp"

namespace {

const char* program = "";  // as outliner names itself
cv::Mat picture;           // the one outliner was given
cv::Mat drawing, shown;

// The library's own work for a move, then the shrink alone, on its drawing.
std::string work_and_shrink(int level) {
    const std::string work = library_work(picture, level, drawing);
    const double start = now_ms();
    shrink_outlines(drawing, scaled_size(drawing.size(), shown_scale()), shown);
    return work + " shrink " + std::to_string(now_ms() - start);
}

// Serves the window as outliner's key wait does, the drawing shown again at
// each factor placement finds, until the factor has held for a second (or 20
// seconds have passed): the moves are timed at the factor outliner keeps.
void settle() {
    double scale = shown_scale(), since = now_ms();
    for (const double end = since + 20000; now_ms() < end && now_ms() - since < 1000;) {
        cv::waitKey(5);
        show_refitted();
        if (shown_scale() != scale) {
            scale = shown_scale();
            since = now_ms();
        }
    }
}

}  // namespace

// In place of the fixed picture: the sample enlarged to 12 MP, with grain.
cv::Mat read_picture(const char* name, int) {
    program = name;
    picture = twelve_megapixels(BENCH_SAMPLE, 2);
    return picture;
}

// In place of the wait for a key: the moves, timed, once outliner has drawn at
// its start level and placed its window.
int wait_key(std::initializer_list<const char*> windows, int) {
    settle();
    const cv::Size fitted = scaled_size(picture.size(), shown_scale());
    std::fprintf(stderr, "%s at factor %.3f: %dx%d\n", program, shown_scale(), fitted.width, fitted.height);
    time_moves(program, *windows.begin(), "Threshold", 100, 128, work_and_shrink);
    return 'q';
}
