// saturate_sv against memcpy of the same bytes, one thread, at three frame
// sizes. Run: build/bench/saturate_sv-bench

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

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

}  // namespace

BENCHMARK(BM_saturate_sv)->Apply(frame_size);
BENCHMARK(BM_memcpy)->Apply(frame_size);

BENCHMARK_MAIN();
