/*
 * Implements TVyrMsg's per-item access, clear, copy and trim, plus the helpers that append list
 * entries. The VYR_MSG_ITEMS macro is expanded twice. The first expansion builds kItemAccess, a
 * table indexed by VyrItem that points at either a TVyrMsg string or a software-list string. The
 * second builds AllRecordTexts, a compile-time list of the record's strings with their flags.
 * Clear, Assign and TrimAll combine that list with explicit statements for the containers, flags
 * and counters. A new macro item therefore reaches the table and the walks on its own, while a new
 * container must be handled here by hand.
 */
#include "store/messages/VyrMsg.h"

#include <initializer_list>

#include "common/StrUtils.h"

namespace {

// In each entry exactly one pointer is set; Item chooses between them by testing member for null.
struct ItemAccess {
  std::string TVyrMsg::*member;                // set for record items
  std::string TSoftwareDataList::*listMember;  // set for the software list's texts
};

#define RECORD_ACCESS(name, flags) ItemAccess{&TVyrMsg::name, nullptr},
#define LIST_ACCESS(name, flags) ItemAccess{nullptr, &TSoftwareDataList::name},
// Entries follow the macro's item order, and Item indexes the table by the VyrItem's numeric
// value.
constexpr std::array<ItemAccess, kVyrItemCount> kItemAccess{
    VYR_MSG_ITEMS(RECORD_ACCESS, LIST_ACCESS)};
#undef RECORD_ACCESS
#undef LIST_ACCESS

// Returns at once when both end bytes are above 32, skipping TrimView. Otherwise, for " ab ":
// start is 1 and the size is 2. Erasing from 3 leaves " ab", then erasing 1 byte at 0 gives "ab".
// The tail is erased first so that start still points into the text. An all-blank text is cleared.
void TrimInPlace(std::string& text) {
  if (text.empty()) return;
  if (static_cast<unsigned char>(text.front()) > 32 && static_cast<unsigned char>(text.back()) > 32)
    return;
  const std::string_view trimmed = TrimView(text);
  if (trimmed.empty()) {
    text.clear();
    return;
  }
  const auto start = static_cast<size_t>(trimmed.data() - text.data());
  text.erase(start + trimmed.size());
  text.erase(0, start);
}

// Skips the write when the text is already empty.
[[gnu::always_inline]] inline void ClearText(std::string& text) {
  if (!text.empty()) text.clear();
}

// Assigns only when either side holds text; two empty strings cost nothing.
[[gnu::always_inline]] inline void CopyText(std::string& to, const std::string& from) {
  if (!from.empty() || !to.empty()) to = from;
}

// Items flagged kVyrItemKeepBlanks are left untouched; the test is decided at compile time, so no
// code is emitted for them.
template <uint8_t Flags>
[[gnu::always_inline]] inline void TrimText(std::string& text) {
  if constexpr ((Flags & kVyrItemKeepBlanks) == 0) {
    if (!text.empty()) TrimInPlace(text);
  }
}

// Carries a member pointer and its flags as compile-time constants, so each item is a distinct
// type in the pack.
template <auto Member, uint8_t Flags>
struct RecordText {
  static constexpr auto member = Member;
  static constexpr uint8_t flags = Flags;
};

// Clear, Assign and TrimAll visit every text of the record, most of them empty. The walks are
// unrolled at compile time: each text gets its own test at a fixed offset, which the processor
// predicts per item where one loop over a table would mispredict on every non-empty item. (A
// braced list rather than a fold expression: a fold of this many terms is too deep for clang.)
template <typename... Texts>
struct RecordTexts {
  // The comma operator turns each void call into an int 0 so that it can fill the braced list.
  static void Clear(TVyrMsg& msg) { Each{(ClearText(msg.*Texts::member), 0)...}; }
  static void Assign(TVyrMsg& to, const TVyrMsg& from) {
    Each{(CopyText(to.*Texts::member, from.*Texts::member), 0)...};
  }
  static void Trim(TVyrMsg& msg) { Each{(TrimText<Texts::flags>(msg.*Texts::member), 0)...}; }

