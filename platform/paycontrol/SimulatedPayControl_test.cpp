/*
 * Drives the simulated payment control through an event loop on a manual clock and checks its
 * rules as a program would see them. The fixture gives every event one handler, which copies the
 * control's output properties into a Seen at the moment the event arrives. Call checks that no
 * event runs inside the call itself, and Drain runs the loop until nothing more is due, so tests
 * read results only after Drain. A derived fixture attaches a RecordingScreen to check the dialog
 * and the control panel. The timeout cases move the manual clock forward.
 */
#include "platform/paycontrol/SimulatedPayControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/eventloop/EventLoop.h"

namespace platform {
namespace {

// Two 20-character lines, compared both with DataField of the display event and with the dialog's
// text.
constexpr std::string_view kSignaturePrompt = " SIGNATURE           VERIFIED?          ";

// What a handler saw when an event arrived.
struct Seen {
  PayEvent event{};
  std::string arg;  // PrintReceipt: the receipt type
  bool success = false;
  // Read from the control while the handler runs, so each entry shows the properties the control
  // set for that event, not their later values.
  std::string responseCode, responseText, txnRef, receipt, dataField, flags;
  Currency purchase;
};

class SimulatedPayControlTest : public ::testing::Test {
 protected:
  // The fixed clock makes the receipt's date line and the Date and Time properties the same on
  // every run.
  SimulatedPayControlTest() {
    TDateTime when = 0;
    TryEncodeDateTime(2026, 12, 14, 9, 30, 15, 0, when);
    control_.SetClock([when] { return when; });
    for (const auto& info : PayEvents()) {
      // The event id is captured by value, so each handler records its own event.
      control_.SetEventHandler(info.id, [this, event = info.id](std::span<const PayValue> args) {
        Record(event, args);
      });
    }
  }

  void Record(PayEvent event, std::span<const PayValue> args) {
    // Counted so that Call can tell whether an event was raised inside the call.
    ++eventsInCall_;
    Seen seen;
    seen.event = event;
    // Only the first argument is kept, read as a string; for PrintReceipt it is the receipt type
    // ("C", "R", "M", "S").
    if (!args.empty()) seen.arg = std::get<std::string>(args[0]);
    seen.success = control_.Flag(PayProperty::Success);
    seen.responseCode = control_.Text(PayProperty::ResponseCode);
    seen.responseText = control_.Text(PayProperty::ResponseText);
    seen.txnRef = control_.Text(PayProperty::TxnRef);
    seen.receipt = control_.Text(PayProperty::Receipt);
    seen.dataField = control_.Text(PayProperty::DataField);
    seen.flags = control_.Text(PayProperty::ZynReservedString1);
    seen.purchase = control_.Amount(PayProperty::AmtPurchase);
    seen_.push_back(seen);
    if (onEvent_) onEvent_(seen);
  }

  // Calls a method and checks that none of its events ran inside the call.
  void Call(PayMethod method) {
    // The control must post its events, never raise them inside the call; any event that runs
    // before the call returns bumps the count and fails the check.
    eventsInCall_ = 0;
    control_.Call(method);
    EXPECT_EQ(eventsInCall_, 0) << "an event ran inside the call of " << DispId(method);
  }

  // AmtCash is left as it is (0 unless a test sets it), so the purchase cents alone choose the
  // outcome.
  void Sale(std::string_view txnRef, int64_t cents, std::string_view txnType = "P") {
    control_.SetText(PayProperty::TxnRef, txnRef);
    control_.SetText(PayProperty::TxnType, txnType);
    control_.SetAmount(PayProperty::AmtPurchase, Currency::FromCents(cents));
    Call(PayMethod::DoTransaction);
  }

  void Drain() {
    // Repeats until a pass runs nothing, so tasks posted while running are run too. It never moves
    // the clock, so timed tasks such as the signature timeout wait for clock_.Advance.
    while (loop_.RunDue() > 0) {
    }
  }

  std::vector<Seen> Events(PayEvent event) const {
    std::vector<Seen> found;
    for (const auto& seen : seen_) {
      if (seen.event == event) found.push_back(seen);
    }
    return found;
  }

