// One slider move in outliner on a 12-megapixel picture (4000x3000, a phone
// photo's size): gray conversion, threshold, contour search and drawing at
// full size, then the drawing shown. "fitted": shrunk to fit the screen, as
// outliner shows it now; "full_size": shown as it is, as outliner showed it
// before it fitted its window to the screen. Each move ends once the window
// has been repainted. Needs a display: bench/outliner_move.sh gives it one.

#define main outliner_main
#include "outliner.cpp"
#undef main

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>

namespace {

double fitted_scale = 1.0;
cv::Mat smooth, grainy;

// The sample enlarged to 12 MP; with `grain`, a photo's grain of that
// standard deviation on top: a level then cuts through many small specks,
// as in a real photo, and the contour search has that many more to trace.
cv::Mat twelve_megapixels(const char* sample, double grain) {
    cv::Mat picture = cv::imread(sample, cv::IMREAD_COLOR);
    cv::resize(picture, picture, cv::Size(4000, 3000), 0, 0, cv::INTER_CUBIC);
    if (grain > 0) {
        cv::Mat specks(picture.size(), CV_16SC3), noisy;
        cv::randn(specks, 0, grain);
        picture.convertTo(noisy, CV_16SC3);
        noisy += specks;
        noisy.convertTo(picture, CV_8UC3);
    }
    return picture;
}

void slider_move(benchmark::State& state) {
    show_at(state.range(0) ? fitted_scale : 1.0);
    g_image = state.range(1) ? grainy : smooth;
    on_trackbar(0);
    cv::waitKey(1);
    for (auto _ : state) {
        g_thresh = g_thresh == 100 ? 128 : 100;  // a move between two levels
        on_trackbar(g_thresh);
        cv::waitKey(1);  // the library repaints the window
    }
    state.counters["scale"] = shown_scale();
}

}  // namespace

BENCHMARK(slider_move)
    ->ArgNames({"fitted", "grain"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    smooth = twelve_megapixels(BENCH_SAMPLE, 0);
    grainy = twelve_megapixels(BENCH_SAMPLE, 2);
    g_image = smooth;
    cv::namedWindow("Contours", window_flags);
    cv::createTrackbar("Threshold", "Contours", nullptr, 255, on_slider);
    cv::setTrackbarPos("Threshold", "Contours", g_thresh);
    fitted_scale = fitting_scale({{"Contours", g_image.size()}});
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
