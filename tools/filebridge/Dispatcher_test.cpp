#include "tools/filebridge/Dispatcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/Utils.h"
#include "platform/files/FileSystem.h"
#include "platform/paycontrol/SimulatedPayControl.h"
#include "testing/EventPayControl.h"
#include "testing/FaultyFiles.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "tools/filebridge/testing/TraceCapture.h"

namespace {

using platform::PayEvent;
using platform::PayMethod;
using platform::PayProperty;
using testing_support::TempFolder;

// The dispatcher on a loop driven by hand, so events arrive exactly when the test lets them.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    settings_.InputFolder = folder_.Path() + "/";
    settings_.WaitForReceiptRemoval = false;
    dispatcher_.AttachEvents();
    control_.KeepJournal();
  }

  void Take(std::string_view name, std::string_view text) {
    dispatcher_.NewRequest(folder_.Write(std::string(name) + ".pro", text));
    Drain();
  }
  void Drain() {
    while (loop_.RunDue() > 0) {
    }
  }
  bool Exists(std::string_view name) { return std::filesystem::exists(folder_.File(name)); }

  TempFolder folder_{"filebridge-dispatch"};
  testing_support::TraceCapture trace_;
  platform::EventLoop loop_;
  TEventLoopHost host_{loop_};
  platform::SimulatedPayControl control_{host_.Poster()};
  TFileBridgeSettings settings_;
  TNoBackdrop backdrop_;
  TDispatcher dispatcher_{control_, settings_, backdrop_, host_};
};

// A dispatcher over a control whose events the test raises itself, on a loop driven by hand.
struct TEventDispatchSite {
  explicit TEventDispatchSite(TFileBridgeSettings given = {}) : settings(std::move(given)) {
    settings.InputFolder = folder.Path() + "/";
    dispatcher.AttachEvents();
  }
  void Drain() {
    while (loop.RunDue() > 0) {
    }
  }

  TempFolder folder{"filebridge-dispatch"};
  platform::EventLoop loop;
  TEventLoopHost host{loop};
  testing_support::EventPayControl control;
  TFileBridgeSettings settings;
  TNoBackdrop backdrop;
  TDispatcher dispatcher{control, settings, backdrop, host};
};

// A transaction event answers the request of its reference, else the first waiting transaction,
// else the first waiting request, so that no POS waits for ever. The requests wait as those whose
// call the control refused do: no operation runs, so each is started in turn.
TEST(DispatcherTransactionEvent, FallsBackToTheFirstTransactionThenTheFirstRequest) {
  struct Case {
    std::vector<std::string> requests;  // "name:request text", started in this order
    std::string eventTxnRef;
    std::string answered;  // the request answered by "Event=1"; empty for none
    std::vector<std::string> trace;
  };
  const std::string rule(88, '=');
  const Case cases[] = {
      {{"logon:Method=17\r\n", "a:Method=1\r\nTxnRef=A\r\n", "b:Method=1\r\nTxnRef=B\r\n"},
       "B",
       "b",
       {}},
      {{"logon:Method=17\r\n", "a:Method=1\r\nTxnRef=A\r\n"},
       "X",
       "a",
       {"Transaction not found. Using first transaction in the list"}},
      {{"logon:Method=17\r\n"},
       "X",
       "logon",
       {"No transactions found in the list. Using first request in list"}},
      {{},
       "X",
       "",
       {rule,
        "No requests found in the list. No response is getting written for this transaction "
        "event",
        rule}},
  };
  for (const auto& c : cases) {
    testing_support::TraceCapture trace;
    TEventDispatchSite site;
    TempFolder& folder = site.folder;
    testing_support::EventPayControl& control = site.control;
    TDispatcher& dispatcher = site.dispatcher;
    control.refuseCalls = true;
    for (const auto& request : c.requests) {
      const size_t colon = request.find(':');
      dispatcher.NewRequest(
          folder.Write(request.substr(0, colon) + ".pro", request.substr(colon + 1)));
      site.Drain();
    }
    EXPECT_EQ(dispatcher.ActiveRequests().size(), c.requests.size());
    control.SetText(PayProperty::TxnRef, c.eventTxnRef);
    control.Raise(PayEvent::Transaction);
    std::vector<std::string> answers;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      if (entry.path().extension() == ".evt") answers.push_back(entry.path().stem().string());
    }
    EXPECT_EQ(answers, c.answered.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{c.answered})
        << c.eventTxnRef << " " << c.requests.size();
    if (!c.answered.empty()) {
      EXPECT_TRUE(TempFolder::Read(folder.File(c.answered + ".evt")).starts_with("Event=1\r\n"));
    }
    const auto lines = trace.Lines();
    auto at = lines.begin();
    for (const auto& line : c.trace) {
      at = std::ranges::find(at, lines.end(), line);
      EXPECT_TRUE(at != lines.end()) << line;
    }
  }
}

