#pragma once

// One store terminal the server knows: its identity and connection, its connect sequence, the
// store requests it has with the database, and the console its management answers go to.
//
// Every store request goes to the database with a number of its own (TDBCmd::Tag), and its result
// is taken for that request, whatever module or order it comes back in: never for whatever step
// the client is in now. A transaction's or exception's answer goes to the connection the request
// came on, never to a later one of the terminal. A connect sequence's store drives only the
// sequence it was made in: one answered after the client connected again (or went) is traced and
// changes nothing. A sequence whose store fails or is refused closes its connection, so the client
// connects again and starts it anew rather than wait on a silent connection. The item's requests,
// and the client list's for its terminal, carry the terminal's order key (TerminalKey), so that
// they keep one order across modules.
//
// Thread: reached from the consumer thread (client messages), a management connection's thread
// (requests) and the database workers (results). op_ serialises the operations; keys_ guards
// the identity texts the client list reads while it searches, so the list never waits for an
// item's operation. An item never takes the client list's lock. Lock order: the client list's
// lock (management routing), op_, keys_, then the pool's and the modules' (the requests) or the
// store port's (the texts sent); an item never frees a module, and no module answers it while
// holding a lock of its own.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/TraceText.h"
#include "platform/odbc/DataSet.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/clients/VyrServerClientConnectStatus.h"
#include "store/server/clients/VyrServerClientEvents.h"
#include "store/server/db/VyrDBCommon.h"

class TVyrServerClientListItem : public std::enable_shared_from_this<TVyrServerClientListItem> {
 public:
  TVyrServerClientListItem(std::string clientID, TVyrServerClientEvents events,
                           TConnectSequenceSettings settings);
  TVyrServerClientListItem(const TVyrServerClientListItem&) = delete;
  TVyrServerClientListItem& operator=(const TVyrServerClientListItem&) = delete;

  bool AllReceived() const;
  // The store client's connect request arrived since the item was made or reset.
  bool ReceivedConnectRequest() const;
  // One message of the store client.
  void HandleVyrClientMessage(TVyrCLTSRVMsg& msg);
  // A management request; true when this item took it.
  bool HandleVyrGUIMessage(bool matchAny, const std::string& guiID, TVyrCLTSRVMsg& msg,
                           const std::string& msgStr);
  // The result of the store request numbered result.Tag.
  void HandleDBResponse(const TDBResult& result);
  // The result of a data request this item issued.
  void HandleDBRequestResponse(const TDBResult& result, const platform::odbc::DataSet* dataset);
  void HandleConnectStatusNextAction(TConnectStatusNextAction action);

  // Resets the connect sequence; true when it had received any answer.
  bool ResetConnectStatus();
  void SetConnectedBefore(bool connectedBefore);
  // Store requests this item still waits for.
  size_t PendingStoreCount() const;

  const std::string& ClientID() const { return clientID_; }
  // Identity texts, copies taken under keys_.
  std::string SocketID() const;
  std::string VyrClientID() const;
  std::string CaID() const;
  std::string CatID() const;
  std::string Acquirer() const;
  std::string POSIPAddress() const;
  std::string ConnectType() const;
  std::string PinpadID() const;
  // CaID fitted to 15, CatID fitted to 8, Acquirer fitted to 1.
  std::string MerchantTerminalID() const;
  // TerminalOrderKey of its CaID, CatID and acquirer.
  std::string TerminalKey() const;

  void SetSocketID(const std::string& socketID);
  void SetVyrClientID(const std::string& vyrClientID);
  void SetTerminal(const std::string& caID, const std::string& catID, const std::string& acquirer);
  void SetPOSIPAddress(const std::string& ipAddress);
  void SetPinpadID(const std::string& pinpadID);
  void SetConnectType(const std::string& connectType);

 private:
  // A store request with the database, found again by its number.
  struct TPendingStore {
    enum class Kind : uint8_t { Sequence, Transaction, Exception } Kind;
    std::string VyrClientID;
    std::string Subcode;
    uint64_t Sequence = 0;  // a Sequence store's: the number of the sequence it belongs to
    std::string SocketID;   // the connection the request came on, where its answer goes
  };

  void HandleVyrClientMessageLocked(TVyrCLTSRVMsg& msg);
  void SendToClient(const std::string& text) const;
  // Hands a message to the database; false (nothing pending) when it was refused.
  bool StoreMsg(TPendingStore pending, const TVyrCLTSRVMsg& msg);
  bool DBRequest(const std::string& name, TDBCmdParamList params, bool returnsDataset);
  // The transaction or exception reply, to the connection the request came on.
  void SendStoreReply(const TPendingStore& pending, bool success, int delaySecs) const;
  // The connect sequence on `socketID` cannot go on (`why`): its connection is closed.
  void StopSequence(const std::string& socketID, std::string_view routine,
                    std::string_view why) const;
  void ForwardToGUI(TVyrCLTSRVMsg& msg);
  void SendUDPRequest(bool matchAny, TVyrCLTSRVMsg& msg, bool traceFiles);
  void StoreTransaction(TVyrCLTSRVMsg& msg);
  void StoreException(TVyrCLTSRVMsg& msg);
  void HandleSoftwareStatus(const platform::odbc::DataSet* dataset);
  TDBCmdParamList TerminalParams() const;
  // The terminal's identifiers, for a trace line.
  TTraceText Describe() const;

  const std::string clientID_;
  const TVyrServerClientEvents events_;

  mutable std::recursive_mutex op_;  // held for each operation
  bool SoftwareStatusSent = false;
  std::string GUIID;
  std::string PendingGUIType;
  int GUIXMLVersion = 1;
  std::string VyrClientVersion;
  std::string VyrClientStartTime;
  std::string PinpadSoftwareVersion;
  std::map<uint64_t, TPendingStore> pendingStores_;  // by their requests' numbers
  uint64_t lastTag_ = 0;
  uint64_t sequence_ = 0;  // the connect sequence now: each connect, and each reset, starts one
  TVyrServerClientConnectStatus ConnectStatus;

  mutable std::mutex keys_;
  std::string socketID_;
  std::string vyrClientID_;
  std::string caID_;
  std::string catID_;
  std::string acquirer_;
  std::string posIPAddress_;
  std::string connectType_;
  std::string pinpadID_;
};
