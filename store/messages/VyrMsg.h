#pragma once

// The store message record: the one in-memory form of every message the store server exchanges
// with store clients, consoles and its database layer. One text member per item of kVyrItems
// (empty when absent), two integers, eight transaction flags and the repeating groups. Every
// codec fills or reads the same items, so a message read in one form can be written in another.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/messages/VyrMsgItems.h"
#include "store/messages/VyrScheduler.h"

struct TVyrMsgSoftwareData {
  std::string name;
  std::string version;
};

struct TVyrMsgCardData {
  std::string cardnameindex;
  std::string totalpurchaseamt;
  std::string numberpurchase;
  std::string totalcashoutamt;
  std::string numbercashout;
  std::string totalrefundamt;
  std::string numberrefund;
  std::string totalssign;
  std::string totalsamount;
  std::string totalscount;
};

struct TVyrMsgPellixSRVClient {
  std::string clientid;
  std::string clientstatus;
  std::string clientaddress;
  std::string clienttxcount;
  std::string clientrxcount;
};

struct TVyrMsgPellixSRVRoute {
  std::string name;
  std::string clientid;
  std::string hostid;
  std::string linkname;
};

struct TVyrMsgPellixSRVLink {
  std::string name;
  std::string linkstatus;
  std::string linklinename;
};

struct TVyrMsgPellixSRVLine {
  std::string name;
  std::string lineltype;
  std::string linepriority;
  std::string linestatus;
};

// The software entries of a heartbeat, with the location they are fetched from.
struct TSoftwareDataList {
  void AddSoftwareItem(std::string_view name, std::string_view version);
  // nullptr when the index is not below the count.
  const TVyrMsgSoftwareData* GetSoftwareItem(size_t index) const;

  std::vector<TVyrMsgSoftwareData> Items;
  std::string location;           // up to 120 characters
  std::string locationindicator;  // one character
};

inline constexpr size_t kTransactionFlagCount = 8;

// The repeating groups of a message: the record and the version-2 XML message both carry them.
struct TVyrMsgLists {
  void AddCardData(std::string_view cardnameindex, std::string_view totalpurchaseamt,
                   std::string_view numberpurchase, std::string_view totalcashoutamt,
                   std::string_view numbercashout, std::string_view totalrefundamt,
                   std::string_view numberrefund, std::string_view totalssign,
                   std::string_view totalsamount, std::string_view totalscount);
  void AddPellixSRVClient(std::string_view clientid, std::string_view clientstatus,
                          std::string_view clientaddress, std::string_view clienttxcount,
                          std::string_view clientrxcount);
  void AddPellixSRVRoute(std::string_view name, std::string_view clientid, std::string_view hostid,
                         std::string_view linkname);
  void AddPellixSRVLink(std::string_view name, std::string_view linkstatus,
                        std::string_view linklinename);
  void AddPellixSRVLine(std::string_view name, std::string_view lineltype,
                        std::string_view linepriority, std::string_view linestatus);

  std::vector<TVyrMsgCardData> CardDataList;
  TSoftwareDataList SoftwareDataList;
  std::vector<TVyrMsgPellixSRVClient> PellixSRVClientList;
  std::vector<TVyrMsgPellixSRVRoute> PellixSRVRouteList;
  std::vector<TVyrMsgPellixSRVLink> PellixSRVLinkList;
  std::vector<TVyrMsgPellixSRVLine> PellixSRVLineList;
  std::vector<std::string> LinkLineNames;
  TScheduledTaskList TaskList{true};  // owning, never started

 protected:
  TVyrMsgLists() = default;
  ~TVyrMsgLists() = default;
};

// Used by one thread at a time; a message handed to another thread is first copied with Assign.
class TVyrMsg : public TVyrMsgLists {
 public:
  // Every text empty, both integers 0, the transaction flags "0", every list empty.
  TVyrMsg();
  TVyrMsg(const TVyrMsg&) = delete;
  TVyrMsg& operator=(const TVyrMsg&) = delete;
  virtual ~TVyrMsg() = default;

  // Empties every text item and every list except the task list and the software list's
  // location and indicator; flags "0", SocketID 0, XMLVersion 1.
  void Clear();
  // Deep copy of the texts, integers, flags and lists; the line names and the task list stay
  // this message's own.
  void Assign(const TVyrMsg& source);
  // Strips leading and trailing characters 0..32 from every text item and list member, except
  // the items flagged kVyrItemKeepBlanks. The line names and the task list are not touched.
  void TrimAll();

  // The text of an item, wherever it lives (the record or its software list).
  std::string& Item(VyrItem item);
  const std::string& Item(VyrItem item) const;

  int SocketID = 0;    // the connection a message came from; in no wire form
  int XMLVersion = 0;  // the XML version a console request came in (1 or 2); 0 after Create
  std::array<char, kTransactionFlagCount> TransactionFlags;

#define VYR_ITEM_MEMBER(name, flags) std::string name;
#define VYR_NOT_A_MEMBER(name, flags)
  VYR_MSG_ITEMS(VYR_ITEM_MEMBER, VYR_NOT_A_MEMBER)
#undef VYR_ITEM_MEMBER
#undef VYR_NOT_A_MEMBER
};
