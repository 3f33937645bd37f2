#pragma once

// The simulated payment control: behaves like the real one for every operation the programs use,
// without windows or a PIN pad, so programs run and tests check them end to end. Its rules:
//
// - Transactions answer by the cents of AmtPurchase + AmtCash: 00 approved ("00", "APPROVED");
//   08 the signature path (the merchant copy is printed, then a display event asks
//   " SIGNATURE           VERIFIED?          " with flags "011000001"; the key "1" sent by
//   DoSendKey approves with "08", any other key declines with "SD"); any other cents decline
//   with the cents as the response code ("51" "INSUFFICIENT FUNDS", other codes their text or
//   "DECLINED").
// - A transaction raises, in order: a display event (" PROCESSING"), PrintReceipt "C" and
//   PrintReceipt "R" with the customer copy in Receipt, a display event with the outcome, then
//   its Transaction event. Each operation that can complete raises its completion event last.
// - Input properties keep the values set; the completion of an operation reports the inputs as
//   they were when it was called (TxnRef, TxnType, amounts), so operations started back to back
//   each complete once with their own TxnRef. Amounts start at 0. Pan, Track2 and DateExpiry
//   left empty take the simulated card's (a VISA credit card, Pan "4111111111111111").
// - Approved sales add to the settlement totals; DoSettlement prints "S" and "R" (the
//   settlement report), reports the totals and clears them; DoDisplaySettlement reports them.
// - The last transaction and the last receipt are those of the last sale.
// - Logon, card query and the window operations (control panel, status, journal, merchant
//   configuration, reserved 3) complete with "00" "APPROVED".
// - ScriptResult replaces these rules for the next call of a method; once KeepJournal has been
//   called, Journal lists every call from then on.
// - A signature prompt left unanswered for Timeout seconds (when above 0) declines ("TO").
// - With a screen (a window program): each display event also shows the control's own dialog
//   (the prompt's lines and the buttons of the keys it takes, titled DialogTitle, at
//   DialogPosition moved by DialogX and DialogY) unless DialogType is "30", until the operation
//   completes; a button sends its key as DoSendKey does, and FocusDialog brings the dialog to the
//   front. DoControlPanel shows the control panel (the settings and the totals) and completes
//   once it has been closed.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/datetime/DateTime.h"
#include "platform/paycontrol/EventPoster.h"
#include "platform/paycontrol/PayControl.h"
#include "platform/paycontrol/PayControlScreen.h"

namespace platform {

// Thread: owned by the thread that runs the poster's loop; not locked.
class SimulatedPayControl final : public PayControl {
 public:
  // The outcome of one operation, for ScriptResult.
  struct Result {
    bool success = true;
    std::string responseCode = "00";
    std::string responseText = "APPROVED";
  };

  // One call made on the control, as the journal keeps it.
  struct JournalEntry {
    enum class Kind { Get, Set, Invoke };
    Kind kind;
    DispId id;
    std::vector<PayValue> values;  // Set: the value; Invoke: the arguments

    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
  };

  // The poster must outlive the control. Events not yet delivered when the control is destroyed
  // are dropped.
  explicit SimulatedPayControl(EventPoster& poster);
  ~SimulatedPayControl() override;

  PayValue GetProperty(DispId id) override;
  void SetProperty(DispId id, const PayValue& value) override;
  void Invoke(DispId id, std::span<const PayValue> args = {}) override;

  // The next call of `method` completes with `result` instead of the rules; results scripted
  // for one method are used in order.
  void ScriptResult(PayMethod method, Result result);

  // The screen the control shows its windows on; nullptr (the default) for none. It must
  // outlive the control.
  void SetScreen(PayControlScreen* screen) { screen_ = screen; }

  // Raises, later, a display event with this text and these flags, as the PIN pad would show
  // a prompt of its own.
  void ShowPrompt(std::string text, std::string flags);

