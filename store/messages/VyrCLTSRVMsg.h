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

// Used by one thread at a time, like the record.
class TVyrCLTSRVMsg : public TVyrMsg {
 public:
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
};
