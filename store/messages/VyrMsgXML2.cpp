#include "store/messages/VyrMsgXML2.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "common/StrUtils.h"

namespace {

constexpr std::string_view kVersion2Root = "vyrxmlmsg2";

struct TypeNames {
  char letter;
  std::string_view written;   // the reply's type name
  std::string_view accepted;  // the request's type name; empty when consoles send none
};
constexpr TypeNames kTypeNames[] = {
    {'A', "connectresponse", ""},
    {'B', "txntoprocessrequest", ""},
    {'C', "stdreqmsgresponse", "stdreqmsgrequest"},
    {'D', "vyrclientconfigresponse", "vyrclientconfigrequest"},
    {'E', "vyrclientheartbeatresponse", "vyrclientheartbeatrequest"},
    {'F', "pellixsrvresponse", "pellixsrvrequest"},
    {'G', "vyrclientstatsresponse", "vyrclientstatsrequest"},
    {'H', "udpconnectresponse", "udpconnectrequest"},
    {'I', "retrievetracedataresponse", ""},
    {'J', "udpretrievetracefilesresponse", ""},
    {'K', "taskmanagementresponse", ""},
    {'L', "vyrsrvmanagementresponse", "vyrsrvmanagementrequest"},
    {'Y', "databasequery", "databasequery"},
};

const TypeNames* FindTypeLetter(std::string_view msgtype) {
  if (msgtype.empty()) return nullptr;
  for (const TypeNames& type : kTypeNames)
    if (type.letter == msgtype[0]) return &type;
  return nullptr;
}

// The item names of the XML forms in an open-addressing table, hashed without case, so a
// request's attributes find their items in a step or two rather than a walk of the whole list.
constexpr size_t kItemSlots = 1024;

constexpr uint32_t FoldedHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= static_cast<uint8_t>(c | 0x20);
    hash *= 16777619u;
  }
  return hash;
}

constexpr std::array<uint16_t, kItemSlots> kItemBySlot = [] {
  std::array<uint16_t, kItemSlots> slots{};  // item index + 1; 0 for a free slot
  for (size_t i = 0; i < kVyrXmlItemCount; ++i) {
    size_t slot = FoldedHash(kVyrItems[i].name) % kItemSlots;
    while (slots[slot] != 0) slot = (slot + 1) % kItemSlots;
    slots[slot] = static_cast<uint16_t>(i + 1);
  }
  return slots;
}();

void CopyExecProcessTasks(const TScheduledTaskList& from, TScheduledTaskList& to) {
  for (int i = 0; i < from.Count(); ++i) {
    const auto* task = dynamic_cast<const TExecProcessScheduledTask*>(&from.GetTask(i));
    if (task == nullptr) throw EVyrTaskTypeError();
    auto copy = std::make_unique<TExecProcessScheduledTask>("", "");
    copy->Assign(*task);
    to.Add(std::move(copy));
  }
}

template <typename Entry>
void Append(std::vector<Entry>& to, const std::vector<Entry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void CopySoftwareList(const TSoftwareDataList& from, TSoftwareDataList& to) {
  to.location = from.location;
  to.locationindicator = from.locationindicator;
  Append(to.Items, from.Items);
}

}  // namespace

std::optional<VyrItem> FindXMLItem(std::string_view name) {
  for (size_t slot = FoldedHash(name) % kItemSlots; kItemBySlot[slot] != 0;
       slot = (slot + 1) % kItemSlots) {
    const size_t index = kItemBySlot[slot] - 1u;
    if (SameText(kVyrItems[index].name, name)) return static_cast<VyrItem>(index);
  }
  return std::nullopt;
}

std::string_view GUIMsgTypeName(std::string_view msgtype) {
  const TypeNames* type = FindTypeLetter(msgtype);
  return type != nullptr ? type->written : std::string_view{};
}

std::string_view GUIMsgTypeLetter(std::string_view typeName) {
  for (const TypeNames& type : kTypeNames)
    if (!type.accepted.empty() && SameText(type.accepted, typeName))
      return std::string_view(&type.letter, 1);
  return {};
}

bool IsXMLMsgTypeLetter(std::string_view letter, bool request) {
  const TypeNames* type = letter.size() == 1 ? FindTypeLetter(letter) : nullptr;
  return type != nullptr && (!request || !type->accepted.empty());
}

void ConvertVyrMsgToGUIMsg(const TVyrMsg& msg, TVyrGUIMsg& guiMsg) {
  guiMsg.RootName = kVersion2Root;
  CopySoftwareList(msg.SoftwareDataList, guiMsg.SoftwareDataList);
  Append(guiMsg.CardDataList, msg.CardDataList);
  Append(guiMsg.PellixSRVClientList, msg.PellixSRVClientList);
  Append(guiMsg.PellixSRVRouteList, msg.PellixSRVRouteList);
  Append(guiMsg.PellixSRVLinkList, msg.PellixSRVLinkList);
  Append(guiMsg.PellixSRVLineList, msg.PellixSRVLineList);
  Append(guiMsg.LinkLineNames, msg.LinkLineNames);
  CopyExecProcessTasks(msg.TaskList, guiMsg.TaskList);
  guiMsg.MsgType = GUIMsgTypeName(msg.msgtype);
  for (size_t i = 0; i < kVyrXmlItemCount; ++i) {
    const std::string& text = msg.Item(static_cast<VyrItem>(i));
    if (!text.empty()) guiMsg.Attributes.Add(std::string(kVyrItems[i].name), text);
  }
}

void ConvertGUIMsgToVyrMsg(const TVyrGUIMsg& guiMsg, TVyrMsg& msg) {
  CopySoftwareList(guiMsg.SoftwareDataList, msg.SoftwareDataList);
  CopyExecProcessTasks(guiMsg.TaskList, msg.TaskList);
  if (const std::string_view letter = GUIMsgTypeLetter(guiMsg.MsgType); !letter.empty())
    msg.msgtype = letter;
  // One walk over the attributes; the first of each name wins, as a lookup by name would give.
  std::bitset<kVyrXmlItemCount> taken;
  for (int i = 0; i < guiMsg.Attributes.Count(); ++i) {
    const TNameValue& attribute = guiMsg.Attributes[i];
    const std::optional<VyrItem> item = FindXMLItem(attribute.Name);
    if (!item || taken.test(static_cast<size_t>(*item))) continue;
    taken.set(static_cast<size_t>(*item));
    msg.Item(*item) = attribute.Value;
  }
}

bool GetGUIMsgValue(const TVyrGUIMsg& guiMsg, std::string_view name, std::string& value) {
  const TNameValue* attribute = guiMsg.Attributes.Find(name, true);
  if (attribute == nullptr) return false;
  value = attribute->Value;
  return true;
}
