/*
 * Converts between the store message record and a version-1 XML message. Writing walks tables that
 * pair element names with record member pointers, so each repeating group becomes repeated values
 * of its member elements; it then adds the tasks, the type letter, the stdreqtype digit and every
 * non-empty item. Reading rebuilds entry i of a group from value i of each member element, and the
 * tasks from their parallel elements. It then sets the items by resolving each field name through
 * FindXMLItem.
 */
#include "store/messages/VyrMsgXML1.h"

#include <algorithm>  // std::max
#include <bitset>
#include <memory>
#include <span>

#include "common/ConvertError.h"
#include "common/StrUtils.h"
#include "store/messages/VyrGUIMsg.h"  // TVyrNamedMember, kVyrCardDataMembers
#include "store/messages/VyrMsgXML2.h"
#include "store/messages/VyrTaskXML.h"

namespace {

constexpr std::string_view kVersion1Root = "vyrxmlmsg";

// A table's order is the order in which values are written within each entry, and the order in
// which ReadGroup indexes them.
constexpr TVyrNamedMember<TVyrMsgSoftwareData> kSoftwareMembers[] = {
    {"newsoftwarename", &TVyrMsgSoftwareData::name},
    {"newsoftwareversionnumber", &TVyrMsgSoftwareData::version},
};
// Writing takes only the first seven of kVyrCardDataMembers, but reading uses the whole table. So
// a card-total entry is read back only when every member of that table has an element with a value
// at its index.
constexpr size_t kWrittenCardMembers = 7;
constexpr TVyrNamedMember<TVyrMsgPellixSRVClient> kClientMembers[] = {
    {"pellixsrvclientid", &TVyrMsgPellixSRVClient::clientid},
    {"pellixsrvclientstatus", &TVyrMsgPellixSRVClient::clientstatus},
    {"pellixsrvclientaddress", &TVyrMsgPellixSRVClient::clientaddress},
    {"pellixsrvclienttxcount", &TVyrMsgPellixSRVClient::clienttxcount},
    {"pellixsrvclientrxcount", &TVyrMsgPellixSRVClient::clientrxcount},
};
constexpr TVyrNamedMember<TVyrMsgPellixSRVRoute> kRouteMembers[] = {
    {"pellixsrvroutename", &TVyrMsgPellixSRVRoute::name},
    {"pellixsrvrouteclientid", &TVyrMsgPellixSRVRoute::clientid},
    {"pellixsrvroutehostid", &TVyrMsgPellixSRVRoute::hostid},
    {"pellixsrvroutelinkname", &TVyrMsgPellixSRVRoute::linkname},
};
constexpr TVyrNamedMember<TVyrMsgPellixSRVLink> kLinkMembers[] = {
    {"pellixsrvlinkname", &TVyrMsgPellixSRVLink::name},
    {"pellixsrvlinkstatus", &TVyrMsgPellixSRVLink::linkstatus},
    {"pellixsrvlinklinename", &TVyrMsgPellixSRVLink::linklinename},
};
constexpr TVyrNamedMember<TVyrMsgPellixSRVLine> kLineMembers[] = {
    {"pellixsrvlinename", &TVyrMsgPellixSRVLine::name},
    {"pellixsrvlineltype", &TVyrMsgPellixSRVLine::lineltype},
    {"pellixsrvlinepriority", &TVyrMsgPellixSRVLine::linepriority},
    {"pellixsrvlinestatus", &TVyrMsgPellixSRVLine::linestatus},
};
constexpr std::string_view kLineNames = "pellixsrvlinklinenames";

template <typename Entry>
void WriteGroup(TVyrXMLMsg& xmlMsg, const std::vector<Entry>& entries,
                std::span<const TVyrNamedMember<Entry>> members) {
  for (const Entry& entry : entries)
    for (const auto& member : members) xmlMsg.AddFieldValue(member.name, entry.*member.member);
}

// Each task's values are made whole before any is added, so a task that cannot be written
// leaves no part of itself behind.
void WriteTasks(TVyrXMLMsg& xmlMsg, const TScheduledTaskList& tasks) {
  // One try wraps the whole loop, so after a failing task no later task is written either, while
  // tasks added earlier stay. TaskXMLValues builds all of a task's values before its first
  // AddFieldValue, which is what keeps a failed task out whole.
  try {
    for (int i = 0; i < tasks.Count(); ++i)
      for (const TVyrTaskXMLValue& value : TaskXMLValues(tasks.GetTask(i), i))
        xmlMsg.AddFieldValue(TaskXMLName(value.field), value.text);
  } catch (const EConvertError&) {
    // The group ends at the task that cannot be written; the message goes on without it.
  }
}

// The values of a group's member elements, in member order; a missing element has none.
template <typename Entry>
std::vector<const std::vector<std::string>*> MemberValues(
    const TVyrXMLMsg& xmlMsg, std::span<const TVyrNamedMember<Entry>> members) {
  // It is static, so a missing element still gets a pointer that stays valid; its size of 0 ends
  // ReadGroup at the first entry.
  static const std::vector<std::string> kNone;
  std::vector<const std::vector<std::string>*> values;
  for (const auto& member : members) {
    const TVyrXMLMsgField* field = xmlMsg.FindField(member.name);
    values.push_back(field != nullptr ? &field->Values : &kNone);
  }
  return values;
}

// Reads `count` entries, value i of every member making entry i; the group ends at the first
// entry that lacks a value.
template <typename Entry>
void ReadGroup(const TVyrXMLMsg& xmlMsg, std::string_view countName, std::vector<Entry>& entries,
               std::span<const TVyrNamedMember<Entry>> members) {
  std::string count;
  GetXMLMsgValue(xmlMsg, countName, count);
  // A missing, empty or non-numeric count reads as 0, and a negative one is clamped to 0 below, so
  // no entries are read.
  const int n = StrToIntDef(count, 0);
  const auto values = MemberValues(xmlMsg, members);
  for (size_t i = 0; i < static_cast<size_t>(std::max(n, 0)); ++i) {
    Entry entry;
    for (size_t m = 0; m < members.size(); ++m) {
      // This returns rather than breaks: a count of 3 with one member holding only 2 values keeps
      // 2 entries and drops the half-built third. Entries the list already held stay, since new
      // ones are appended.
      if (i >= values[m]->size()) return;
      entry.*members[m].member = (*values[m])[i];
    }
    entries.push_back(std::move(entry));
  }
}

// One task per taskindex value; reading ends at the first task that lacks a value or holds a
// number that is not an integer, or at once when the parameters do not pair with the indexes.
void ReadTasks(const TVyrXMLMsg& xmlMsg, TScheduledTaskList& tasks) {
  using enum TVyrTaskXMLField;
  std::array<const TVyrXMLMsgField*, kVyrTaskXMLNames.size()> fields{};
  for (size_t f = 0; f < fields.size(); ++f) fields[f] = xmlMsg.FindField(kVyrTaskXMLNames[f]);
  auto countOf = [&](TVyrTaskXMLField field) {
    const TVyrXMLMsgField* values = fields[static_cast<size_t>(field)];
    return values != nullptr ? values->Values.size() : 0;
  };
  const size_t count = countOf(taskindex);
  // Indexes and parameters must pair one to one: 3 taskindex values with 2 taskexecparams values
  // read no task at all.
  if (countOf(taskexecparams) != count) return;
  for (size_t i = 0; i < count; ++i) {
    auto task = std::make_unique<TExecProcessScheduledTask>("", "");
    // Fields that come before taskfirstrun in enum order are not applied to the task.
    for (size_t f = static_cast<size_t>(taskfirstrun); f < fields.size(); ++f) {
      const auto field = static_cast<TVyrTaskXMLField>(f);
      if (i >= countOf(field)) return;
      // A missing value, or one SetTaskXMLValue rejects, ends reading. The half-filled task is
      // freed with its unique_ptr, and tasks already added stay.
      if (!SetTaskXMLValue(*task, field, fields[f]->Values[i])) return;
    }
    tasks.Add(std::move(task));
  }
}

}  // namespace

