// Throughput of the text conversions on 1 MiB of mixed bytes (about a third unprintable, as in
// the binary fields of a trace line). Card data masking has its own, bench_card_mask.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "common/HexLib.h"

namespace {

constexpr size_t kSize = 1 << 20;

const std::string& MixedBytes() {
  static const std::string bytes = [] {
    std::mt19937 random(2024);
    std::string s(kSize, '\0');
    for (char& c : s) {
      const unsigned roll = random() % 3;
      c = static_cast<char>(roll == 0 ? random() % 256 : 32 + random() % 95);
    }
    return s;
  }();
  return bytes;
}

void BM_EscapeStr(benchmark::State& state) {
  const std::string& input = MixedBytes();
  for (auto _ : state) benchmark::DoNotOptimize(EscapeStr(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_EscapeStr);

void BM_StrToHex(benchmark::State& state) {
  const std::string& input = MixedBytes();
  for (auto _ : state) benchmark::DoNotOptimize(StrToHex(input, ""));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_StrToHex);

void BM_HexToStr(benchmark::State& state) {
  const std::string hex = StrToHex(MixedBytes(), "");
  for (auto _ : state) benchmark::DoNotOptimize(HexToStr(hex));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * hex.size());
}
BENCHMARK(BM_HexToStr);

}  // namespace
