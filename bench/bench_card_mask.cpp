// Card data masking, as every line of the server's trace, the log viewer's exports and the file
// interface's trace goes through it: bytes a second on texts of 64 KiB and 1 MiB. Target: at least
// 300 MB/s on trace lines. The throughput stays the same from 64 KiB to 1 MiB when masking is
// linear in the text; the runs of groups as long as the text (joined by blanks or by character
// references) are the cases a scan that tried each group with all those before it would slow
// down on.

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

// Lines that quote a console's XML text and a store client's text, where groups are joined by
// character references, tabs (escaped by the line after masking) and non-breaking spaces, beside
// amounts, dates and times.
constexpr std::string_view kJoinedLines =
    "\"15/12/2026\",\"12:30:02:004\",\"TVyrServerManagement\",\"VyrGUISocketsClientMessage\","
    "\"2\",\"GUIClientRecv(0000000000000003): <vyrxmlmsg2 msgtype=\"\"stdreqmsgrequest\"\" "
    "pinpaddata=\"\"4532&#9;0151&#9;1283&#9;0366\"\" amount=\"\"12.50 110.00 10.25\"\" "
    "period=\"\"11/12/2026 - 12/12/2026\"\" text=\"\"4564&#160;4564&#160;4564&#160;4564\"\"/>\","
    "\"\"\n"
    "\"15/12/2026\",\"12:30:02:011\",\"TVyrServer\",\"ClientMsgQHandlerExecute\",\"2\","
    "\"VyrClientRecv(6440000100000004): LANE01          B0  14122026 101507P 4532\t0151\t1283\t"
    "0366 4564\xA0"
    "4564\xA0"
    "4564\xA0"
    "4564 000000150 000001000\",\"\"\n";

enum class TextKind {
  traceLines,
  joinedLines,
  groupsOfFour,
  groupsOfThree,
  groupsOfThreeByReferences,
  groupsOfOne
};

std::string_view Piece(TextKind kind) {
  switch (kind) {
    case TextKind::traceLines:
      return kTraceLines;
    case TextKind::joinedLines:
      return kJoinedLines;
    case TextKind::groupsOfFour:
      return "1234 ";
    case TextKind::groupsOfThree:
      return "123 ";  // the most windows that can end at one group
    case TextKind::groupsOfThreeByReferences:
      return "123&#160;";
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
BENCHMARK_CAPTURE(BM_MaskCardData, joined_lines, TextKind::joinedLines)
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
BENCHMARK_CAPTURE(BM_MaskCardData, groups_of_three_by_references,
                  TextKind::groupsOfThreeByReferences)
    ->ArgName("KiB")
    ->Arg(64)
    ->Arg(1024);
BENCHMARK_CAPTURE(BM_MaskCardData, groups_of_one, TextKind::groupsOfOne)
    ->ArgName("KiB")
    ->Arg(64)
    ->Arg(1024);

}  // namespace