void ConvertVyrMsgToXMLMsg(const TVyrMsg& msg, TVyrXMLMsg& xmlMsg) {
  xmlMsg.RootName = kVersion1Root;
  WriteGroup<TVyrMsgSoftwareData>(xmlMsg, msg.SoftwareDataList.Items, kSoftwareMembers);
  WriteGroup<TVyrMsgCardData>(xmlMsg, msg.CardDataList,
                              std::span(kVyrCardDataMembers).first(kWrittenCardMembers));
  WriteGroup<TVyrMsgPellixSRVClient>(xmlMsg, msg.PellixSRVClientList, kClientMembers);
  WriteGroup<TVyrMsgPellixSRVRoute>(xmlMsg, msg.PellixSRVRouteList, kRouteMembers);
  WriteGroup<TVyrMsgPellixSRVLink>(xmlMsg, msg.PellixSRVLinkList, kLinkMembers);
  WriteGroup<TVyrMsgPellixSRVLine>(xmlMsg, msg.PellixSRVLineList, kLineMembers);
  for (const std::string& name : msg.LinkLineNames) xmlMsg.AddFieldValue(kLineNames, name);
  WriteTasks(xmlMsg, msg.TaskList);
  // Any letter of the type table is written. An empty msgtype, or one whose first letter is not in
  // the table, leaves TypeName empty.
  xmlMsg.TypeName = IsXMLMsgTypeLetter(msg.msgtype.substr(0, 1), false) ? msg.msgtype.substr(0, 1)
                                                                        : std::string();
  // Only a first character from 1 to 8 is sent, and only that character: "35" gives "3", while "9"
  // or an empty stdreqtype adds no element.
  if (!msg.stdreqtype.empty() && msg.stdreqtype[0] >= '1' && msg.stdreqtype[0] <= '8')
    xmlMsg.AddFieldValue("stdreqtype", msg.stdreqtype.substr(0, 1));
  for (size_t i = 0; i < kVyrXmlItemCount; ++i) {
    const std::string& text = msg.Item(static_cast<VyrItem>(i));
    if (!text.empty()) xmlMsg.AddFieldValue(kVyrItems[i].name, text);
  }
}

