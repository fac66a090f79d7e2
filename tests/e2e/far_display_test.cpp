// A display at the far end of a slow link, as over ssh -X: through a proxy
// that holds X traffic 25 ms each way and hides MIT-SHM, every window shows
// its final picture from the moment it is mapped. Qt's own first copy of
// the window comes only after the replies it waits for as the manager
// frames the windows, one round trip after another: the window stood mapped
// and empty for a third of a second to a second before that.

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "first_frames.hpp"
#include "harness.hpp"
#include "x_proxy.hpp"

using namespace e2e;

namespace {

// The server's socket for a display ":N", abstract as Xvfb makes it.
std::string socket_of(const Display& display) { return "@/tmp/.X11-unix/X" + display.name().substr(1); }

bool same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0; }

// Why a grab of the window, from its map on, is not its final picture
// (the last grab), or "". A grab while another of the windows stands over
// it is left out: where windows go on the way is the placement tests'.
// The `below` rows under the picture (outliner's slider) are left out of
// the comparison: the style draws the slider otherwise once its window is
// active, which comes after the map.
std::string why_not_final_from_map(const std::vector<Grab>& grabs, int below) {
    if (grabs.empty() || grabs.back().unpainted()) return "never showed a picture";
    for (size_t i = 0; i + 1 < grabs.size(); ++i) {
        const Grab& g = grabs[i];
        if (g.covered) continue;
        const std::string which = "grab " + std::to_string(i + 1) + " of " + std::to_string(grabs.size());
        if (g.unpainted()) return which + " shows nothing of ours: mapped empty";
        const cv::Mat& whole = grabs.back().picture;
        if (g.picture.size() != whole.size())
            return which + " is " + std::to_string(g.picture.cols) + "×" + std::to_string(g.picture.rows) +
                   ", the final picture " + std::to_string(whole.cols) + "×" + std::to_string(whole.rows);
        const cv::Rect picture(0, 0, whole.cols, std::max(0, whole.rows - below));
        const cv::Mat last = whole(picture), shown = g.picture(picture);
        if (!same(shown, last)) {
            cv::Mat off, equal;
            cv::absdiff(shown, last, off);
            cv::inRange(off, cv::Scalar::all(0), cv::Scalar::all(0), equal);
            const cv::Mat differ = equal == 0;
            const cv::Rect where = cv::boundingRect(differ);
            return which + " is not the final picture: " + std::to_string(cv::countNonZero(differ)) + " pixels differ, within " +
                   std::to_string(where.width) + "×" + std::to_string(where.height) + " at " + std::to_string(where.x) + "," +
                   std::to_string(where.y);
        }
    }
    return "";
}

// A far display: an Xvfb under openbox, reached through the proxy.
struct FarDisplay {
    Display display{managed_screen()};
    XProxy proxy{socket_of(display), std::chrono::milliseconds(50)};
    std::vector<std::string> env() const { return {"DISPLAY=" + proxy.display()}; }
};

}  // namespace

namespace {

struct Far {
    Variant variant;
    const char* ratio;  // Qt's device-pixel ratio (QT_SCALE_FACTOR)
};

void PrintTo(const Far& f, std::ostream* os) { *os << f.variant.name << " at " << f.ratio; }

}  // namespace

class FirstFramesFar : public ::testing::TestWithParam<Far> {};

TEST_P(FirstFramesFar, AreTheFinalPictureFromTheMap) {
    const Variant& variant = GetParam().variant;
    const std::vector<std::string>& titles = program_of(variant).titles;
    FarDisplay far;
    paint_root(far.display);
    std::vector<std::string> env = far.env();
    env.push_back(std::string("QT_SCALE_FACTOR=") + GetParam().ratio);
    App app(far.display, variant.exe, {}, env);
    const auto grabs = record_first_frames(far.display, titles, 1s, 60s);
    for (const std::string& title : titles) {
        const auto found = grabs.find(title);
        ASSERT_NE(found, grabs.end()) << title << ": never mapped";
        EXPECT_EQ(why_not_final_from_map(found->second, program_of(variant).below()), "") << title;
    }
    send_keys(far.display, find_window(far.display, titles.front()), {program_of(variant).key});
    EXPECT_EQ(app.wait_exit(20s), 0);
    EXPECT_EQ(app.err(), "");
}

// At ratio 2 the background is in device pixels, each picture pixel a 2×2
// block (1280×720 here).
INSTANTIATE_TEST_SUITE_P(Programs, FirstFramesFar,
                         ::testing::Values(Far{variants::outliner_shapes_png, "1"}, Far{variants::tripane_sample_png, "1"},
                                           Far{variants::duopane_sample_png, "1"}, Far{variants::tripane_sample_png, "2"}),
                         [](const auto& info) {
                             return std::string(info.param.variant.name) + (std::string(info.param.ratio) == "1" ? "" : "_at_2");
                         });