  // Declared in build order: each member is built from the one before it. They are destroyed in
  // reverse, so the control goes before the poster it refers to.
  ManualClock clock_;
  EventLoop loop_{clock_};
  EventLoopPoster poster_{loop_};
  SimulatedPayControl control_{poster_};
  std::vector<Seen> seen_;
  std::function<void(const Seen&)> onEvent_;
  int eventsInCall_ = 0;
};

TEST_F(SimulatedPayControlTest, TransactionsAnswerByTheAmountsCents) {
  struct Case {
    int64_t cents;
    bool success;
    std::string code, text;
  };
  // 1250 has no text of its own and falls back to "DECLINED". 1205 gets its own text. -1251 shows
  // that a negative amount's cents still count as 51.
  const Case cases[] = {
      {1200, true, "00", "APPROVED"},
      {100, true, "00", "APPROVED"},
      {1250, false, "50", "DECLINED"},
      {1251, false, "51", "INSUFFICIENT FUNDS"},
      {1205, false, "05", "DO NOT HONOUR"},
      {1299, false, "99", "DECLINED"},
      {-1251, false, "51", "INSUFFICIENT FUNDS"},
  };
  for (const auto& c : cases) {
    // The control is shared by all cases, but clearing seen_ makes seen_.back() and the
    // Transaction count belong to this case alone.
    seen_.clear();
    Sale("REF" + std::to_string(c.cents), c.cents);
    Drain();
    ASSERT_FALSE(seen_.empty());
    const Seen& done = seen_.back();
    EXPECT_EQ(done.event, PayEvent::Transaction) << c.cents;
    EXPECT_EQ(done.success, c.success) << c.cents;
    EXPECT_EQ(done.responseCode, c.code) << c.cents;
    EXPECT_EQ(done.responseText, c.text) << c.cents;
    EXPECT_EQ(done.txnRef, "REF" + std::to_string(c.cents));
    EXPECT_EQ(done.purchase, Currency::FromCents(c.cents));
    // Exactly one completion for each sale.
    EXPECT_EQ(Events(PayEvent::Transaction).size(), 1u) << c.cents;
  }
}

TEST_F(SimulatedPayControlTest, ApprovedSalePrintsAndDisplaysBeforeItCompletes) {
  Sale("A1", 1200);
  Drain();
  std::vector<PayEvent> order;
  for (const auto& seen : seen_) order.push_back(seen.event);
  EXPECT_EQ(order, (std::vector<PayEvent>{PayEvent::Display, PayEvent::PrintReceipt,
                                          PayEvent::PrintReceipt, PayEvent::Display,
                                          PayEvent::Transaction}));
  EXPECT_EQ(seen_[1].arg, "C");
  EXPECT_EQ(seen_[2].arg, "R");
  // Lines are joined by CRLF with no trailing CRLF. STAN and AUTH are 000001 because this is the
  // first sale of a new control. Pan was left empty, so the card is the simulated VISA, masked to
  // its last four digits.
  EXPECT_EQ(seen_[2].receipt,
            "SIMULATED EFTPOS\r\nCUSTOMER COPY\r\n14/12/26 09:30\r\nCAID  SIMULATED000001\r\n"
            "CATID SIM00001\r\nSTAN  000001\r\nCARD  ............1111\r\nVISA CREDIT\r\n"
            "REF   A1\r\nPURCHASE  $12.00\r\nTOTAL     $12.00\r\nAPPROVED 00\r\nAUTH  000001");
  // Two 20-character lines padded to their full width: 40.
  EXPECT_EQ(seen_[0].dataField.size(), 40u);
  EXPECT_EQ(control_.Text(PayProperty::Date), "141226");
  EXPECT_EQ(control_.Text(PayProperty::Time), "093015");
  EXPECT_EQ(control_.Text(PayProperty::AuthCode), "000001");
  EXPECT_EQ(control_.Text(PayProperty::Pan), "4111111111111111");
}

TEST_F(SimulatedPayControlTest, SignaturePromptWaitsForItsKey) {
  struct Case {
    std::string key;
    bool success;
    std::string code;
  };
  // The same control is used for both keys: "1" approves with "08", any other key declines with
  // "SD".
  for (const auto& c : {Case{"1", true, "08"}, Case{"2", false, "SD"}}) {
    seen_.clear();
    Sale("SIG", 1208);
    Drain();
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.back().event, PayEvent::Display);
    EXPECT_EQ(seen_.back().dataField, kSignaturePrompt);
    // Only the second and third flag characters are checked here; the dialog test checks the whole
    // string.
    EXPECT_EQ(seen_.back().flags.substr(1, 2), "11");
    EXPECT_TRUE(Events(PayEvent::Transaction).empty());
    ASSERT_EQ(Events(PayEvent::PrintReceipt).size(), 2u);
    // On the signature path the merchant copy "M" is printed first, and the outcome waits for the
    // key.
    EXPECT_EQ(Events(PayEvent::PrintReceipt)[0].arg, "M");

    // The key goes in through DataField, then DoSendKey.
    control_.SetText(PayProperty::DataField, c.key);
    Call(PayMethod::DoSendKey);
    Drain();
    const auto done = Events(PayEvent::Transaction);
    ASSERT_EQ(done.size(), 1u) << c.key;
    EXPECT_EQ(done[0].success, c.success) << c.key;
    EXPECT_EQ(done[0].responseCode, c.code) << c.key;
    EXPECT_EQ(done[0].txnRef, "SIG");
  }
}

TEST_F(SimulatedPayControlTest, KeyBeforeThePromptIsShownIsIgnored) {
  // The key is sent before any Drain, while the signature prompt has not yet been delivered, so
  // nothing waits for it and it is dropped. After that Drain shows the prompt, the second key
  // answers it.
  Sale("SIG", 1208);
  control_.SetText(PayProperty::DataField, "1");
  Call(PayMethod::DoSendKey);
  Drain();
  EXPECT_TRUE(Events(PayEvent::Transaction).empty());
  control_.SetText(PayProperty::DataField, "1");
  Call(PayMethod::DoSendKey);
  Drain();
  EXPECT_EQ(Events(PayEvent::Transaction).size(), 1u);
}

TEST_F(SimulatedPayControlTest, EveryOperationCompletesOnceAfterItsCallReturns) {
  // Every method with a completion event. AmtPurchase is 0 here, so DoTransaction approves without
  // a signature. With no screen attached, DoControlPanel completes at once.
  for (const auto& method : PayMethods()) {
    if (!method.completion) continue;
    seen_.clear();
    // The method name is used as TxnRef to show that the completion reports TxnRef as it was at
    // the call.
    control_.SetText(PayProperty::TxnRef, method.name);
    Call(method.id);
    Drain();
    const auto done = Events(*method.completion);
    ASSERT_EQ(done.size(), 1u) << method.name;
    // The completion is raised last, after any receipts and display events.
    EXPECT_EQ(seen_.back().event, *method.completion) << method.name;
    EXPECT_EQ(done[0].txnRef, method.name) << method.name;
  }
}

TEST_F(SimulatedPayControlTest, BackToBackSalesCompleteWithTheirOwnReference) {
  // Both are called before any Drain, so when A completes the properties already hold B's inputs.
  // 2051 cents gives "51".
  Sale("A", 1000);
  Sale("B", 2051);
  Drain();
  const auto done = Events(PayEvent::Transaction);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].txnRef, "A");
  EXPECT_TRUE(done[0].success);
  EXPECT_EQ(done[0].purchase, Currency::FromCents(1000));
  EXPECT_EQ(done[1].txnRef, "B");
  EXPECT_EQ(done[1].responseCode, "51");
  EXPECT_EQ(done[1].purchase, Currency::FromCents(2051));

  // The last transaction and receipt are those of the last sale.
  seen_.clear();
  // Changed so the check shows that the last transaction reports the sale's TxnRef, not the
  // current input.
  control_.SetText(PayProperty::TxnRef, "other");
  Call(PayMethod::DoGetLastTransaction);
  Call(PayMethod::DoGetLastReceipt);
  Drain();
  // Only the two completions: LastTransaction, then LastReceipt.
  ASSERT_EQ(seen_.size(), 2u);
  // Success is that of the query, which succeeded. The declined sale's outcome is in
  // LastTxnSuccess.
  EXPECT_TRUE(seen_[0].success);
  EXPECT_EQ(seen_[0].txnRef, "B");
  EXPECT_EQ(seen_[0].responseCode, "51");
  EXPECT_FALSE(control_.Flag(PayProperty::LastTxnSuccess));
  EXPECT_NE(seen_[1].receipt.find("REF   B\r\n"), std::string::npos);
}

