// Card data masking, as every line of the server's trace, the log viewer's exports and the file
// interface's trace goes through it: bytes a second on texts of 64 KiB and 1 MiB. Target: at least
// 300 MB/s on trace lines. The throughput stays the same from 64 KiB to 1 MiB when masking is
// linear in the text; the runs of groups as long as the text are the cases a scan that tried
// each group with all those before it would slow down on.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/CardDataMask.h"

namespace {

// Lines as the server's trace writes them: card numbers unbroken and in groups beside expiries,
// lane numbers, dates, amounts, addresses and the store client's fixed-width texts.
constexpr std::string_view kTraceLines =
    "\"15/12/2026\",\"12:30:00:123\",\"TVyrServer\",\"ClientMsgQHandlerExecute\",\"2\","
    "\"VyrClientRecv(6440000100000004): M01002000000000123456000000000000000010001512202612300"
    "0\",\"\"\n"
    "\"15/12/2026\",\"12:30:00:125\",\"TVyrServerClientListItem\",\"HandleDBResponse\",\"2\","
    "\"responsetext=\"\"4532 0151 1283 0366 1225\"\" Amount 000012.50 Total 1250.00 CaID:["
    "123456789012345]\",\"\"\n"
    "\"15/12/2026\",\"12:30:00:131\",\"TVyrDBConnection\",\"ExecuteDBCommands\",\"2\","
    "\"Lane 2 4532-0151-1283-0366 stored 15/12/2026 12:30:00 PAN 4564456445644564\",\"\"\n"
    "\"15/12/2026\",\"12:30:01:002\",\"TQuilTCPServer\",\"Accept\",\"2\","
    "\"Connection accepted. SocketID:[7F00000100000004];PeerIP:[10.0.0.9];PeerPort:[40000];\","
    "\"\"\n";

enum class TextKind { traceLines, groupsOfFour, groupsOfThree, groupsOfOne };

std::string_view Piece(TextKind kind) {
  switch (kind) {
    case TextKind::traceLines:
      return kTraceLines;
    case TextKind::groupsOfFour:
      return "1234 ";
    case TextKind::groupsOfThree:
      return "123 ";  // the most windows that can end at one group
    case TextKind::groupsOfOne:
      return "1 ";
  }
  return {};
}

std::string Text(TextKind kind, size_t size) {
  const std::string_view piece = Piece(kind);
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

void BM_MaskCardData(benchmark::State& state, TextKind kind) {
  const std::string input = Text(kind, static_cast<size_t>(state.range(0)) * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(MaskCardData(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK_CAPTURE(BM_MaskCardData, trace_lines, TextKind::traceLines)
    ->ArgName("KiB")
    ->Arg(64)
    ->Arg(1024);
BENCHMARK_CAPTURE(BM_MaskCardData, groups_of_four, TextKind::groupsOfFour)
    ->ArgName("KiB")
    ->Arg(64)
    ->Arg(1024);
BENCHMARK_CAPTURE(BM_MaskCardData, groups_of_three, TextKind::groupsOfThree)
    ->ArgName("KiB")
    ->Arg(64)
    ->Arg(1024);
BENCHMARK_CAPTURE(BM_MaskCardData, groups_of_one, TextKind::groupsOfOne)
    ->ArgName("KiB")
    ->Arg(64)
    ->Arg(1024);

}  // namespace
