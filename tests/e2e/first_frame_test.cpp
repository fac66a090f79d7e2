// The start as a user sees it: no window shows before its picture is in,
// none shows empty, and each shows its picture at its final size from its
// first frame on (none is drawn first at a factor that leaves out the
// frames, and again once they are known); livetint's window shows whole
// tinted frames from its first frame on. Under a manager each window is
// mapped where it stays, with no other over it on the way.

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

bool one_colour(const cv::Mat& picture) {
    cv::Scalar mean, spread;
    cv::meanStdDev(picture, mean, spread);
    return spread == cv::Scalar::all(0);
}

// Why the grabs of a window are not: the background the server leaves in a
// window nobody has painted, then its picture at its final size; or "". A
// grab while the manager moves the frame may show the picture shifted or
// another window's frame over it: where windows go on the way is the
// placement tests' business. Under a manager, which maps the windows where
// it likes before they are moved in place, a grab of a window on its way
// may be of one colour, the server's until the moved window is painted
// again: there only the size is checked on the way.
std::string why_not_one_picture(const std::vector<Grab>& grabs, bool moved_after_map) {
    if (grabs.empty() || grabs.back().unpainted()) return "never showed a picture";
    const cv::Mat& last = grabs.back().picture;
    if (one_colour(last)) return "shows one colour to the end: an empty window";
    for (size_t i = 0; i < grabs.size(); ++i) {
        const Grab& g = grabs[i];
        if (g.unpainted() || g.covered) continue;
        const std::string which = " (grab " + std::to_string(i + 1) + " of " + std::to_string(grabs.size()) + ")";
        if (g.picture.size() != last.size())
            return "was " + std::to_string(g.picture.cols) + "×" + std::to_string(g.picture.rows) + which +
                   " before its final size, " + std::to_string(last.cols) + "×" + std::to_string(last.rows);
        if (!moved_after_map && one_colour(g.picture)) return "showed one colour, an empty window" + which;
    }
    return "";
}

// Why a window was not mapped where it stays, with no other over it on
// the way, or "": the windows are given their places before they are
// mapped, and openbox maps each where its size hints name. As it frames
// one, openbox shows it a moment at the frame's corner, the frame's width
// off its place in the frame.
std::string why_not_mapped_in_place(const std::vector<Grab>& grabs) {
    for (size_t i = 0; i < grabs.size(); ++i) {
        const Grab& g = grabs[i];
        const std::string which = " (grab " + std::to_string(i + 1) + " of " + std::to_string(grabs.size()) + ")";
        if (g.covered) return "had another window over it" + which;
        const cv::Point off = grabs.back().where.tl() - g.where.tl();
        constexpr int frame_side = 8, frame_top = 40;  // openbox's are 1 and 22 here
        if (!g.where.empty() && (off.x < 0 || off.x > frame_side || off.y < 0 || off.y > frame_top))
            return "stood at " + std::to_string(g.where.x) + "," + std::to_string(g.where.y) + which + " before " +
                   std::to_string(grabs.back().where.x) + "," + std::to_string(grabs.back().where.y);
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
        EXPECT_EQ(why_not_one_picture(found->second, s.manager), "") << title;
        if (s.manager) {
            EXPECT_EQ(why_not_mapped_in_place(found->second), "") << title;
        }
    }
    send_keys(display, find_window(display, titles.front()), {"a"});
    EXPECT_EQ(app.wait_exit(10s), 0);
    EXPECT_EQ(app.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FirstFrames,
    ::testing::Values(Start{variants::outliner_shapes_png, false}, Start{variants::outliner_photo_shapes_png, true},
                      Start{variants::tripane_sample_png, false}, Start{variants::tripane_photo_png, true},
                      Start{variants::duopane_sample_png, false}, Start{variants::duopane_photo_png, true}),
    [](const auto& info) { return std::string(info.param.variant.name) + (info.param.manager ? "_fitted" : ""); });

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