TEST_F(SimulatedPayControlTest, InputsAreKeptAsSetAndAmountsStartAtZero) {
  EXPECT_EQ(control_.Amount(PayProperty::AmtPurchase), Currency{});
  EXPECT_EQ(control_.Amount(PayProperty::AmtCash), Currency{});
  // Inputs that a transaction does not use must come through it unchanged.
  control_.SetText(PayProperty::DialogTitle, "Pay here");
  control_.SetInteger(PayProperty::DialogX, -5);
  control_.SetFlag(PayProperty::CutReceipt, true);
  control_.SetAmount(PayProperty::AmtTip, Currency{12345});
  Sale("K", 100);
  Drain();
  EXPECT_EQ(control_.Text(PayProperty::DialogTitle), "Pay here");
  EXPECT_EQ(control_.Integer(PayProperty::DialogX), -5);
  EXPECT_TRUE(control_.Flag(PayProperty::CutReceipt));
  EXPECT_EQ(control_.Amount(PayProperty::AmtTip), Currency{12345});
}

TEST_F(SimulatedPayControlTest, SettlementReportsAndClearsTheTotals) {
  // Two purchases and one refund ("R") are approved. 751 has cents 51, so it declines and stays
  // out of the totals.
  Sale("1", 1000);
  Sale("2", 2000);
  Sale("3", 500, "R");
  Sale("4", 751);  // declined: not counted
  Drain();
  Call(PayMethod::DoDisplaySettlement);
  Drain();
  EXPECT_EQ(control_.Integer(PayProperty::SettleCardCount), 1);
  // Card name, purchase count and cents, refund count and cents. TotalsData has the same numbers
  // without the card name.
  EXPECT_EQ(control_.Text(PayProperty::SettleCardTotals), "VISA:2:3000:1:500");
  EXPECT_EQ(control_.Text(PayProperty::TotalsData), "2:3000:1:500");

  seen_.clear();
  Call(PayMethod::DoSettlement);
  Drain();
  // The settlement report "S", then "R" with the receipt text, a display event, and the completion
  // last.
  ASSERT_EQ(seen_.size(), 4u);
  EXPECT_EQ(seen_[0].arg, "S");
  EXPECT_EQ(seen_[1].arg, "R");
  EXPECT_NE(seen_[1].receipt.find("VISA      PUR 2 $30.00 REF 1 $5.00"), std::string::npos);
  EXPECT_EQ(seen_[2].event, PayEvent::Display);
  EXPECT_EQ(seen_[3].event, PayEvent::Settlement);
  // The settlement reports the totals as they were before it cleared them.
  EXPECT_EQ(control_.Text(PayProperty::TotalsData), "2:3000:1:500");

  Call(PayMethod::DoDisplaySettlement);
  Drain();
  // After clearing there are no cards and all totals are zero.
  EXPECT_EQ(control_.Integer(PayProperty::SettleCardCount), 0);
  EXPECT_EQ(control_.Text(PayProperty::TotalsData), "0:0:0:0");
}