 private:
  // Evaluates its arguments left to right and drops them.
  struct Each {
    Each(std::initializer_list<int>) {}
  };
};

// Every RECORD_TEXT expansion begins with a comma, so the leading void fills Marker and is
// discarded. For example, items A and B give AfterMarker<void, RecordText<A>, RecordText<B>>.
template <typename Marker, typename... Texts>
struct AfterMarker {
  using type = RecordTexts<Texts...>;
};

#define RECORD_TEXT(name, flags) , RecordText<&TVyrMsg::name, flags>
#define NOT_A_RECORD_TEXT(name, flags)
using AllRecordTexts = AfterMarker<void VYR_MSG_ITEMS(RECORD_TEXT, NOT_A_RECORD_TEXT)>::type;
#undef RECORD_TEXT
#undef NOT_A_RECORD_TEXT

// A comma fold trims every named member of each entry in turn; no keep-blanks flag applies to list
// entries.
template <typename Entry, typename... Members>
void TrimEntries(std::vector<Entry>& list, Members... members) {
  for (Entry& entry : list) (TrimInPlace(entry.*members), ...);
}

}  // namespace

void TSoftwareDataList::AddSoftwareItem(std::string_view name, std::string_view version) {
  Items.push_back({std::string(name), std::string(version)});
}

const TVyrMsgSoftwareData* TSoftwareDataList::GetSoftwareItem(size_t index) const {
  // Any index past the end, including any index on an empty list, gives nullptr.
  return index < Items.size() ? &Items[index] : nullptr;
}

// Transaction flags start as '0' characters, the same state Clear restores.
TVyrMsg::TVyrMsg() { TransactionFlags.fill('0'); }

std::string& TVyrMsg::Item(VyrItem item) {
  const ItemAccess& access = kItemAccess[static_cast<size_t>(item)];
  // Returns a reference to a member of this message, which stays valid for the message's lifetime.
  return access.member != nullptr ? this->*access.member : SoftwareDataList.*access.listMember;
}

const std::string& TVyrMsg::Item(VyrItem item) const {
  return const_cast<TVyrMsg*>(this)->Item(item);
}

// Afterwards SocketID is 0 and XMLVersion is 1, and every record text is empty.
void TVyrMsg::Clear() {
  CardDataList.clear();
  SoftwareDataList.Items.clear();
  PellixSRVClientList.clear();
  PellixSRVRouteList.clear();
  PellixSRVLinkList.clear();
  PellixSRVLineList.clear();
  LinkLineNames.clear();
  TransactionFlags.fill('0');
  AllRecordTexts::Clear(*this);
  SocketID = 0;
  XMLVersion = 1;
}

void TVyrMsg::Assign(const TVyrMsg& source) {
  // Assigning a message to itself returns at once and changes nothing.
  if (&source == this) return;
  TransactionFlags = source.TransactionFlags;
  // The software list is copied whole, including its location texts, which are not part of the
  // record walk.
  SoftwareDataList = source.SoftwareDataList;
  CardDataList = source.CardDataList;
  PellixSRVClientList = source.PellixSRVClientList;
  PellixSRVRouteList = source.PellixSRVRouteList;
  PellixSRVLinkList = source.PellixSRVLinkList;
  PellixSRVLineList = source.PellixSRVLineList;
  SocketID = source.SocketID;
  XMLVersion = source.XMLVersion;
  AllRecordTexts::Assign(*this, source);
}

