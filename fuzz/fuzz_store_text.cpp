// Arbitrary bytes as a fixed-width store-client text, read in both directions; whatever a read
// leaves in the record is then copied, trimmed and built again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/messages/VyrCLTSRVMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool fromServer : {false, true}) {
    TVyrCLTSRVMsg msg;
    msg.UnpackMsg(text, fromServer);
    TVyrCLTSRVMsg copy;
    copy.Assign(msg);
    copy.TrimAll();
    msg.BuildVyrCLTConnectResponse();
    msg.BuildTransactionResponse();
    msg.BuildExceptionResponse();
    msg.BuildVyrCLTConfigRequest();
    msg.BuildVyrCLTHeartbeatRequest();
    msg.BuildVyrCLTStatsRequest();
  }
  return 0;
}