TEST_F(SimulatedPayControlTest, ScriptedResultsReplaceTheRulesInOrder) {
  // Scripted results are used once, in call order for each method. The second logon goes back to
  // the rules.
  control_.ScriptResult(PayMethod::DoLogon, {false, "X1", "NO RESPONSE"});
  control_.ScriptResult(PayMethod::DoTransaction, {true, "00", "APPROVED"});
  Call(PayMethod::DoLogon);
  Call(PayMethod::DoLogon);
  // The scripted result takes the place of the signature path, so the sale completes without a
  // prompt.
  Sale("S", 1208);  // the signature cents, scripted away
  Drain();
  const auto logons = Events(PayEvent::Logon);
  ASSERT_EQ(logons.size(), 2u);
  EXPECT_FALSE(logons[0].success);
  EXPECT_EQ(logons[0].responseCode, "X1");
  EXPECT_EQ(logons[0].responseText, "NO RESPONSE");
  EXPECT_TRUE(logons[1].success);
  // Checked after the second logon, which was approved by the rules.
  EXPECT_TRUE(control_.Flag(PayProperty::LoggedOn));
  const auto sales = Events(PayEvent::Transaction);
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_TRUE(sales[0].success);
}

TEST_F(SimulatedPayControlTest, PromptsOfItsOwnArriveLater) {
  // Posted, not raised: nothing is seen until Drain. DataField keeps the text as given, without
  // padding.
  control_.ShowPrompt(" REMOVE CARD", "000000000");
  EXPECT_TRUE(seen_.empty());
  Drain();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].event, PayEvent::Display);
  EXPECT_EQ(seen_[0].dataField, " REMOVE CARD");
  EXPECT_EQ(seen_[0].flags, "000000000");
}

