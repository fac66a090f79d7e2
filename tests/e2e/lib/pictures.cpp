// Screenshots, and comparing them with the expected picture.

#include "pictures.hpp"

#include <sstream>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace e2e {

// Takes a window's picture with ImageMagick's import and checks it pixel for pixel, with no
// tolerance. Both forms of shows() end in one polling loop: take a screenshot, get the picture it
// should match, let compare() say what is wrong, and try again until it has nothing to say or the
// deadline passes. On failure, the last screenshot and its expected picture go to
// keep_for_inspection(). find_picture() stands apart from that loop and searches a screenshot the
// caller already has.
cv::Mat screenshot(const Display& display, const std::string& window) {
    const Result png = display.run({"import", "-window", window, "png:-"});
    if (png.status != 0 || png.out.empty()) return {};
    // The Mat only wraps the bytes of `png.out`, which must outlive the call. IMREAD_COLOR gives
    // three 8-bit channels whatever the PNG holds, and the Vec3b reads in compare() rely on that.
    return cv::imdecode(cv::Mat(1, static_cast<int>(png.out.size()), CV_8UC1,
                                const_cast<char*>(png.out.data())),
                        cv::IMREAD_COLOR);
}

namespace {

// Whether `shot` is `expected` at its top-left corner with `below` more rows
// under it and nothing else, or why not.
std::string compare(const cv::Mat& shot, const cv::Mat& expected, int below) {
    std::ostringstream why;
    if (shot.empty()) return "no screenshot";
    // This must come before the crop below, which throws when it reaches outside the shot. A
    // 100x80 picture with `below` 25 needs a 100x105 window.
    if (shot.cols != expected.cols || shot.rows != expected.rows + below) {
        why << "window is " << shot.cols << "x" << shot.rows << ", not " << expected.cols << "x"
            << expected.rows + below;
        return why.str();
    }
    const cv::Mat top = shot(cv::Rect(0, 0, expected.cols, expected.rows));
    cv::Mat differs;
    cv::compare(top, expected, differs, cv::CMP_NE);
    // One row per pixel and one column per channel, so that the row maximum marks a pixel once
    // however many of its channels differ.
    differs = differs.reshape(1, expected.rows * expected.cols);
    cv::reduce(differs, differs, 1, cv::REDUCE_MAX);
    const int wrong = cv::countNonZero(differs);
    if (wrong > 0) {
        // Each row is a pixel's index, counted along the picture's rows: in a picture 100 wide,
        // 205 is x 5, y 2.
        const int i = [&] { std::vector<cv::Point> p; cv::findNonZero(differs, p); return p[0].y; }();
        const cv::Point first(i % expected.cols, i / expected.cols);
        why << "differs in " << wrong << " of " << expected.total() << " pixels; first at " << first
            << ": shown " << top.at<cv::Vec3b>(first) << ", expected " << expected.at<cv::Vec3b>(first);
        return why.str();
    }
    return "";
}

}  // namespace

void keep_for_inspection(const cv::Mat& shot, const cv::Mat& expected, const std::string& part) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test || shot.empty()) return;
    std::string name = std::string("e2e-") + test->test_suite_name() + "." + test->name() + (part.empty() ? "" : "-" + part);
    // Parameterized tests have slashes in their names, which imwrite would take for folders.
    for (char& c : name)
        if (c == '/') c = '_';
    cv::imwrite(name + "-shown.png", shot);
    if (!expected.empty()) cv::imwrite(name + "-expected.png", expected);
}

::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const cv::Mat& expected, Clock::duration timeout, int below) {
    cv::Mat want = expected;
    // Screenshots have three channels, so a grey picture must have them too before the two are
    // compared.
    if (want.channels() == 1) cv::cvtColor(expected, want, cv::COLOR_GRAY2BGR);
    return shows(display, window, [&](const cv::Mat&) { return want; }, timeout, below);
}

::testing::AssertionResult shows(const Display& display, const std::string& window,
                                 const std::function<cv::Mat(const cv::Mat& shot)>& expected_for,
                                 Clock::duration timeout, int below) {
    const auto deadline = Clock::now() + patient(timeout);
    std::string why;
    cv::Mat shot, want;
    // The body runs before the clock is checked, so even a zero timeout gets one try.
    do {
        shot = screenshot(display, window);
        want = shot.empty() ? cv::Mat() : expected_for(shot);
        why = shot.empty()   ? "no screenshot"
              : want.empty() ? "cannot tell what it should show"
                             : compare(shot, want, below);
        if (why.empty()) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    keep_for_inspection(shot, want);
    return ::testing::AssertionFailure() << "window " << window << ": " << why;
}

std::optional<cv::Point> find_picture(const cv::Mat& shot, const cv::Mat& picture) {
    cv::Mat want = picture;
    if (want.channels() == 1) cv::cvtColor(picture, want, cv::COLOR_GRAY2BGR);
    // matchTemplate throws on mixed types, and the picture has to fit inside the shot.
    if (shot.empty() || shot.type() != want.type() || shot.cols < want.cols || shot.rows < want.rows) return {};
    cv::Mat score;
    cv::matchTemplate(shot, want, score, cv::TM_SQDIFF);
    cv::Point best;
    // With TM_SQDIFF the lowest score is the best match, hence the minimum's position.
    cv::minMaxLoc(score, nullptr, nullptr, &best, nullptr);
    // The score is a floating-point sum: the pixels themselves decide.
    cv::Mat differs;
    cv::compare(shot(cv::Rect(best, want.size())), want, differs, cv::CMP_NE);
    if (cv::countNonZero(differs.reshape(1)) != 0) return {};
    return best;
}

}  // namespace e2e
