// The registry store on the hive the scratch pad makes when all five pads are full: five texts of
// 1 MB with line breaks, each written as hex(1), UTF-16LE (about 33 MB of hive text). Writing the
// hive's text and parsing it in memory, and a whole read and a whole one-value write through the
// store (file, lock, fsync, rename), in bytes of hive text a second.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"

namespace {

constexpr std::string_view kPadKey = "Software\\Kestrova\\DebugViewer";
constexpr int kPads = 5;
constexpr size_t kPadBytes = 1 << 20;

// A pasted trace: lines of about 40 characters, CR LF, some of them past ASCII.
std::string PadText(int pad) {
  std::string text;
  for (int line = 0; text.size() < kPadBytes; ++line)
    text += "pad " + std::to_string(pad) + " line " + std::to_string(line) +
            (line % 7 == 0 ? " caf\xE9 \x80" : " of a trace pasted") + "\r\n";
  text.resize(kPadBytes);
  return text;
}

std::vector<platform::RegNamedValue> FullPads() {
  std::vector<platform::RegNamedValue> values;
  for (int pad = 0; pad < kPads; ++pad)
    values.push_back(
        {"ScratchPad" + std::to_string(pad + 1) + "Memo", platform::RegValue::Text(PadText(pad))});
  return values;
}

platform::RegHive FullHive() {
  platform::RegHive hive("HKEY_CURRENT_USER", "HKCU");
  platform::RegKeyValues& key = hive.CreateKey(kPadKey);
  for (auto& item : FullPads()) key.Set(item.name, std::move(item.value));
  hive.CreateKey("Software\\Kestrova\\Other").Set("Recent", platform::RegValue::Text("x.log"));
  return hive;
}

void BM_WriteFullPadsHive(benchmark::State& state) {
  const platform::RegHive hive = FullHive();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = hive.Write();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["hive_mb"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_WriteFullPadsHive)->Unit(benchmark::kMillisecond);

void BM_ParseFullPadsHive(benchmark::State& state) {
  const std::string text = FullHive().Write();
  for (auto _ : state) {
    platform::RegHive hive("HKEY_CURRENT_USER", "HKCU");
    std::vector<std::string> problems;
    hive.Parse(text, problems);
    benchmark::DoNotOptimize(hive.FindKey(kPadKey));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFullPadsHive)->Unit(benchmark::kMillisecond);

// A hive folder of its own under the temporary folder, removed at the end.
class HiveFolder {
 public:
  HiveFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-registry-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~HiveFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The full hive on disk, read as the scratch pad's tick does when another viewer wrote it.
void BM_ReadFullPadsKey(benchmark::State& state) {
  const HiveFolder folder;
  platform::Registry registry(platform::Hive::CurrentUser, folder.Path());
  if (folder.Path().empty() || !registry.WriteValues(kPadKey, FullPads())) {
    state.SkipWithError("the hive cannot be written");
    return;
  }
  const auto size = static_cast<int64_t>(std::filesystem::file_size(registry.FilePath()));
  for (auto _ : state) benchmark::DoNotOptimize(registry.ReadKey(kPadKey));
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadFullPadsKey)->Unit(benchmark::kMillisecond);

// One pad's change written into the full hive: a locked read, the change, the write, fsync and
// rename, as the scratch pad's save does.
void BM_WriteOnePadOfFullPads(benchmark::State& state) {
  const HiveFolder folder;
  platform::Registry registry(platform::Hive::CurrentUser, folder.Path());
  if (folder.Path().empty() || !registry.WriteValues(kPadKey, FullPads())) {
    state.SkipWithError("the hive cannot be written");
    return;
  }
  std::string text = PadText(0);
  for (auto _ : state) {
    text[0] = text[0] == 'p' ? 'P' : 'p';
    if (!registry.WriteText(kPadKey, "ScratchPad1Memo", text)) {
      state.SkipWithError(registry.LastError().c_str());
      return;
    }
  }
  const auto size = static_cast<int64_t>(std::filesystem::file_size(registry.FilePath()));
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WriteOnePadOfFullPads)->Unit(benchmark::kMillisecond);

}  // namespace