// Record texts honour the keep-blanks flag, but the software location texts and every list-entry
// member are trimmed unconditionally.
void TVyrMsg::TrimAll() {
  AllRecordTexts::Trim(*this);
  TrimInPlace(SoftwareDataList.location);
  TrimInPlace(SoftwareDataList.locationindicator);
  TrimEntries(SoftwareDataList.Items, &TVyrMsgSoftwareData::name, &TVyrMsgSoftwareData::version);
  TrimEntries(CardDataList, &TVyrMsgCardData::cardnameindex, &TVyrMsgCardData::totalpurchaseamt,
              &TVyrMsgCardData::numberpurchase, &TVyrMsgCardData::totalcashoutamt,
              &TVyrMsgCardData::numbercashout, &TVyrMsgCardData::totalrefundamt,
              &TVyrMsgCardData::numberrefund, &TVyrMsgCardData::totalssign,
              &TVyrMsgCardData::totalsamount, &TVyrMsgCardData::totalscount);
  TrimEntries(PellixSRVClientList, &TVyrMsgPellixSRVClient::clientid,
              &TVyrMsgPellixSRVClient::clientstatus, &TVyrMsgPellixSRVClient::clientaddress,
              &TVyrMsgPellixSRVClient::clienttxcount, &TVyrMsgPellixSRVClient::clientrxcount);
  TrimEntries(PellixSRVRouteList, &TVyrMsgPellixSRVRoute::name, &TVyrMsgPellixSRVRoute::clientid,
              &TVyrMsgPellixSRVRoute::hostid, &TVyrMsgPellixSRVRoute::linkname);
  TrimEntries(PellixSRVLinkList, &TVyrMsgPellixSRVLink::name, &TVyrMsgPellixSRVLink::linkstatus,
              &TVyrMsgPellixSRVLink::linklinename);
  TrimEntries(PellixSRVLineList, &TVyrMsgPellixSRVLine::name, &TVyrMsgPellixSRVLine::lineltype,
              &TVyrMsgPellixSRVLine::linepriority, &TVyrMsgPellixSRVLine::linestatus);
}

// The views are copied into owned strings, so the caller's buffers need not outlive the call; the
// same holds for the other Add helpers.
void TVyrMsgLists::AddCardData(std::string_view cardnameindex, std::string_view totalpurchaseamt,
                               std::string_view numberpurchase, std::string_view totalcashoutamt,
                               std::string_view numbercashout, std::string_view totalrefundamt,
                               std::string_view numberrefund, std::string_view totalssign,
                               std::string_view totalsamount, std::string_view totalscount) {
  CardDataList.push_back({std::string(cardnameindex), std::string(totalpurchaseamt),
                          std::string(numberpurchase), std::string(totalcashoutamt),
                          std::string(numbercashout), std::string(totalrefundamt),
                          std::string(numberrefund), std::string(totalssign),
                          std::string(totalsamount), std::string(totalscount)});
}

void TVyrMsgLists::AddPellixSRVClient(std::string_view clientid, std::string_view clientstatus,
                                      std::string_view clientaddress,
                                      std::string_view clienttxcount,
                                      std::string_view clientrxcount) {
  PellixSRVClientList.push_back({std::string(clientid), std::string(clientstatus),
                                 std::string(clientaddress), std::string(clienttxcount),
                                 std::string(clientrxcount)});
}

void TVyrMsgLists::AddPellixSRVRoute(std::string_view name, std::string_view clientid,
                                     std::string_view hostid, std::string_view linkname) {
  PellixSRVRouteList.push_back(
      {std::string(name), std::string(clientid), std::string(hostid), std::string(linkname)});
}

void TVyrMsgLists::AddPellixSRVLink(std::string_view name, std::string_view linkstatus,
                                    std::string_view linklinename) {
  PellixSRVLinkList.push_back(
      {std::string(name), std::string(linkstatus), std::string(linklinename)});
}

void TVyrMsgLists::AddPellixSRVLine(std::string_view name, std::string_view lineltype,
                                    std::string_view linepriority, std::string_view linestatus) {
  PellixSRVLineList.push_back({std::string(name), std::string(lineltype), std::string(linepriority),
                               std::string(linestatus)});
}