TEST_F(SimulatedPayControlTest, JournalKeepsEveryCallInOrderOnceAsked) {
  // Nothing is kept before: a program's control takes calls for months.
  control_.SetText(PayProperty::TxnRef, "before");
  // Reads and calls made before KeepJournal leave no entry.
  control_.Text(PayProperty::TxnRef);
  Call(PayMethod::DoLogon);
  EXPECT_THROW(control_.Journal(), std::logic_error);
  EXPECT_THROW(control_.MethodCalls(), std::logic_error);

  control_.KeepJournal();
  control_.SetText(PayProperty::TxnRef, "J");
  // Typed getters reach the journal as Get entries, just as setters reach it as Set entries.
  control_.Flag(PayProperty::Success);
  control_.Call(PayMethod::DoLogon);
  // The argument of FocusDialog is kept in the journal as the Invoke's value.
  control_.FocusDialog(true);
  using Kind = SimulatedPayControl::JournalEntry::Kind;
  const std::vector<SimulatedPayControl::JournalEntry> expected{
      {Kind::Set, DispId(PayProperty::TxnRef), {std::string("J")}},
      {Kind::Get, DispId(PayProperty::Success), {}},
      {Kind::Invoke, DispId(PayMethod::DoLogon), {}},
      {Kind::Invoke, DispId(PayMethod::FocusDialog), {true}},
  };
  EXPECT_EQ(control_.Journal(), expected);
  EXPECT_EQ(control_.MethodCalls(),
            (std::vector<PayMethod>{PayMethod::DoLogon, PayMethod::FocusDialog}));
}

TEST_F(SimulatedPayControlTest, DispatchRefusesUnknownNumbersAndWrongTypes) {
  const auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const PayControlError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  // Each dispatch error is reported through PayControlError's message. 99 is not a property and
  // 129 is not a method.
  EXPECT_EQ(message([&] { control_.GetProperty(99); }), "Unknown name.");
  EXPECT_EQ(message([&] { control_.SetProperty(1, int32_t{1}); }), "Type mismatch.");
  EXPECT_EQ(message([&] { control_.Integer(PayProperty::ResponseText); }), "Type mismatch.");
  EXPECT_EQ(message([&] { control_.Invoke(129); }), "Unknown name.");
  // FocusDialog takes one argument and DoLogon takes none. A wrong count is refused before
  // anything runs.
  EXPECT_EQ(message([&] { control_.Invoke(DispId(PayMethod::FocusDialog)); }),
            "Invalid number of parameters.");
  const PayValue text[] = {std::string("1")};
  EXPECT_EQ(message([&] { control_.Invoke(DispId(PayMethod::DoLogon), text); }),
            "Invalid number of parameters.");
  Drain();
  // Refused calls post no events.
  EXPECT_TRUE(seen_.empty());
}