// While an operation runs, only a key press (meant for its prompt) and a shutdown go at once;
// every other request waits until the operation has been answered, then starts by itself.
TEST(DispatcherOperationInProgress, RequestsWaitForTheRunningOperationsAnswer) {
  TEventDispatchSite site;
  TempFolder& folder = site.folder;
  testing_support::EventPayControl& control = site.control;
  TDispatcher& dispatcher = site.dispatcher;
  const auto drain = [&] { site.Drain(); };
  const auto invoked = [&](PayMethod method) {
    return std::ranges::count(control.invoked, platform::DispId(method));
  };
  dispatcher.NewRequest(folder.Write("sale.pro", "Method=1\r\nTxnRef=S\r\n"));
  drain();
  ASSERT_EQ(invoked(PayMethod::DoTransaction), 1);
  struct Case {
    std::string name, request;
    std::optional<PayMethod> atOnce;  // the call made while the sale runs
  };
  const Case cases[] = {
      {"logon", "Method=17\r\n", std::nullopt},
      {"props", "Method=5\r\nDialogTitle=Later\r\n", std::nullopt},
      {"card", "Method=3\r\n", std::nullopt},
      {"key", "Method=14\r\nDataField=1\r\n", PayMethod::DoSendKey},
  };
  for (const auto& c : cases) {
    dispatcher.NewRequest(folder.Write(c.name + ".pro", c.request));
    drain();
    if (c.atOnce) EXPECT_EQ(invoked(*c.atOnce), 1) << c.name;
  }
  EXPECT_EQ(dispatcher.PendingRequests().size(), 3u);
  EXPECT_EQ(invoked(PayMethod::DoLogon), 0);
  EXPECT_EQ(invoked(PayMethod::DoQueryCard), 0);
  EXPECT_EQ(control.Text(PayProperty::DialogTitle), "");
  EXPECT_FALSE(std::filesystem::exists(folder.File("key.pro")));

  control.SetText(PayProperty::TxnRef, "S");
  control.Raise(PayEvent::Transaction);
  EXPECT_TRUE(TempFolder::Read(folder.File("sale.evt")).starts_with("Event=1\r\n"));
  drain();
  // The logon runs, and the rest waits for its answer in turn.
  EXPECT_EQ(invoked(PayMethod::DoLogon), 1);
  EXPECT_EQ(invoked(PayMethod::DoQueryCard), 0);
  control.Raise(PayEvent::Logon);
  drain();
  EXPECT_TRUE(TempFolder::Read(folder.File("logon.evt")).starts_with("Event=17\r\n"));
  EXPECT_EQ(control.Text(PayProperty::DialogTitle), "Later");
  EXPECT_EQ(invoked(PayMethod::DoQueryCard), 1);
  EXPECT_TRUE(dispatcher.PendingRequests().empty());
}

