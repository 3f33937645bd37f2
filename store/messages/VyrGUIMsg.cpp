/*
 * Converts a TVyrGUIMsg to and from its XML text. Tables pair each list-entry member with the
 * attribute name it is stored under. Parse reads the root's name, derives Version from it, copies
 * the first child element's name and attributes, then offers each child of that element to every
 * list reader. GetXMLText rebuilds the root, the message element and its attributes, then writes
 * each non-empty list. The client, route, link and line tables serve both directions, so those
 * entries are written and read under the same attribute names.
 */
#include "store/messages/VyrGUIMsg.h"

#include <span>
#include <vector>

#include "common/StrUtils.h"
#include "common/VyrXmlParser.h"

namespace {

// The comparison with this name is exact and case-sensitive, so a root spelled "VYRXMLMSG2" gives
// Version "1".
constexpr std::string_view kVersion2Root = "vyrxmlmsg2";

// The order of a table is the order of the attributes in each written entry element, as the test's
// expected text shows.
constexpr TVyrNamedMember<TVyrMsgPellixSRVClient> kClientMembers[] = {
    {"clientid", &TVyrMsgPellixSRVClient::clientid},
    {"clientstatus", &TVyrMsgPellixSRVClient::clientstatus},
    {"clientaddress", &TVyrMsgPellixSRVClient::clientaddress},
    {"clienttxcount", &TVyrMsgPellixSRVClient::clienttxcount},
    {"clientrxcount", &TVyrMsgPellixSRVClient::clientrxcount},
};
constexpr TVyrNamedMember<TVyrMsgPellixSRVRoute> kRouteMembers[] = {
    {"name", &TVyrMsgPellixSRVRoute::name},
    {"clientid", &TVyrMsgPellixSRVRoute::clientid},
    {"hostid", &TVyrMsgPellixSRVRoute::hostid},
    {"linkname", &TVyrMsgPellixSRVRoute::linkname},
};
constexpr TVyrNamedMember<TVyrMsgPellixSRVLink> kLinkMembers[] = {
    {"name", &TVyrMsgPellixSRVLink::name},
    {"linkstatus", &TVyrMsgPellixSRVLink::linkstatus},
    {"linklinename", &TVyrMsgPellixSRVLink::linklinename},
};
constexpr TVyrNamedMember<TVyrMsgPellixSRVLine> kLineMembers[] = {
    {"name", &TVyrMsgPellixSRVLine::name},
    {"lineltype", &TVyrMsgPellixSRVLine::lineltype},
    {"linepriority", &TVyrMsgPellixSRVLine::linepriority},
    {"linestatus", &TVyrMsgPellixSRVLine::linestatus},
};
constexpr TVyrNamedMember<TVyrMsgSoftwareData> kSoftwareMembers[] = {
    {"name", &TVyrMsgSoftwareData::name},
    {"version", &TVyrMsgSoftwareData::version},
};

// A list of the message element: its element name and its entries' element name.
struct ListNames {
  std::string_view list;
  std::string_view entry;
};
// Written exactly as given; when read, they are matched without case through SameText.
constexpr ListNames kClients{"pellixsrvclientlist", "pellixsrvclient"};
constexpr ListNames kRoutes{"pellixsrvroutelist", "pellixsrvroute"};
constexpr ListNames kLinks{"pellixsrvlinklist", "pellixsrvlink"};
constexpr ListNames kLines{"pellixsrvlinelist", "pellixsrvline"};
constexpr ListNames kCards{"carddatalist", "carddata"};
constexpr ListNames kSoftware{"softwaredatalist", "softwareitem"};

template <typename Entry>
void WriteList(TVyrXmlNode& message, const ListNames& names, const std::vector<Entry>& entries,
               std::span<const TVyrNamedMember<Entry>> members) {
  // An empty list writes no list element at all, so a message with no attributes and no entries
  // comes out self-closing, e.g. "<databasequery/>".
  if (entries.empty()) return;
  TVyrXmlNode* list = message.AppendChild(std::string(names.list));
  for (const Entry& entry : entries) {
    TVyrXmlNode* node = list->AppendChild(std::string(names.entry));
    // Every member in the table is written, even an empty one: client "c2" gets clientstatus=""
    // and the other empty attributes.
    for (const auto& member : members) node->SetAttribute(member.name, entry.*member.member);
  }
}

// When `list` is this list: an entry for each of its children named like the list's entries.
template <typename Entry>
void ReadList(const TVyrXmlNode& list, const ListNames& names, std::vector<Entry>& entries,
              std::span<const TVyrNamedMember<Entry>> members) {
  // Parse passes each child to every reader, so this check makes all readers but the matching one
  // return at once. A child matching no reader, such as carddatalist, adds nothing.
  if (!SameText(list.Name(), names.list)) return;
  for (const auto& node : list.Children()) {
    // Children with other names, e.g. "somethingelse" inside the route list, are skipped without
    // adding an entry.
    if (!SameText(node->Name(), names.entry)) continue;
    Entry& entry = entries.emplace_back();
    // Attributes not in the table are dropped. A table member missing from the node takes what
    // GetAttribute returns, which the tests show is empty text.
    for (const auto& member : members) entry.*member.member = node->GetAttribute(member.name);
  }
}

}  // namespace

