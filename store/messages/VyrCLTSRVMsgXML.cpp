#include <exception>

#include "common/StrUtils.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/messages/VyrMsgXML1.h"
#include "store/messages/VyrMsgXML2.h"
#include "store/messages/VyrXMLMsg.h"

std::unique_ptr<TVyrCLTSRVMsg> TVyrCLTSRVMsg::CreateFromXML(std::string_view text) {
  auto msg = std::make_unique<TVyrCLTSRVMsg>();
  try {
    const TVyrGUIMsg guiMsg(text);
    msg->XMLVersion = StrToIntDef(guiMsg.Version, 1);
    if (msg->XMLVersion == 1)
      ConvertXMLMsgToVyrMsg(TVyrXMLMsg(text), *msg);
    else
      ConvertGUIMsgToVyrMsg(guiMsg, *msg);
  } catch (const std::exception&) {
    // A console's text fills what it can; the message keeps what was filled before the fault.
  }
  return msg;
}
