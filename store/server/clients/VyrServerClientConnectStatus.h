#pragma once

// The connect sequence of one store client: which of its statistics and configuration answers
// the server holds, the request to send next, and what to do after each answer (send the next
// request, store the answer, ask the database for the auto-configuration).
//
// Thread: owned by one TVyrServerClientListItem, which serialises every call.

#include <cstdint>
#include <string>

#include "platform/odbc/DataSet.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/VyrDBCommon.h"

// What the item does after a step.
enum class TConnectStatusNextAction : uint8_t {
  csnaNone = 0,  // nothing to do: an error of the sequence
  csnaSendVyrMsgToDB = 1,
  csnaSendVyrMsgStrToClient = 2,
  csnaSendDBRequest = 3,
};

// NextRequest while the sequence's last answer is with the database.
inline constexpr std::string_view kWaitingForDBResponse = "WaitingForDBResponse";
// The data request that fetches a terminal's auto-configuration.
inline constexpr std::string_view kAutoConfigRequestName = "StpUTDSelONAutoConfigDetails";

// The field `name` of the current row as text; empty when the result has no such column.
std::string FieldText(const platform::odbc::DataSet& dataset, std::string_view name);

// What the sequence reads of the server's settings, taken when the item is made.
struct TConnectSequenceSettings {
  bool MaintainPellixSRVTable = false;
  int32_t AutoConfigMode = 0;
  bool ServerModeFlag = true;  // completion subcode "2" when set, "5" when not
};

class TVyrServerClientConnectStatus {
 public:
  TVyrServerClientConnectStatus();

  // Takes one answer of the store client (or its connect request), marks what it carries and
  // works out the next request and the action. May set items of `msg` that the store reads.
  TConnectStatusNextAction Process(const std::string& vyrClientID, const std::string& connectType,
                                   TVyrCLTSRVMsg& msg, const std::string& acquirer,
                                   const std::string& caID, const std::string& catID);
  // Every answer the server asks for is held.
  bool AllReceived() const;
  bool AnyReceived() const;
  // After the last answer is stored: the next request when answers are missing, else the
  // auto-configuration request or the completion message.
  TConnectStatusNextAction CheckComplete();
  // The auto-configuration result: the completion message, or the merchant configuration
  // request when the terminal's identity is to change.
  TConnectStatusNextAction HandleAutoConfigResult(const TDBResult& result,
                                                  const platform::odbc::DataSet* dataset);
  // Every received flag and changed flag cleared, Phase 0; ConnectedBefore stays.
  void Reset();

  // The completion message for this store client.
  std::string CompletionMessage() const;

  TConnectSequenceSettings Settings;

  bool ReceivedConnectRequ = false;
  bool ReceivedStatisticsResp = false;
  bool ReceivedVyrStatsResp = false;
  bool ReceivedPellixStatsResp = false;
  bool ReceivedPellixSRVGeneralStatsResp = false;
  bool ReceivedPellixSRVClientListResp = false;
  bool ReceivedPellixSRVRouteListResp = false;
  bool ReceivedPellixSRVLinkListResp = false;
  bool ReceivedPellixSRVLineListResp = false;
  bool ReceivedPellixSRVLinkProperties = false;
  bool ReceivedPellixSRVLineProperties = false;

  bool PellixSRVChanged = false;
  bool VyrCLTChanged = false;
  bool PellixCLTChanged = false;
  bool PinpadChanged = false;

  std::string PellixSRVVersion;
  std::string PellixClientID;
  std::string IPAddress;
  std::string VyrClientVersion;
  std::string VyrClientID;
  std::string ConnectType;
  std::string CatID;
  std::string CaID;
  std::string Acquirer;

  int Phase = 0;  // 0 while the sequence runs, 2 once complete
  bool ConnectedBefore = false;
  std::string NextRequest;
  TVyrCLTSRVMsg LastMsg;

  // The pending auto-configuration request; AutoConfigPending until its result came.
  std::string DBRequestName;
  TDBCmdParamList DBRequestParams;
  bool DBRequestReturnsDataset = false;
  bool AutoConfigPending = false;

 private:
  // Where the sequence stands after an answer; the next request follows from it.
  enum class Stage : uint8_t { Completed, ConnectRequest, C1, C7, F1, F2, F3, FLast, G, Other };
  std::string RequestAfter(Stage stage) const;
  void SetPellixSRVReceived(bool received);
  TConnectStatusNextAction Complete();
};