// The operation in progress ends only with the completion of the control method its request
// called: an event the control raises on its own meanwhile (a logon or settlement run from its
// control panel, a status display or last receipt it reports during a prompt) leaves the next
// sale waiting, lest it start under the open panel or prompt, and the prompt's auto-accept on.
TEST(DispatcherOperationInProgress, EndsOnlyWithTheCompletionOfItsOwnCall) {
  struct Case {
    std::string name, running;  // the request of the operation in progress
    bool receiptAutoPrint;      // a reprint: DoReprintReceipt, else DoGetLastReceipt
    std::vector<PayEvent> raisedMeanwhile;
    PayEvent own;
  };
  const Case cases[] = {
      {"control panel",
       "Method=2\r\n",
       false,
       {PayEvent::Logon, PayEvent::Settlement},
       PayEvent::ControlPanel},
      {"sale",
       "Method=1\r\nTxnRef=S\r\n",
       false,
       {PayEvent::DisplayStatus, PayEvent::GetLastReceipt, PayEvent::ControlPanel},
       PayEvent::Transaction},
      {"reprint by the control",
       "Method=7\r\n",
       true,
       {PayEvent::GetLastReceipt, PayEvent::DisplayStatus},
       PayEvent::ReprintReceipt},
      {"last receipt",
       "Method=7\r\n",
       false,
       {PayEvent::ReprintReceipt, PayEvent::Logon},
       PayEvent::GetLastReceipt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEventDispatchSite site({.SignatureAutoAccept = true, .WaitForReceiptRemoval = false});
    testing_support::EventPayControl& control = site.control;
    const auto sales = [&] {
      return std::ranges::count(control.invoked, platform::DispId(PayMethod::DoTransaction));
    };
    control.SetFlag(PayProperty::ReceiptAutoPrint, c.receiptAutoPrint);
    site.dispatcher.NewRequest(site.folder.Write("running.pro", c.running));
    site.Drain();
    const auto before = sales();
    site.dispatcher.NewRequest(site.folder.Write("next.pro", "Method=1\r\nTxnRef=N\r\n"));
    control.SetText(PayProperty::DataField, " SIGNATURE           VERIFIED?          ");
    control.SetText(PayProperty::ZynReservedString1, "011");
    control.Raise(PayEvent::Display);
    site.Drain();
    for (const PayEvent event : c.raisedMeanwhile) {
      control.Raise(event);
      site.Drain();
      EXPECT_EQ(sales(), before) << int(event);
      EXPECT_TRUE(site.dispatcher.SignatureAutoAccepting()) << int(event);
    }
    EXPECT_EQ(site.dispatcher.PendingRequests().size(), 1u);
    control.Raise(c.own);
    EXPECT_FALSE(site.dispatcher.SignatureAutoAccepting());
    site.Drain();
    EXPECT_EQ(sales(), before + 1);
    EXPECT_TRUE(site.dispatcher.PendingRequests().empty());
  }
}

// A receipt the folder does not take keeps the lane busy until it is written, also without the
// removal wait: a sale sent meanwhile waits behind it, and says so.
TEST_F(DispatcherTest, SaleWaitsWhileAReceiptIsKept) {
  settings_.MonitorDirectoryTimeoutMSecs = 1;
  testing_support::FaultyFiles files;
  files.unreadable = {"receipt.xyz"};
  const platform::ScopedFileSystem scoped(files);
  bool sent = false;
  size_t pendingMeanwhile = 0;
  SetApplicationMessagePump(
      [&] {
        loop_.RunDue();
        if (!sent) {
          sent = true;
          dispatcher_.NewRequest(
              folder_.Write("second.pro", "Method=1\r\nTxnRef=S2\r\nAmtPurchase=100\r\n"));
        } else if (Exists("first.evt") && !files.unreadable.empty()) {
          // The first sale has been answered; the request timer ticks.
          dispatcher_.RequestTimerTimer();
          pendingMeanwhile = dispatcher_.PendingRequests().size();
          files.unreadable.clear();
        }
      },
      nullptr);
  Take("first", "Method=1\r\nTxnRef=S1\r\nAmtPurchase=100\r\n");
  SetApplicationMessagePump(nullptr, nullptr);
  EXPECT_EQ(pendingMeanwhile, 1u);
  EXPECT_NE(TempFolder::Read(folder_.File("receipt.evt")).find("REF   S1\r\n"), std::string::npos);
  EXPECT_FALSE(Exists("second.evt"));
  dispatcher_.RequestTimerTimer();
  Drain();
  EXPECT_NE(TempFolder::Read(folder_.File("second.evt")).find("TxnRef=S2\r\n"), std::string::npos);
  EXPECT_TRUE(trace_.Has("Request \"" + folder_.File("second.pro") +
                         "\" waits for the receipt file \"" + folder_.File("receipt.evt") +
                         "\" to be written"));
}

TEST_F(DispatcherTest, EventsWithoutAWaitingRequestWriteNothing) {
  for (auto method : {PayMethod::DoControlPanel, PayMethod::DoLogon, PayMethod::DoSettlement,
                      PayMethod::DoQueryCard, PayMethod::DoTransaction, PayMethod::DoReserved3,
                      PayMethod::DoGetLastReceipt, PayMethod::DoDisplayStatus}) {
    control_.Call(method);
  }
  Drain();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    files.push_back(entry.path().filename().string());
  }
  // Only the receipt files the control printed.
  for (const auto& name : files) EXPECT_TRUE(name.starts_with("receipt")) << name;
}