// The control's windows as a window program shows them, recorded.
class RecordingScreen final : public PayControlScreen {
 public:
  bool Enabled() const override { return enabled; }
  // Keeps every prompt shown and the handler of the latest one; tests call onKey as if a button
  // had been pressed.
  void ShowPrompt(const PayPrompt& prompt, KeyHandler handler) override {
    prompts.push_back(prompt);
    shown = true;
    onKey = std::move(handler);
  }
  // Only hides the dialog; the recorded prompts stay.
  void HidePrompt() override { shown = false; }
  void FocusPrompt() override { ++focused; }
  // Calling onClosed later stands for the user closing the panel.
  void ShowControlPanel(const PayControlPanel& shownPanel, std::function<void()> closed) override {
    panel = shownPanel;
    onClosed = std::move(closed);
  }

  bool enabled = true;
  std::vector<PayPrompt> prompts;
  bool shown = false;
  int focused = 0;
  KeyHandler onKey;
  std::optional<PayControlPanel> panel;
  std::function<void()> onClosed;
};

class SimulatedPayControlScreenTest : public SimulatedPayControlTest {
 protected:
  // Attached before any operation, so every display event can reach the screen.
  SimulatedPayControlScreenTest() { control_.SetScreen(&screen_); }

  RecordingScreen screen_;
};

TEST_F(SimulatedPayControlScreenTest, DialogShowsEachPromptWhereAskedUntilTheOperationCompletes) {
  control_.SetText(PayProperty::DialogTitle, "Lane 3");
  control_.SetText(PayProperty::DialogPosition, "TopLeft");
  control_.SetInteger(PayProperty::DialogX, 10);
  control_.SetInteger(PayProperty::DialogY, -20);
  Sale("A", 1000);
  Drain();
  ASSERT_EQ(screen_.prompts.size(), 2u);
  // The processing prompt is padded to two 20-character lines and carries its flags.
  EXPECT_EQ(screen_.prompts[0].text, " PROCESSING          PLEASE WAIT        ");
  EXPECT_EQ(screen_.prompts[0].flags, "100000000");
  EXPECT_EQ(screen_.prompts[1].text.substr(0, 20), " APPROVED           ");
  for (const auto& prompt : screen_.prompts) {
    EXPECT_EQ(prompt.title, "Lane 3");
    EXPECT_EQ(prompt.position, "TopLeft");
    EXPECT_EQ(prompt.x, 10);
    EXPECT_EQ(prompt.y, -20);
  }
  // The dialog is hidden once the sale has completed.
  EXPECT_FALSE(screen_.shown);

  // No dialog: by DialogType "30", or while the screen shows none.
  const std::function<void()> noDialog[] = {
      [this] { control_.SetText(PayProperty::DialogType, "30"); },
      [this] {
        // DialogType is set back from "30", so in this case only the disabled screen keeps the
        // dialog from showing.
        control_.SetText(PayProperty::DialogType, "Standard");
        screen_.enabled = false;
      }};
  for (const auto& set : noDialog) {
    set();
    screen_.prompts.clear();
    Sale("B", 1000);
    Drain();
    EXPECT_TRUE(screen_.prompts.empty());
  }
}

TEST_F(SimulatedPayControlScreenTest, SignatureIsAnsweredFromTheDialog) {
  // With DialogTitle empty, the dialog is titled "EFTPOS".
  control_.SetText(PayProperty::DialogTitle, "");
  for (const auto& [key, code] : {std::pair{"1", "08"}, std::pair{"2", "SD"}}) {
    seen_.clear();
    Sale("SIG", 1208);
    Drain();
    ASSERT_TRUE(screen_.shown);
    EXPECT_EQ(screen_.prompts.back().text, kSignaturePrompt);
    EXPECT_EQ(screen_.prompts.back().flags, "011000001");
    EXPECT_EQ(screen_.prompts.back().title, "EFTPOS");
    control_.FocusDialog(true);
    // Another operation completing does not hide the dialog while the signature still waits.
    Call(PayMethod::DoGetLastTransaction);  // completes, and the prompt still waits
    Drain();
    EXPECT_TRUE(screen_.shown);
    // A button press posts the outcome, so no Transaction event runs until Drain.
    screen_.onKey(key);
    EXPECT_TRUE(Events(PayEvent::Transaction).empty()) << "answered later, not inside the key";
    Drain();
    const auto done = Events(PayEvent::Transaction);
    ASSERT_EQ(done.size(), 1u) << key;
    EXPECT_EQ(done[0].responseCode, code);
    EXPECT_FALSE(screen_.shown);
  }
  // One FocusDialog for each of the two keys.
  EXPECT_EQ(screen_.focused, 2);
}

