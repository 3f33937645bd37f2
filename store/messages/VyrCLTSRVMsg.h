#pragma once

// The fixed-width store-client protocol: every message is the client identifier (16), the type
// letter, the subtype and a body of fixed-width fields laid out by type, subtype and direction.
// The codec holds the readers of both directions and the builders of what the server sends.
// Codecs never throw to their caller: a reader returns false and leaves its reason in LastError.

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "store/messages/VyrMsg.h"
#include "store/messages/VyrMsgLayout.h"

// The character of a one-character text; `defaultValue` for any other length.
char CharFieldToByte(std::string_view text, char defaultValue);

// The fields of a text laid out by a table alone, as its sender writes it. From a store client
// (`fromServer` false): connect ("A"), transaction ("B" "0"), exception ("B", any other subtype)
// and the statistics reply ("G"). From the server: the connect reply ("A"), the transaction reply
// ("B" "0"), the exception reply ("B", any other subtype) and the configuration request ("D").
// Empty for any other.
std::span<const TVyrField> StoreTextLayout(char type, char subtype, bool fromServer);

// Used by one thread at a time, like the record.
class TVyrCLTSRVMsg : public TVyrMsg {
 public:
  // An empty message. Defined out of line so that make_unique<TVyrCLTSRVMsg>() runs the members'
  // own initialisers instead of first zeroing the whole record.
  TVyrCLTSRVMsg();

  // Clears the record and reads `text`. `fromServer` false: the text came from a store client
  // (the server always reads so); true: a store client reads what the server sent. A text of 17
  // characters or fewer is refused with no error text; a type letter without a layout here gives
  // "Unknown message type".
  bool UnpackMsg(std::string_view text, bool fromServer);
  // True when msgtype is exactly one of A B C D E F G Y I K M.
  bool IsKnownType() const;

  // Complete texts of the messages the server sends.
  std::string BuildVyrCLTConnectResponse() const;
  std::string BuildTransactionResponse() const;
  std::string BuildExceptionResponse() const;
  std::string BuildVyrCLTConfigRequest() const;
  // The subtype is subcode; subtype "1" carries the software location and at most 99 entries,
  // the count field always stating how many follow.
  std::string BuildVyrCLTHeartbeatRequest() const;
  std::string BuildVyrCLTStatsRequest() const;

  // Standard requests (C) and Pellix-Server commands (F), in VyrCLTSRVMsgStdReq.cpp.
  // The 18-character head of a C message: vyrclientid fitted to 16, "C", "0".
  std::string BuildCHeader() const;
  // The C requests of kinds "1" to "8": the head (when `withHeader`), the kind digit, the fields.
  std::string BuildPellixCLTStatsRequest(bool withHeader) const;
  // settlementdate follows only when settlementtype, without blanks around it, is "M".
  std::string BuildPellixCLTSettlementRequest(bool withHeader) const;
  // Merchant "00", then receiptautoprint's first character ("0" when it is empty, so the
  // sub-code keeps its position), then subcode's first character when there is one.
  std::string BuildPellixCLTLogonRequest(bool withHeader) const;
  std::string BuildSetupTraceFilesRequest(bool withHeader) const;
  std::string BuildPellixCLTConfigRequest(bool withHeader) const;
  std::string BuildMerchantConfigRequest(bool withHeader) const;
  // Always "0" and merchant "00".
  std::string BuildDEZStatusRequest(bool withHeader) const;
  // devicecode fitted to 2 with "0" on the right, then pinpaddata as it is.
  std::string BuildPinpadManagementRequest(bool withHeader) const;
  // vyrclientid, "F", the command in the subtype position, linklinename fitted to 20.
  std::string BuildPellixSRVCommandRequest() const;

  // Trace retrieval (I), task management (K) and file transfer (M), in VyrCLTSRVMsgTransfer.cpp.
  // The ten retrieve flags, the limits, the upload method and file name, the location's length
  // in four digits and the location itself.
  std::string BuildRetrieveTraceDataRequest() const;
  // The task list and command as an XML document under "taskmanagementrequest" (with `request`)
  // or "taskmanagementresponse". False, with `text` empty and the reason in LastError, when the
  // document cannot be made (a task time outside the years 1 to 9999).
  bool BuildScheduledTaskManagementRequestorResponse(bool request, std::string& text);
  // Subtype " ": file name, packet size, packets per frame, packet number.
  std::string BuildVyrServerSoftwareDownloadRequest() const;
  // Subtype subcode (the packet status): packet number, data length, data as it is.
  std::string BuildVyrServerSoftwareDownloadPacket() const;

  // A console's request (VyrCLTSRVMsgXML.cpp): the text read as XML version 2 when its root is
  // exactly "vyrxmlmsg2", else as version 1, with XMLVersion set to match. A text that is
  // neither gives a message with XMLVersion 1 and nothing else filled. Never throws on any text:
  // a conversion that fails leaves what was filled before it.
  static std::unique_ptr<TVyrCLTSRVMsg> CreateFromXML(std::string_view text);

  // The reason of the last failed read; Clear leaves it, so it is empty only on a new message.
  std::string LastError;
  // The exception behind LastError, when there was one.
  std::exception_ptr LastException;

  // Working values of the database layer, derived from the transaction items; the codec never
  // sets them.
  bool Offline = false;
  bool ReceiptPrinted = false;
  bool PayPassCardRead = false;
  bool Success = false;
  bool Completed = false;

 private:
  // Runs one reader's field copies; an exception becomes "Exception in <name>" and false.
  template <typename Read>
  bool Guarded(const char* name, Read&& read) {
    try {
      return read();
    } catch (...) {
      LastError = std::string("Exception in ") + name;
      LastException = std::current_exception();
      return false;
    }
  }
  // A reader that copies one layout.
  bool UnpackLayout(const char* name, std::string_view body, std::span<const TVyrField> fields);

  bool UnpackVyrCLTConnectRequest(std::string_view body);
  bool UnpackVyrCLTConnectResponse(std::string_view body);
  bool UnpackTransactionRequest(std::string_view body);
  bool UnpackTransactionResponse(std::string_view body);
  bool UnpackExceptionRequest(std::string_view body);
  bool UnpackExceptionResponse(std::string_view body);
  bool UnpackVyrCLTConfigRequest(std::string_view body);
  bool UnpackVyrCLTConfigResponse(std::string_view body);
  bool UnpackVyrCLTHeartbeatRequest(std::string_view body);
  bool UnpackVyrCLTHeartbeatResponse(std::string_view body);
  bool UnpackVyrCLTStatsRequest(std::string_view body);
  bool UnpackVyrCLTStatsResponse(std::string_view body);

  // C: the kind digit selects the layout, `fromServer` the request or the reply reader; any
  // other kind is refused without an error text.
  bool UnpackStdReqMsg(std::string_view body, bool fromServer);
  // F: `body` starts at the command character (the subtype position).
  bool UnpackPellixSRVMsg(std::string_view body, bool fromServer);
  bool UnpackRetrieveTraceDataRequest(std::string_view body);
  bool UnpackRetrieveTraceDataResponse(std::string_view body);
  bool UnpackScheduledTaskManagementRequestorResponse(std::string_view body);
  bool UnpackVyrServerSoftwareDownloadRequest(std::string_view body);
  bool UnpackVyrServerSoftwareDownloadPacket(std::string_view body);
};
