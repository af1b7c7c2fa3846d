// The key filter's work per captured block (512 samples, 64 ms of audio).
//
//   items_per_second   blocks analysed per second
//   x_realtime         seconds of audio analysed per second (the multiple of real time)
#include <benchmark/benchmark.h>

#include <vector>

#include "dtmf_filter/FilterEngine.h"
#include "dtmf_filter/tests/tone_gen.h"

namespace {

constexpr double kBlockSeconds = 0.064;

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.counters["x_realtime"] =
      benchmark::Counter(kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// A telephone line: presses of 100 ms with 150 ms pauses, in whole blocks.
std::vector<std::uint8_t> Line() {
  auto s = tonegen::Presses("4930172658#*#");
  s.resize(s.size() - s.size() % tonegen::kBlock);
  return s;
}

void BM_DetectorBlock(benchmark::State& state) {
  CDTMFDetector detector(512, 8000);
  const auto line = Line();
  const std::size_t blocks = line.size() / 512;
  std::size_t i = 0;
  for (auto _ : state) {
    CSampleBlock block{line.data() + 512 * i, nullptr, 0, 512};
    detector.LoadBlock(block);
    detector.Transform();
    benchmark::DoNotOptimize(detector.DecideKey());
    if (++i == blocks) i = 0;
  }
  Report(state);
}
BENCHMARK(BM_DetectorBlock);

void BM_ListenBlock(benchmark::State& state) {
  CFilterEngine engine;
  const auto line = Line();
  const std::size_t blocks = line.size() / 512;
  std::size_t i = 0;
  for (auto _ : state) {
    CSampleBlock block{line.data() + 512 * i, nullptr, 0, 512};
    engine.Listen(block);
    if (++i == blocks) i = 0;
  }
  Report(state);
}
BENCHMARK(BM_ListenBlock);

}  // namespace

BENCHMARK_MAIN();