void ConvertXMLMsgToVyrMsg(const TVyrXMLMsg& xmlMsg, TVyrMsg& msg) {
  ReadGroup<TVyrMsgSoftwareData>(xmlMsg, "numberoffiles", msg.SoftwareDataList.Items,
                                 kSoftwareMembers);
  ReadGroup<TVyrMsgCardData>(xmlMsg, "numberofcardtotals", msg.CardDataList, kVyrCardDataMembers);
  ReadTasks(xmlMsg, msg.TaskList);
  // Only letters that have a request type name are taken; any other name leaves msgtype as it was.
  if (IsXMLMsgTypeLetter(xmlMsg.TypeName, true)) msg.msgtype = xmlMsg.TypeName;
  // One walk over the fields; the first of each name wins, as a lookup by name would give.
  std::bitset<kVyrXmlItemCount> taken;
  for (const TVyrXMLMsgField& field : xmlMsg.Fields) {
    VyrItem item;
    if (!FindXMLItem(field.Name, item) || taken.test(static_cast<size_t>(item))) continue;
    // The bit is set on the first field of an item's name even when that field has no values, so a
    // later field for the same item never fills it. Names match ignoring case, so "MsgType" and
    // "msgtype" are the same item.
    taken.set(static_cast<size_t>(item));
    if (!field.Values.empty()) msg.Item(item) = field.Values.front();
  }
}

bool GetXMLMsgValue(const TVyrXMLMsg& xmlMsg, std::string_view name, std::string& value) {
  const TVyrXMLMsgField* field = xmlMsg.FindField(name);
  // An element with no values counts as absent, and `value` is left untouched.
  if (field == nullptr || field->Values.empty()) return false;
  value = field->Values.front();
  return true;
}