TEST_F(SimulatedPayControlScreenTest, ControlPanelCompletesOnceClosed) {
  // A prior approved sale gives the panel a VISA line of totals.
  Sale("A", 1000);
  Drain();
  seen_.clear();
  Call(PayMethod::DoControlPanel);
  Drain();
  ASSERT_TRUE(screen_.panel.has_value());
  // No completion while the panel is still open.
  EXPECT_TRUE(Events(PayEvent::ControlPanel).empty());
  const auto& settings = screen_.panel->settings;
  EXPECT_NE(std::ranges::find(settings, PayPanelLine{"CAID", "SIMULATED000001"}), settings.end());
  EXPECT_EQ(screen_.panel->totals,
            (std::vector<PayPanelLine>{{"VISA", "1 purchases $10.00, 0 refunds $0.00"}}));
  screen_.onClosed();
  Drain();
  const auto done = Events(PayEvent::ControlPanel);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].success);
}

// Each case uses a fresh control on the shared poster. The manual clock is never reset, so
// advances add up across cases.
TEST_F(SimulatedPayControlTest, UnansweredSignatureDeclinesAtTheTimeout) {
  struct Case {
    int32_t timeout;
    std::chrono::milliseconds waited;
    bool answered;     // the key "1" sent before the time is up
    std::string code;  // empty: no outcome yet
  };
  // With 30 s, 29 s is not enough and 30 s declines with "TO". A key sent in time answers once and
  // no timeout follows. A timeout of 0 never declines.
  const Case cases[] = {
      {30, std::chrono::seconds(29), false, ""},
      {30, std::chrono::seconds(30), false, "TO"},
      {30, std::chrono::seconds(30), true, "08"},  // once, by its key
      {0, std::chrono::hours(1), false, ""},       // 0: it waits
  };
  for (const auto& c : cases) {
    // Destroyed at the end of each case. Its undelivered timeout is then dropped and cannot fire
    // during a later case's Drain.
    SimulatedPayControl control(poster_);
    std::vector<std::string> codes;
    control.SetEventHandler(PayEvent::Transaction, [&](auto) {
      codes.push_back(control.Text(PayProperty::ResponseCode));
    });
    control.SetInteger(PayProperty::Timeout, c.timeout);
    // No inputs other than the amount: 1208 cents takes the signature path, and the simulated card
    // is used.
    control.SetAmount(PayProperty::AmtPurchase, Currency::FromCents(1208));
    control.Call(PayMethod::DoTransaction);
    Drain();
    if (c.answered) {
      control.SetText(PayProperty::DataField, "1");
      control.Call(PayMethod::DoSendKey);
      Drain();
    }
    clock_.Advance(c.waited);
    Drain();
    EXPECT_EQ(codes, c.code.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.code})
        << c.timeout << " " << c.waited.count();
  }
}

TEST(SimulatedPayControl, EventsOfADestroyedControlAreDropped) {
  EventLoop loop;
  EventLoopPoster poster(loop);
  int events = 0;
  {
    // Destroyed before the loop runs, so the posted events see the control gone and do not call
    // the handler.
    SimulatedPayControl control(poster);
    control.SetEventHandler(PayEvent::Transaction, [&](auto) { ++events; });
    control.Call(PayMethod::DoTransaction);
  }
  while (loop.RunDue() > 0) {
  }
  EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace platform