TEST_F(DispatcherTest, DisplayFilesCountFromZeroToEight) {
  settings_.WriteDisplayEvents = true;
  for (int i = 0; i < 10; ++i) {
    control_.Call(PayMethod::DoLogon);  // one display event each
    Drain();
  }
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(Exists("display" + std::to_string(i) + ".evt")) << i;
  EXPECT_FALSE(Exists("display9.evt"));
}

TEST_F(DispatcherTest, SignaturePromptsAreRecognisedWholeAndWrittenAsShown) {
  settings_.SignatureAutoAccept = true;
  settings_.WriteDisplayEvents = true;
  struct Case {
    std::string text, flags;
    bool accepted;
  };
  const Case cases[] = {
      {" SIGNATURE           VERIFIED?          ", "011000001", true},
      {" signature           verified?          ", "011", true},
      {" SIGNATURE           VERIFIED?          ", "01", false},  // flags too short
      {" SIGNATURE           VERIFIED?          ", "001", false},
      {" SIGNATURE", "011", false},  // a text shorter than 40
      {std::string("\0APPROVED\0", 10), "", false},
  };
  const auto keys = [this] {
    return std::ranges::count(control_.MethodCalls(), PayMethod::DoSendKey);
  };
  int display = 0;
  for (const auto& c : cases) {
    control_.ShowPrompt(c.text, c.flags);
    Drain();
    control_.ClearJournal();
    EXPECT_EQ(dispatcher_.SignatureAutoAccepting(), c.accepted) << c.text;
    // Accepted: "1" again and again, until a display event shows another prompt.
    if (c.accepted) {
      EXPECT_TRUE(testing_support::WaitUntil([&] {
        loop_.RunDue();
        return keys() >= 2;
      })) << c.text;
    } else {
      EXPECT_EQ(keys(), 0) << c.text;
    }
    std::string shown = c.text;
    std::erase(shown, '\0');
    EXPECT_EQ(TempFolder::Read(folder_.File("display" + std::to_string(display++) + ".evt")),
              "Event=13\r\nDataField=" + shown + "\r\nZynReservedString1=" + c.flags + "\r\n");
  }
}

