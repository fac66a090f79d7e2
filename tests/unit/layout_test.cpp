// The layout without a display: factors and places from sizes, work areas,
// monitors, device-pixel ratios and the frames of an instance started before.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout.hpp"

namespace {

struct Case {
    std::string name;
    std::vector<WindowShape> windows;
    cv::Rect area;
    double ratio;
    cv::Size shown;  // the first picture as shown
    std::vector<cv::Point> places;
    std::vector<cv::Rect> occupied = {};  // frames of an instance started before
    cv::Point shift = {};                 // where no room is left beside them
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const cv::Size sample(640, 360), photo(4000, 3000);
const cv::Size openbox(2, 23);  // its frame: 1 + 1 wide, 22 + 1 high
const cv::Size slider(0, 25);   // a slider's row under the picture
const cv::Rect full_hd(0, 0, 1920, 1080), uhd(0, 0, 3840, 2160);

WindowShape sample_in(cv::Size frame) { return {sample, {}, frame}; }

// The frames of a first tripane and duopane on the sample under openbox,
// in their rows on 1920x1080.
const std::vector<cv::Rect> first_tripane{{0, 0, 642, 383}, {642, 0, 642, 383}, {0, 383, 642, 383}};
const std::vector<cv::Rect> first_duopane{{0, 0, 642, 383}, {642, 0, 642, 383}};
const std::vector<WindowShape> tripane_sample{sample_in(openbox), sample_in(openbox), sample_in(openbox)};

const std::vector<Case> cases{
    {"ExactFitInOneRow", {sample_in({}), sample_in({}), sample_in({})}, full_hd, 1, sample,
     {{0, 0}, {640, 0}, {1280, 0}}},
    {"ExactFitInTwoRows", {sample_in(openbox), sample_in(openbox), sample_in(openbox)}, {0, 0, 1366, 768}, 1, sample,
     {{0, 0}, {642, 0}, {0, 383}}},
    {"WiderThanTheArea", {{photo, {}, {}}}, full_hd, 1, {1440, 1080}, {{0, 0}}},
    {"WiderThanTheAreaWithSliderAndFrame", {{photo, slider, openbox}}, full_hd, 1, {1376, 1032}, {{0, 0}}},
    {"SeveralRowsScaled", {{photo, {}, openbox}, {photo, {}, openbox}, {photo, {}, openbox}}, full_hd, 1,
     {689, 517}, {{0, 0}, {691, 0}, {0, 540}}},
    {"WorkAreaNotAtTheOrigin", {sample_in(openbox), sample_in(openbox)}, {70, 30, 1850, 1050}, 1, sample,
     {{70, 30}, {712, 30}}},
    {"PrimaryMonitorNotAtTheOrigin", {sample_in({}), sample_in({}), sample_in({})}, {1920, 0, 1280, 1024}, 1, sample,
     {{1920, 0}, {2560, 0}, {1920, 360}}},
    {"Ratio1_25", {sample_in(openbox), sample_in(openbox), sample_in(openbox)}, uhd, 1.25, sample,
     {{0, 0}, {803, 0}, {1606, 0}}},
    {"Ratio1_5", {sample_in(openbox), sample_in(openbox), sample_in(openbox)}, uhd, 1.5, sample,
     {{0, 0}, {963, 0}, {1926, 0}}},
    {"Ratio2", {sample_in(openbox), sample_in(openbox), sample_in(openbox)}, uhd, 2, sample,
     {{0, 0}, {1282, 0}, {0, 743}}},
    {"Ratio2Scaled", {{photo, slider, {}}}, uhd, 2, {1407, 1055}, {{0, 0}}},
    {"Ratio1_5ScaledOnAnAreaOffTheOrigin", {{photo, {}, openbox}, {photo, {}, openbox}}, {0, 27, 3840, 2133}, 1.5,
     {1278, 958}, {{0, 27}, {1920, 27}}},
    // A second instance: the first's frames stay where they are, and ours cover none.
    {"SecondInTheFreePlacesOfTheRows", tripane_sample, uhd, 1, sample, {{1926, 0}, {2568, 0}, {0, 383}},
     {{0, 0, 642, 383}, {642, 0, 642, 383}, {1284, 0, 642, 383}}},
    {"SecondInTheNextRowWhereTheFirstsIsFull", {sample_in(openbox), sample_in(openbox)}, full_hd, 1, sample,
     {{0, 383}, {642, 383}}, first_duopane},
    {"SecondSmallerBesideTheFirst", tripane_sample, full_hd, 1, {599, 337}, {{1284, 0}, {1284, 360}, {642, 720}},
     first_tripane},
    {"SecondUnderAFullRow", {sample_in(openbox)}, full_hd, 1, sample, {{0, 500}}, {{0, 0, 1920, 500}}},
    {"SecondPastAWindowMovedByTheUser", {sample_in(openbox), sample_in(openbox)}, full_hd, 1, sample,
     {{800, 0}, {0, 383}}, {{600, 100, 200, 200}}},
    {"OccupiedOffTheAreaIgnored", {sample_in(openbox), sample_in(openbox)}, full_hd, 1, sample, {{0, 0}, {642, 0}},
     {{1920, 0, 1280, 1024}}},
    {"PhotoBesideTheFirstAtAThirdOfItsFactor", {{photo, slider, openbox}}, full_hd, 1, {540, 405}, {{1378, 0}},
     {{0, 0, 1378, 1080}}},
    // No room beside the first at a third of the factor alone: the rows
    // moved a title bar down and right, then two for a third instance.
    {"NoRoomShiftedByATitleBar", {{photo, slider, openbox}}, full_hd, 1, {1345, 1009}, {{23, 23}}, {full_hd},
     {23, 23}},
    {"NoRoomForAThirdShiftedByTwo", {{photo, slider, openbox}}, full_hd, 1, {1315, 986}, {{46, 46}},
     {full_hd, {23, 23, 1897, 1057}}, {46, 46}},
    {"NoRoomWithoutFramesShiftedBy24", {{photo, {}, {}}}, full_hd, 1, {1408, 1056}, {{24, 24}}, {full_hd}, {24, 24}},
};

class Laid : public ::testing::TestWithParam<Case> {};

TEST_P(Laid, AtTheLargestFactorThatFitsInRowsFromTheAreasTopLeft) {
    const Case& c = GetParam();
    const Layout layout = lay_out(c.windows, c.area, c.ratio, c.occupied);
    EXPECT_EQ(scaled_size(c.windows.front().picture, layout.scale), c.shown);
    EXPECT_EQ(layout.places, c.places);
    EXPECT_EQ(layout.shift, c.shift);
    // Every frame wholly in the area, none over another, none over an
    // occupied one where there is room beside them.
    std::vector<cv::Rect> frames;
    std::vector<cv::Size> sizes;
    for (size_t i = 0; i < c.windows.size(); ++i) {
        const cv::Rect frame(layout.places[i], frame_size(c.windows[i], layout.scale, c.ratio));
        EXPECT_EQ(frame & c.area, frame) << "frame " << i;
        for (const cv::Rect& before : frames) EXPECT_TRUE((frame & before).empty()) << "frame " << i;
        if (c.shift == cv::Point()) {
            for (const cv::Rect& taken : c.occupied) EXPECT_TRUE((frame & taken).empty()) << "frame " << i;
        }
        frames.push_back(frame);
        sizes.push_back(frame.size());
    }
    // The places follow from the frames as they stand, as placement asks.
    EXPECT_EQ(places_in(layout, sizes, c.area, c.occupied), c.places);
    // A larger picture, by a pixel of its width, would not fit (around the
    // occupied frames, or in the area less the shift).
    if (layout.scale < 1.0) {
        const double larger = (c.shown.width + 1.0) / c.windows.front().picture.width;
        std::vector<cv::Size> larger_sizes;
        for (const WindowShape& w : c.windows) larger_sizes.push_back(frame_size(w, larger, c.ratio));
        const cv::Rect area = c.area & cv::Rect(c.area.tl() + c.shift, c.area.size());
        bool fits = true;
        rows(larger_sizes, area, &fits, c.shift == cv::Point() ? c.occupied : std::vector<cv::Rect>());
        EXPECT_FALSE(fits);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Laid, ::testing::ValuesIn(cases), [](const auto& info) { return info.param.name; });

struct AreaCase {
    std::string name;
    std::vector<Monitor> monitors;
    std::optional<cv::Rect> work_area;
    cv::Rect area;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

const cv::Rect wide(0, 0, 3200, 1080);
const std::vector<AreaCase> area_cases{
    {"NoMonitorNoWorkArea", {}, std::nullopt, wide},
    {"WorkAreaOnly", {}, cv::Rect(0, 0, 3200, 1054), {0, 0, 3200, 1054}},
    {"PrimaryAtLeft", {{{0, 0, 1920, 1080}, true}, {{1920, 0, 1280, 1024}, false}}, wide, {0, 0, 1920, 1080}},
    {"PrimaryAtRight", {{{0, 0, 1920, 1080}, false}, {{1920, 0, 1280, 1024}, true}}, wide, {1920, 0, 1280, 1024}},
    {"NoPrimaryTakesTheFirst", {{{1280, 0, 1920, 1080}, false}, {{0, 0, 1280, 1024}, false}}, std::nullopt,
     {1280, 0, 1920, 1080}},
    {"NoPrimaryNotTheWholeOutput",
     {{{0, 0, 3200, 1080}, false}, {{1920, 0, 1280, 1024}, false}, {{0, 0, 1920, 1080}, false}},
     std::nullopt,
     {1920, 0, 1280, 1024}},
    {"WorkAreaWithinThePrimary", {{{1920, 0, 1280, 1024}, true}}, cv::Rect(0, 26, 3200, 1054), {1920, 26, 1280, 998}},
    {"WorkAreaOffThePrimaryIsIgnored", {{{1920, 0, 1280, 1024}, true}}, cv::Rect(0, 0, 1900, 1080),
     {1920, 0, 1280, 1024}},
};

class Area : public ::testing::TestWithParam<AreaCase> {};

TEST_P(Area, IsThePrimaryMonitorWithinTheWorkArea) {
    const AreaCase& c = GetParam();
    EXPECT_EQ(usable_area(c.monitors, wide, c.work_area), c.area);
}

INSTANTIATE_TEST_SUITE_P(Cases, Area, ::testing::ValuesIn(area_cases), [](const auto& info) { return info.param.name; });

}  // namespace
