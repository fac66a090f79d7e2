// The start as a user sees it: no window shows before its picture is in,
// and each shows one picture from its first frame on, at its final size
// (none is drawn again at another factor); livetint's window shows whole
// tinted frames from its first frame on. tripane and duopane on a 12 MP
// picture under a manager are not here yet: their first factor leaves out
// the frames, which come only once the windows are mapped, and they are
// drawn again a few pixels smaller then.

#include <string>
#include <vector>

#include "first_frames.hpp"
#include "harness.hpp"
#include "on_camera.hpp"

using namespace e2e;

namespace {

struct Start {
    Variant variant;
    bool manager;  // openbox on 1920×1080, where the 12 MP pictures are shown smaller
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.variant.name; }

// Why the grabs of a window are not: the background the server leaves in a
// window nobody has painted, then one picture, the same to the end; or "".
std::string why_not_one_picture(const std::vector<Grab>& grabs) {
    if (grabs.empty() || grabs.back().unpainted()) return "never showed a picture";
    const cv::Mat& last = grabs.back().picture;
    cv::Scalar mean, spread;
    cv::meanStdDev(last, mean, spread);
    if (spread == cv::Scalar::all(0)) return "shows one colour to the end: an empty window";
    for (size_t i = 0; i + 1 < grabs.size(); ++i) {
        const Grab& g = grabs[i];
        if (g.unpainted()) continue;
        std::string size = std::to_string(g.picture.cols) + "×" + std::to_string(g.picture.rows);
        return "showed another picture (" + size + ", " + std::to_string(i + 1) + " of " +
               std::to_string(grabs.size()) + " grabs) before its final one, " +
               std::to_string(last.cols) + "×" + std::to_string(last.rows);
    }
    return "";
}

}  // namespace

class FirstFrames : public ::testing::TestWithParam<Start> {};

TEST_P(FirstFrames, AreTheFinalPicture) {
    const Start& s = GetParam();
    const std::vector<std::string>& titles = program_of(s.variant).titles;
    Display display(s.manager ? managed_screen() : Screen{});
    App app(display, s.variant.exe);
    const auto grabs = record_first_frames(display, titles, 1s);
    for (const std::string& title : titles) {
        const auto found = grabs.find(title);
        ASSERT_NE(found, grabs.end()) << title << ": never mapped";
        EXPECT_EQ(why_not_one_picture(found->second), "") << title;
    }
    send_keys(display, find_window(display, titles.front()), {"a"});
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FirstFrames,
    ::testing::Values(Start{"outliner_shapes", "outliner_shapes_png", {"Contours"}, false},
                      Start{"outliner_12MP_fitted", "outliner_photo_shapes_png", {"Contours"}, true},
                      Start{"tripane_sample", "tripane_sample_png", tripane_titles, false},
                      Start{"duopane_sample", "duopane_sample_png", duopane_titles, false}),
    [](const auto& info) { return info.param.name; });

TEST(FirstFrames, OfLivetintAreWholeTintedFrames) {
    OnCamera run({30}, managed_screen());
    const auto grabs = record_first_frames(run.display(), {"video"}, 1s);
    ASSERT_EQ(grabs.count("video"), 1u) << "never mapped";
    const std::vector<Grab>& seen = grabs.at("video");
    size_t painted = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].unpainted()) continue;
        ++painted;
        const cv::Mat want = run.expected(seen[i].picture);
        EXPECT_TRUE(!want.empty() && want.size() == seen[i].picture.size() &&
                    cv::norm(want, seen[i].picture, cv::NORM_INF) == 0)
            << "grab " << i + 1 << " of " << seen.size() << " (" << seen[i].picture.cols << "×"
            << seen[i].picture.rows << ") is no whole tinted frame";
    }
    EXPECT_GT(painted, 0u);
    send_keys(run.display(), find_window(run.display(), "video"), {"Escape"});
    EXPECT_EQ(run.app().wait_exit(10s), 0);
}
