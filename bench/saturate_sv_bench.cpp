// saturate_sv against memcpy of the same bytes, one thread, at three frame
// sizes, and beside decoding a camera's MJPEG frame of each size: the share
// of a live frame's work that the tint is. Run: build/bench/saturate_sv-bench
// (on 32-bit ARM also build/bench/saturate_sv-neon-bench, the tint compiled
// for NEON).

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "saturate_sv.hpp"

namespace {

void frame_size(benchmark::internal::Benchmark* b) {
    b->Args({640, 480})->Args({1920, 1080})->Args({3840, 2160});
}

void BM_saturate_sv(benchmark::State& state) {
    cv::Mat img(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)), CV_8UC3,
                cv::Scalar(10, 20, 30));
    for (auto _ : state) {
        saturate_sv(img);
        benchmark::DoNotOptimize(img.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(img.total() * img.elemSize()));
}

void BM_memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0) * state.range(1) * 3);
    std::vector<unsigned char> from(bytes, 10), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// A camera frame as MJPEG at quality 90: a smooth gradient with noise, which
// compresses about as a room seen by a webcam does.
void BM_decode_mjpeg_frame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    cv::Mat frame(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / width),
                                                  static_cast<uchar>(y * 255 / height), 128);
    cv::Mat noise(height, width, CV_8UC3);
    cv::theRNG().state = 1;
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(8));
    frame += noise;
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    for (auto _ : state) {
        cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(decoded.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.total() * frame.elemSize()));
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}

}  // namespace

BENCHMARK(BM_saturate_sv)->Apply(frame_size);
BENCHMARK(BM_memcpy)->Apply(frame_size);
BENCHMARK(BM_decode_mjpeg_frame)->Apply(frame_size);

BENCHMARK_MAIN();