// Answered, so the POS does not wait for ever, although no method could be read.
TEST_F(DispatcherTest, UnreadableRequestIsAnsweredInvalid) {
  // Put in place of the request after the monitor took it.
  std::filesystem::create_directory(folder_.File("dir.pro"));
  ASSERT_EQ(mkfifo(folder_.File("fifo.pro").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", folder_.File("zero.pro").c_str()), 0);
  for (const std::string name : {"dir", "fifo", "zero"}) {
    dispatcher_.NewRequest(folder_.File(name + ".pro"));
    EXPECT_TRUE(dispatcher_.PendingRequests().empty()) << name;
    EXPECT_TRUE(trace_.Has("Unable to load file \"" + folder_.File(name + ".pro") + "\"."));
    EXPECT_EQ(TempFolder::Read(folder_.File(name + ".evt")),
              "Event=0\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Read)\r\n")
        << name;
  }
  EXPECT_TRUE(std::filesystem::exists("/dev/zero"));
}

// Answered from its head: the rest is never read, nor traced.
TEST_F(DispatcherTest, ARequestOverTheSizeLimitIsInvalid) {
  settings_.MaxRequestSize = 64;
  const std::string padding = "DataField=" + std::string(100, 'x') + "\r\n";
  Take("big", "Method=16\r\n" + padding);
  EXPECT_EQ(TempFolder::Read(folder_.File("big.evt")),
            "Event=16\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Size)\r\n");
  EXPECT_FALSE(Exists("big.pro"));
  // No method in the lines the limit lets be read.
  Take("nomethod", padding + "Method=16\r\n");
  EXPECT_EQ(TempFolder::Read(folder_.File("nomethod.evt")),
            "Event=0\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Size)\r\n");
  EXPECT_FALSE(Exists("nomethod.pro"));
  for (const auto& line : trace_.Lines()) EXPECT_EQ(line.find("xxxx"), std::string::npos) << line;
  EXPECT_TRUE(control_.MethodCalls().empty());
}

TEST_F(DispatcherTest, SetPropertiesOnlyLeavesItsFile) {
  Take("props", "Method=5\r\nDialogTitle=Pay\r\n");
  dispatcher_.RequestTimerTimer();
  Drain();
  EXPECT_EQ(control_.Text(PayProperty::DialogTitle), "Pay");
  EXPECT_TRUE(dispatcher_.ActiveRequests().empty());
  EXPECT_TRUE(dispatcher_.PendingRequests().empty());
  EXPECT_TRUE(Exists("props.pro"));
  EXPECT_FALSE(Exists("props.evt"));
}

TEST_F(DispatcherTest, ReprintWritesTheLastReceiptThenAnswers) {
  Take("sale", "Method=1\r\nTxnRef=R\r\nAmtPurchase=100\r\n");
  std::filesystem::remove(folder_.File("receipt.evt"));
  Take("reprint", "Method=7\r\n");
  EXPECT_EQ(TempFolder::Read(folder_.File("reprint.evt")),
            "Event=7\r\nSuccess=1\r\nResponseCode=00\r\nResponseText=APPROVED\r\n");
  const std::string receipt = TempFolder::Read(folder_.File("receipt.evt"));
  EXPECT_TRUE(receipt.starts_with("Event=9\r\nReceiptType=C\r\nReceipt=SIMULATED EFTPOS"));
  EXPECT_NE(receipt.find("REF   R\r\n"), std::string::npos);
}

// By their names, although the number fails the Luhn check; the files keep them.
TEST_F(DispatcherTest, TraceMasksTheCardFieldsOfRequestsAndResponses) {
  Take("card",
       "Method=1\r\nTxnRef=M\r\nPan=4564720012345678\r\nTrack2=4564720012345678=2512\r\n"
       "AmtPurchase=100\r\n");
  for (const auto& line : trace_.Lines()) {
    EXPECT_EQ(line.find("4564720012345678"), std::string::npos) << line;
  }
  EXPECT_TRUE(trace_.Has("Pan=456472******5678"));
  EXPECT_TRUE(trace_.Has("Track2=[track2 21]"));
  const std::string answer = TempFolder::Read(folder_.File("card.evt"));
  EXPECT_NE(answer.find("Pan=4564720012345678\r\n"), std::string::npos);
}

// A control that completes without another display event: the key "1" must not go on to answer
// whatever it prompts next.
TEST(DispatcherSignatureAutoAccept, StopsWhenTheOperationCompletes) {
  for (const PayEvent completion : {PayEvent::Transaction, PayEvent::Logon, PayEvent::QueryCard}) {
    TEventDispatchSite site({.SignatureAutoAccept = true});
    testing_support::EventPayControl& control = site.control;
    TDispatcher& dispatcher = site.dispatcher;
    control.SetText(PayProperty::DataField, " SIGNATURE           VERIFIED?          ");
    control.SetText(PayProperty::ZynReservedString1, "011");
    control.Raise(PayEvent::Display);
    ASSERT_TRUE(dispatcher.SignatureAutoAccepting());
    control.Raise(completion);
    EXPECT_FALSE(dispatcher.SignatureAutoAccepting()) << int(completion);
  }
}

}  // namespace
