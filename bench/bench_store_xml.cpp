// Throughput of the management consoles' XML: a version-2 request of 50 items read into a
// record (the path every console request takes), and replies written in both versions.

#include <benchmark/benchmark.h>

#include <string>

#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/messages/VyrMsgXML1.h"
#include "store/messages/VyrMsgXML2.h"

namespace {

constexpr size_t kRequestItems = 50;

// Every fourth item of the XML forms, so the request spreads over the whole table.
std::string ConsoleRequest() {
  std::string text = "<vyrxmlmsg2>\r\n  <vyrsrvmanagementrequest";
  for (size_t i = 0; i < kRequestItems; ++i) {
    text += ' ';
    text += kVyrItems[i * 4].name;
    text += "=\"value &amp; " + std::to_string(1000 + i) + "\"";
  }
  return text + "/>\r\n</vyrxmlmsg2>";
}

void FillReply(TVyrMsg& msg) {
  for (size_t i = 0; i < kRequestItems; ++i)
    msg.Item(static_cast<VyrItem>(i * 4)) = "value " + std::to_string(1000 + i);
  msg.msgtype = "L";
}

void BM_ConsoleRequestToRecord(benchmark::State& state) {
  const std::string request = ConsoleRequest();
  for (auto _ : state) {
    const auto msg = TVyrCLTSRVMsg::CreateFromXML(request);
    if (msg->XMLVersion != 2 || msg->msgtype != "L") state.SkipWithError("not read");
    benchmark::DoNotOptimize(msg->caid.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.size()));
}
BENCHMARK(BM_ConsoleRequestToRecord);

void BM_RecordToVersion2Reply(benchmark::State& state) {
  TVyrMsg msg;
  FillReply(msg);
  for (auto _ : state) {
    TVyrGUIMsg guiMsg;
    ConvertVyrMsgToGUIMsg(msg, guiMsg);
    benchmark::DoNotOptimize(guiMsg.GetXMLText());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordToVersion2Reply);

void BM_RecordToVersion1Reply(benchmark::State& state) {
  TVyrMsg msg;
  FillReply(msg);
  for (auto _ : state) {
    TVyrXMLMsg xmlMsg;
    ConvertVyrMsgToXMLMsg(msg, xmlMsg);
    benchmark::DoNotOptimize(xmlMsg.GetXMLText());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordToVersion1Reply);

}  // namespace

BENCHMARK_MAIN();
