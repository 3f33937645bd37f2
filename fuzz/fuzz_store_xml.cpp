// Arbitrary bytes as a console's XML text (both versions), as a version-1 text for the hand
// scanner, and as the body of the standard-request, Pellix-Server and task-management messages
// in both directions. Whatever a read leaves in the record is written back out in every form
// that carries it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/messages/VyrMsgXML1.h"
#include "store/messages/VyrMsgXML2.h"
#include "store/messages/VyrXMLMsg.h"

namespace {

void WriteEveryForm(TVyrCLTSRVMsg& msg) {
  TVyrGUIMsg guiMsg;
  ConvertVyrMsgToGUIMsg(msg, guiMsg);
  guiMsg.GetXMLText();
  TVyrXMLMsg xmlMsg;
  ConvertVyrMsgToXMLMsg(msg, xmlMsg);
  xmlMsg.GetXMLText();
  std::string text;
  msg.BuildScheduledTaskManagementRequestorResponse(true, text);
  for (bool withHeader : {false, true}) {
    msg.BuildPellixCLTSettlementRequest(withHeader);
    msg.BuildPellixCLTLogonRequest(withHeader);
    msg.BuildPinpadManagementRequest(withHeader);
  }
  msg.BuildPellixSRVCommandRequest();
  msg.BuildRetrieveTraceDataRequest();
  msg.BuildVyrServerSoftwareDownloadPacket();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  WriteEveryForm(*TVyrCLTSRVMsg::CreateFromXML(text));
  TVyrXMLMsg scanned(text);
  scanned.GetXMLText();

  const std::string id(16, 'F');
  for (const std::string_view head : {"C0", "F", "K0", "I0", "M1"}) {
    const std::string message = id + std::string(head) + std::string(text);
    for (bool fromServer : {false, true}) {
      TVyrCLTSRVMsg msg;
      msg.UnpackMsg(message, fromServer);
      WriteEveryForm(msg);
    }
  }
  return 0;
}
