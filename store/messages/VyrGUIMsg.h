#pragma once

// XML version 2 of the management consoles: one message element under the root "vyrxmlmsg2",
// its attributes the message items, with child lists for the Pellix-Server groups and the card
// totals. Read and written through the XML wrapper (entity coding on); element and attribute
// names are compared without case when read.

#include <string>
#include <string_view>

#include "common/QuilLists.h"
#include "store/messages/VyrMsg.h"

// A member of a list entry and the name it travels under in an XML form.
template <typename Entry>
struct TVyrNamedMember {
  std::string_view name;
  std::string Entry::*member;
};

// The card-total members under the names both XML forms give them (version 1 writes only the
// first seven).
inline constexpr TVyrNamedMember<TVyrMsgCardData> kVyrCardDataMembers[] = {
    {"cardnameindex", &TVyrMsgCardData::cardnameindex},
    {"totalpurchaseamt", &TVyrMsgCardData::totalpurchaseamt},
    {"numberpurchase", &TVyrMsgCardData::numberpurchase},
    {"totalcashoutamt", &TVyrMsgCardData::totalcashoutamt},
    {"numbercashout", &TVyrMsgCardData::numbercashout},
    {"totalrefundamt", &TVyrMsgCardData::totalrefundamt},
    {"numberrefund", &TVyrMsgCardData::numberrefund},
    {"totalssign", &TVyrMsgCardData::totalssign},
    {"totalsamount", &TVyrMsgCardData::totalsamount},
    {"totalscount", &TVyrMsgCardData::totalscount},
};

// Used by one thread at a time; no locks.
class TVyrGUIMsg : public TVyrMsgLists {
 public:
  TVyrGUIMsg() = default;
  // CreateFromText: Parse when the text is not empty.
  explicit TVyrGUIMsg(std::string_view text);

  // Appends what the text holds: the root's name (Version "2" when it is exactly "vyrxmlmsg2",
  // else "1"), the first child's name and attributes in document order, and the entries of its
  // client, route, link, line and software lists. Card totals are not read. A malformed text
  // gives what the wrapper read before the fault; nothing is raised.
  void Parse(std::string_view text);
  // The root, the message element with one attribute per pair of Attributes, then the client,
  // route, link, line and card-total lists that are not empty, every member written. Software
  // entries, line names and tasks are not written.
  std::string GetXMLText() const;

  std::string RootName;
  std::string MsgType;  // the message element's name
  std::string Version;  // "1" or "2", set by Parse
  TNameValueList Attributes;
};
