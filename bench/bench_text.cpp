// Throughput of the text conversions on 1 MiB of mixed bytes (about a third unprintable, as in
// the binary fields of a trace line), and of card data masking.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "common/CardDataMask.h"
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

// Card data masking, as every trace line goes through it, on texts of 64 KiB and 1 MiB: the
// throughput stays the same when masking is linear in the text. Lines of a trace with card
// numbers unbroken and in groups, and one run of single-digit groups as long as the text (a scan
// that tried each group as the start of a number would slow down there).
std::string MaskInput(bool oneRunOfGroups, size_t size) {
  const std::string piece = oneRunOfGroups
                                ? "1 "
                                : "VyrClientRecv(6440000100000004): responsetext=\"4532 0151 1283 "
                                  "0366\" PAN 4564456445644564 amount 000001000 date 2026-12-31\n";
  std::string text;
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

void BM_MaskCardData(benchmark::State& state) {
  const std::string input =
      MaskInput(state.range(0) != 0, static_cast<size_t>(state.range(1)) * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(MaskCardData(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_MaskCardData)->ArgNames({"oneRunOfGroups", "KiB"})->ArgsProduct({{0, 1}, {64, 1024}});

}  // namespace
