#pragma once

// Between a request and the payment control, and from the control to a response file: setting
// a request's values, reading properties back, the response layouts and the answer to an
// invalid request.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paycontrol/PayControl.h"
#include "tools/filebridge/FileBridgeUtils.h"
#include "tools/filebridge/Request.h"

// The event number on a response's first line.
enum class TResponseEvent : int32_t {
  Transaction = 1,
  ControlPanel = 2,
  QueryCard = 3,
  ConfigMerchant = 4,
  ReadProperties = 6,
  ReceiptReprint = 7,
  LastTransaction = 8,
  Receipt = 9,
  SettlementDisplay = 10,
  StatusDisplay = 11,
  JournalViewer = 12,
  DisplayText = 13,
  Shutdown = 15,
  Settlement = 16,
  Logon = 17,
  Reserved3 = 18,
};

// Sets the control property of the name at `position` from the request's value; nothing for a
// name whose value never reaches the control.
void SetDEzProperty(platform::PayControl& control, const TRequest& request, int position);

// Appends "name=value" with the control's current value of the name at `position`: texts as
// held, integers in decimal, flags "1" or "0", amounts in currency units as the shortest
// decimal text with "." ("12.5", "0"). Nothing for a name without a read-back line.
void FormatPropertyLine(platform::PayControl& control, std::vector<std::string>& lines,
                        int position);

// The response of an event written from the control's values: "Event=" and the number, then the
// event's lines. Not for ReadProperties and Receipt, which their writers build.
std::vector<std::string> ResponseLines(platform::PayControl& control, TResponseEvent event);

// An amount as responses write it: the cents as the shortest decimal text, right-justified in 9
// characters with "0" ("000001250" for 12.50).
std::string ResponseAmount(platform::Currency amount);

// The request's name with ".evt" in place of its extension.
std::string ResponseFileName(std::string_view requestFile);

// Deletes a request file; a failure is traced.
void DeleteRequestFile(const std::string& fileName);

// The answers to requests. Each is written to its request's response name (WriteEventFile with
// the WriteMethod setting), and the request file is deleted only once its answer is in place. An
// answer that cannot be put in place (a full or read-only folder, an earlier response of the
// name not yet taken, whatever the write method) is kept and written again at every scan interval
// until it is, after the answers of its name kept before it. Thread: the main loop's; settings and
// loop outlive it.
class TResponseWriter {
 public:
  TResponseWriter(const TFileBridgeSettings& settings, TMainLoop& loop);
  // Traces each answer still kept: its request goes unanswered.
  ~TResponseWriter();
  TResponseWriter(const TResponseWriter&) = delete;
  TResponseWriter& operator=(const TResponseWriter&) = delete;

  // Answers the request file (under its ".pro" name) with the lines, the file as it is now.
  void Answer(const std::string& requestFile, std::vector<std::string> lines);
  // Answers the request with the lines; the file it was read from goes.
  void Answer(const TRequest& request, std::vector<std::string> lines);
  // Whether an answer waits for its place.
  bool Keeping() const { return !kept_.empty(); }

 private:
  struct TAnswer {
    std::string requestFile;
    std::string responseFile;
    std::vector<std::string> lines;
    // The request file as it was read: a request taken later under the name is not deleted.
    std::optional<platform::FileId> request;
    TKeptFileTrace trace{TKeptFileTrace::Kind::Answer};
  };
  void Answer(TAnswer answer);
  // True when the answer is in place (and its request file gone).
  bool Put(TAnswer& answer);
  // The kept answers, in order; one that stays kept holds back the later ones of its name.
  void WriteKept();

  const TFileBridgeSettings& settings_;
  std::deque<TAnswer> kept_;
  std::unique_ptr<TLoopTimer> retryTimer_;
};

// Answers the request: "Event=" and the method, Success 0, ResponseCode "IF", ResponseText
// "Invalid Format (<reason>)"; its file goes once the answer is in place.
void RespondInvalidFile(const std::string& requestFile, std::string_view reason, int32_t method,
                        TResponseWriter& writer);
