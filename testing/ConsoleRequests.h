#pragma once

// What a management console sends storehub: requests in XML version 1 or 2, and the settings of
// a read-settings reply to write back changed. Test support only; the user links store_server.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/messages/VyrMsgItems.h"
#include "store/messages/VyrMsgXML2.h"
#include "store/messages/VyrXMLMsg.h"
#include "testing/StoreLane.h"

namespace testing_support {

using TItems = std::vector<std::pair<std::string, std::string>>;

// A console request in XML version 1 (type letter) or 2 (type name).
inline std::string Request(int version, const std::string& type, const TItems& items) {
  if (version == 1) {
    TVyrXMLMsg msg;
    msg.RootName = "vyrxmlmsg";
    msg.TypeName = type;
    for (const auto& [name, value] : items) msg.AddFieldValue(name, value);
    return msg.GetXMLText();
  }
  TVyrGUIMsg msg;
  msg.RootName = "vyrxmlmsg2";
  msg.MsgType = type;
  for (const auto& [name, value] : items) msg.Attributes.Add(name, value);
  return msg.GetXMLText();
}

inline std::string ManagementRequest(int version, const TItems& items) {
  return Request(version, version == 1 ? "L" : "vyrsrvmanagementrequest", items);
}

inline std::string QueryRequest(int version, const std::string& query) {
  return Request(version, version == 1 ? "Y" : "databasequery", {{"sqlquery", query}});
}

// Every settings item a reply carries, to be written back.
inline TItems SettingsItems(const TVyrCLTSRVMsg& reply) {
  TItems items;
  for (const TVyrItemInfo& info : kVyrItems) {
    const std::string_view name = info.name;
    VyrItem item{};
    if (name.starts_with("vyrsrvconfig") && FindXMLItem(name, item))
      items.emplace_back(std::string(name), reply.Item(item));
  }
  return items;
}

inline void Set(TItems& items, const std::string& name, const std::string& value) {
  for (auto& item : items)
    if (item.first == name) item.second = value;
}

// A console's write of the settings it reads now with `name` changed to `value` (version 2, the
// password kept unless `name` is it), sent without waiting for its reply; false when the read or
// the write could not be sent.
inline bool SendSettingWrite(StoreLane& console, const std::string& name,
                             const std::string& value) {
  if (!console.Send(ManagementRequest(2, {{"vyrsrvmanagementtype", "1"}}))) return false;
  const auto read = TVyrCLTSRVMsg::CreateFromXML(console.Read());
  if (!read) return false;
  TItems items = SettingsItems(*read);
  items.emplace_back("vyrsrvmanagementtype", "2");
  items.emplace_back("vyrsrvconfigdbPassword", "");
  Set(items, name, value);
  return console.Send(ManagementRequest(2, items));
}

// The same write, and its reply's response code; empty without a reply.
inline std::string WriteSetting(StoreLane& console, const std::string& name,
                                const std::string& value) {
  if (!SendSettingWrite(console, name, value)) return {};
  const auto reply = TVyrCLTSRVMsg::CreateFromXML(console.Read());
  return reply ? reply->responsecode : std::string();
}

}  // namespace testing_support
