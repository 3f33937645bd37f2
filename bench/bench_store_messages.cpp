// Throughput of the store-client codec on its busiest path: a transaction read into a record,
// copied for the database queue and trimmed, and the reply built for it.

#include <benchmark/benchmark.h>

#include <string>

#include "store/messages/VyrCLTSRVMsg.h"

namespace {

// A transaction as a store client sends it: frame and 276-character body.
const std::string kTransaction =
    "CLT0000000000001B0"
    "ORIG000000000001SW 1.02         HW1234567890123420240101 123000PX01000123010124123005"
    "00APPROVED            12345678123456789012345W00350REF0000000000042000001000000000500"
    "0000000000000001004564000000000001                VISA                45A1B2C3020124CP"
    "0000001000010000012L";

void BM_UnpackTransaction(benchmark::State& state) {
  TVyrCLTSRVMsg msg;
  TVyrCLTSRVMsg copy;
  for (auto _ : state) {
    if (!msg.UnpackMsg(kTransaction, false)) state.SkipWithError("unpack failed");
    copy.Assign(msg);
    copy.TrimAll();
    benchmark::DoNotOptimize(copy.pan.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnpackTransaction);

void BM_BuildTransactionReply(benchmark::State& state) {
  TVyrCLTSRVMsg msg;
  msg.vyrclientid = "CLT0000000000001";
  msg.responsecode = "00";
  msg.nexttxndelaysecs = "0060";
  for (auto _ : state) benchmark::DoNotOptimize(msg.BuildTransactionResponse());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildTransactionReply);

}  // namespace

BENCHMARK_MAIN();