  // Keeps a journal of every call from now on, for the tests that read it. Off by default: a
  // program's control takes calls for months.
  void KeepJournal() { keepJournal_ = true; }
  // The calls since KeepJournal(). Throws std::logic_error when no journal is kept, so that a
  // test that forgot to ask never reads an empty one as "nothing was called".
  const std::vector<JournalEntry>& Journal() const;
  // The methods invoked, in order; throws as Journal() does.
  std::vector<PayMethod> MethodCalls() const;
  void ClearJournal() { journal_.clear(); }

  // The date-time stamped on results and receipts; the local time by default.
  void SetClock(std::function<TDateTime()> now) { now_ = std::move(now); }

 private:
  struct WaitingSignature;
  using Changes = std::vector<std::pair<PayProperty, PayValue>>;
  // One event: the properties it sets before its handler runs, and what else happens then.
  struct Step {
    PayEvent event;
    std::vector<PayValue> args;
    Changes changes;
    std::function<void()> then;
  };
  using Steps = std::vector<Step>;
  // A sale as it was when it was called: its inputs, its number and its time.
  struct Sale {
    int32_t stan = 0;
    TDateTime when = 0;
    std::string txnRef, txnType, pan, track2, dateExpiry, caid, catid;
    Currency purchase, cash, tip;
  };
  struct Totals {
    int32_t purchases = 0;
    int64_t purchaseCents = 0;
    int32_t refunds = 0;
    int64_t refundCents = 0;
  };

  void Record(JournalEntry::Kind kind, DispId id, std::span<const PayValue> values = {});
  void Deliver(Steps steps);
  void Run(const Step& step);
  std::optional<Result> TakeScripted(PayMethod method);
  Steps Operation(PayMethod method);

  Steps Transaction();
  Steps Outcome(const Sale& sale, const Result& result);
  static Changes SaleChanges(const Sale& sale, const Result& result);
  // A display event: two lines of 20 characters in DataField, the flags in ZynReservedString1.
  static Step Prompt(std::string_view line1, std::string_view line2, std::string_view flags);
  // The key of DoSendKey or of a button of the dialog.
  Steps SendKey(const std::string& key);
  // The waiting signature declines once Timeout seconds have passed.
  void StartPromptTimeout(const std::shared_ptr<WaitingSignature>& waiting);
  bool ScreenEnabled() const { return screen_ != nullptr && screen_->Enabled(); }
  void ShowPromptOnScreen();
  Steps ControlPanel();
  PayControlPanel ControlPanelView() const;
  Steps Logon();
  Steps QueryCard();
  Steps Settlement(PayMethod method);
  Steps LastTransaction();
  Steps LastReceipt(PayMethod method);
  Steps Completion(PayMethod method, const Result& result, Changes changes = {});

  const PayValue& Property(PayProperty property) const;
  Sale TakeSale();
  static std::vector<std::string> ReceiptLines(const Sale& sale, std::string_view copy);
  std::string SettlementReceipt(TDateTime when) const;
  void AddToTotals(const Sale& sale);
  Changes TotalsChanges() const;

  EventPoster& poster_;
  std::shared_ptr<bool> alive_;  // false once destroyed; posted events look at it first
  std::map<DispId, PayValue> properties_;
  std::map<PayMethod, std::deque<Result>> scripted_;
  bool keepJournal_ = false;
  std::vector<JournalEntry> journal_;
  std::function<TDateTime()> now_;
  int32_t stan_ = 0;
  // Sales whose signature prompt waits for its key, oldest first; shown once its display event
  // has been delivered.
  std::deque<std::shared_ptr<WaitingSignature>> waitingSignatures_;
  std::optional<std::pair<Sale, Result>> lastSale_;
  std::string lastReceipt_;
  std::map<std::string, Totals> totals_;  // by card name
  PayControlScreen* screen_ = nullptr;
  bool promptShown_ = false;
};

}  // namespace platform