TVyrGUIMsg::TVyrGUIMsg(std::string_view text) {
  // With empty text every field keeps its default, so Version stays empty rather than becoming
  // "1".
  if (!text.empty()) Parse(text);
}

void TVyrGUIMsg::Parse(std::string_view text) {
  TVyrXmlParser document(text);
  RootName = document.Name();
  // Version is replaced on each call, while attributes and list entries build up across calls.
  Version.assign(1, RootName == kVersion2Root ? '2' : '1');
  // Only the root's first child is read, and later siblings are ignored. When the root has no
  // child, MsgType keeps its previous value.
  TVyrXmlNode* message = document.GetNode(0);
  if (message == nullptr) return;
  MsgType = message->Name();
  // Attributes are moved out of the node in document order. Add appends them, so pairs from an
  // earlier Parse remain ahead of them.
  for (TVyrXmlAttribute& attribute : message->TakeAttributes())
    Attributes.Add(std::move(attribute.Name), std::move(attribute.Value));
  for (const auto& list : message->Children()) {
    ReadList<TVyrMsgPellixSRVClient>(*list, kClients, PellixSRVClientList, kClientMembers);
    ReadList<TVyrMsgPellixSRVRoute>(*list, kRoutes, PellixSRVRouteList, kRouteMembers);
    ReadList<TVyrMsgPellixSRVLink>(*list, kLinks, PellixSRVLinkList, kLinkMembers);
    ReadList<TVyrMsgPellixSRVLine>(*list, kLines, PellixSRVLineList, kLineMembers);
    ReadList<TVyrMsgSoftwareData>(*list, kSoftware, SoftwareDataList.Items, kSoftwareMembers);
  }
}

std::string TVyrGUIMsg::GetXMLText() const {
  TVyrXmlParser document;
  document.SetName(RootName);
  TVyrXmlNode& message = *document.AppendChild(MsgType);
  // Pairs are written in insertion order. The wrapper entity-codes the values, e.g. "&" becomes
  // "&amp;".
  for (int i = 0; i < Attributes.Count(); ++i)
    message.SetAttribute(Attributes[i].Name, Attributes[i].Value);
  WriteList<TVyrMsgPellixSRVClient>(message, kClients, PellixSRVClientList, kClientMembers);
  WriteList<TVyrMsgPellixSRVRoute>(message, kRoutes, PellixSRVRouteList, kRouteMembers);
  WriteList<TVyrMsgPellixSRVLink>(message, kLinks, PellixSRVLinkList, kLinkMembers);
  WriteList<TVyrMsgPellixSRVLine>(message, kLines, PellixSRVLineList, kLineMembers);
  // Card totals use the shared header table, so all ten members are written. The software list has
  // no writer here.
  WriteList<TVyrMsgCardData>(message, kCards, CardDataList, kVyrCardDataMembers);
  return document.GetXMLText();
}
