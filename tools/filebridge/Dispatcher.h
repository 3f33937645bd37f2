#pragma once

// The main form's dispatcher, without its window: turns each request file the folder monitor
// hands over into a request, starts its control operation from the request timer, and answers
// it when the control's completion event arrives. It also writes receipt and display files,
// collects settlement receipts and accepts signature prompts when so set.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/paycontrol/PayControl.h"
#include "tools/filebridge/Backdrop.h"
#include "tools/filebridge/FileBridgeUtils.h"
#include "tools/filebridge/MainLoop.h"
#include "tools/filebridge/Request.h"
#include "tools/filebridge/ResponseFiles.h"
#include "tools/filebridge/Settings.h"

// The methods a request file may ask for (its first line).
enum class TRequestMethod : int32_t {
  Transaction = 1,
  ControlPanel = 2,
  QueryCard = 3,
  ConfigMerchant = 4,
  SetPropertiesOnly = 5,
  ReadProperties = 6,
  ReceiptReprint = 7,
  LastTransaction = 8,
  SettlementDisplay = 10,
  StatusDisplay = 11,
  JournalViewer = 12,
  KeyPress = 14,
  Shutdown = 15,
  Settlement = 16,
  Logon = 17,
  Reserved3 = 18,
};

// Thread: the main loop's only; every member runs there (the monitor hands requests over with
// TMainLoop::Invoke). Control, settings, backdrop and loop must outlive it.
class TDispatcher {
 public:
  static constexpr std::chrono::milliseconds kSignatureAutoAcceptInterval{1};

  TDispatcher(platform::PayControl& control, const TFileBridgeSettings& settings,
              TBackdrop& backdrop, TMainLoop& loop);
  ~TDispatcher();
  TDispatcher(const TDispatcher&) = delete;
  TDispatcher& operator=(const TDispatcher&) = delete;

  // Attaches the handlers of the control's events.
  void AttachEvents();

  // The folder monitor's hand-over of a request file under its ".pro" name.
  void NewRequest(const std::string& fileName);
  // Reads and checks the file. Invalid and read-properties requests are answered at once (none
  // is returned), as are files that cannot be read or give no numeric method ("Event=0").
  std::unique_ptr<TRequest> DetermineRequest(const std::string& fileName);
  // One tick of the request timer: key presses and shutdowns always, other requests when no
  // operation is in progress and no receipt waits for its removal.
  void RequestTimerTimer();
  // Sets the request's values and starts its operation; true when the control runs an operation
  // that its completion event will end.
  bool CallMethod(TRequest& request);
  // Answers the signature prompt with the key "1", every kSignatureAutoAcceptInterval until a
  // display event shows another prompt or the operation completes.
  void SignatureAutoAcceptTimerTimer();
  bool SignatureAutoAccepting() const { return signatureAutoAcceptTimer_->Active(); }

  bool AutoPrintReceipts() const { return autoPrintReceipts_; }
  void SetAutoPrintReceipts(bool on) { autoPrintReceipts_ = on; }
  const std::deque<std::unique_ptr<TRequest>>& PendingRequests() const { return pending_; }
  const std::deque<std::unique_ptr<TRequest>>& ActiveRequests() const { return active_; }

 public:
  // One row of the completion table (the event, its request's method, its response...).
  struct TCompletion;

 private:
  // DialogType "30" (no transaction dialog) while HideTxnDialog is on, the control's dialog back
  // once it is off.
  void ApplyHideTxnDialog();
  // Calls the control's method; true when it is one that completes with an event.
  bool CallControl(platform::PayMethod method);
  // The request timer's tick, from the loop once the current call returns.
  void PostRequestTimerTick();
  // Traces, once a wait, the receipt the request waits behind; and when it waits no more.
  void TraceReceiptWait(const TRequest& request);
  void TraceReceiptWaitOver();
  // `arrived`: the event the control raised (GetLastReceipt runs the ReprintReceipt row).
  void HandleCompletion(const TCompletion& completion, platform::PayEvent arrived);
  TRequest* FindTransactionRequest(int32_t method);
  TRequest* FirstRequestOf(int32_t method);
  void Answer(TRequest& request, TResponseEvent event);
  void PrintReceiptEvent(std::string_view receiptType);
  void DisplayEvent();
  void GetLastReceiptEvent();
  void ShowBackdrop(bool show, TBackdropKind kind);
  void WriteResponse(const std::string& fileName, const std::vector<std::string>& lines);

  platform::PayControl& control_;
  const TFileBridgeSettings& settings_;
  TBackdrop& backdrop_;
  TMainLoop& loop_;
  std::deque<std::unique_ptr<TRequest>> pending_;  // PendingRequests: not yet started
  std::deque<std::unique_ptr<TRequest>> active_;   // ActiveRequests: waiting for their event
  std::vector<std::string> settlementReceipts_;
  bool settlementReceiptInProgress_ = false;
  std::string prePrintReceiptType_;
  bool autoPrintReceipts_ = false;
  bool operationDone_ = false;
  bool controlPanelOperation_ = false;
  // From a request's start until its operation's completion event has been handled, its answer
  // written; key presses and shutdowns aside, requests wait meanwhile.
  bool operationInProgress_ = false;
  // The completion event of the control method the operation in progress called: only that one
  // ends it, not an event the control raises on its own meanwhile (a logon run from its control
  // panel, a status display during a prompt). None before the call.
  std::optional<platform::PayEvent> operationCompletion_;
  // The receipt file last traced as holding requests back; empty when none does.
  std::string receiptWaitTraced_;
  int displayFileCounter_ = 0;
  TReceiptFiles receiptFiles_{settings_, prePrintReceiptType_, operationDone_, loop_};
  TResponseWriter responses_{settings_, loop_};
  std::unique_ptr<TLoopTimer> signatureAutoAcceptTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for calls posted to the loop
};

// The acquirer letter of the Pellix-Client; empty when its key or value is missing.
std::string GetAcquirer();
