#include "tools/filebridge/FileBridgeEngine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "platform/files/FileSystem.h"
#include "platform/paycontrol/PayControlFactory.h"
#include "platform/paycontrol/SimulatedPayControl.h"
#include "platform/registry/Registry.h"
#include "testing/FaultyFiles.h"
#include "testing/FileBridgeLane.h"
#include "testing/ReadOnlyFile.h"
#include "testing/TempFolder.h"
#include "testing/TmpfsMount.h"
#include "testing/WaitUntil.h"
#include "tools/filebridge/Defs.h"

namespace {

using namespace std::chrono_literals;
using platform::PayMethod;
using testing_support::TempFolder;

enum class TLoopClock { Steady, Manual };

// How the exchange folder refuses files, with each write method that puts a file in place by a
// rename, and the reason the system gives.
enum class TFolderFault { Full, ReadOnly };
struct TFolderFaultCase {
  std::string name;
  TFolderFault fault;
  std::string_view writeMethod;
  std::string_view reason;
};
const TFolderFaultCase kFolderFaults[] = {
    {"full0", TFolderFault::Full, "0", "No space left on device"},
    {"full2", TFolderFault::Full, "2", "No space left on device"},
    {"readonly0", TFolderFault::ReadOnly, "0", "Read-only file system"},
    {"readonly2", TFolderFault::ReadOnly, "2", "Read-only file system"},
};

// The small disk refusing files as `fault` says, until Release. A read-only mount may not be had
// (Made() false, and Reason() why).
class FolderRefusal {
 public:
  FolderRefusal(testing_support::TmpfsMount& disk, TFolderFault fault) : disk_(disk) {
    if (fault == TFolderFault::Full)
      disk_.Fill();
    else
      readOnly_.emplace(disk_.Path());
  }
  bool Made() const { return !readOnly_ || readOnly_->Made(); }
  std::string Reason() const { return readOnly_ ? readOnly_->Reason() : std::string(); }
  void Release() {
    if (readOnly_)
      readOnly_->Release();
    else
      disk_.Free();
  }

 private:
  testing_support::TmpfsMount& disk_;
  std::optional<testing_support::ReadOnlyFile> readOnly_;
};

// A POS and the file interface on one exchange folder: the engine runs on its own loop thread
// with the simulated control; the test writes request files and waits for the answers.
class FileBridgeEngineTest : public ::testing::Test {
 protected:
  explicit FileBridgeEngineTest(TLoopClock clock = TLoopClock::Steady)
      : loop_(clock == TLoopClock::Manual ? static_cast<platform::Clock&>(clock_)
                                          : platform::SteadyClock::Instance()) {}

  void SetUp() override {
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home_.Path().c_str(), 1);
    Setting("Input Folder", exchange_.Path());
    Setting("TraceLevel", "2");
    Setting("MonitorDirectoryTimeoutMSecs", "20");
    Setting("WaitForReceiptRemoval", "0");
  }
  void TearDown() override {
    Stop();
    unsetenv("QUILLANE_REGISTRY_DIR");
    unsetenv("QUILLANE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
  }

  void Setting(std::string_view name, std::string_view text) {
    ASSERT_TRUE(
        platform::Registry(platform::Hive::LocalMachine).WriteText(kSettingsKey, name, text));
  }

  // Returns once the monitor has cleaned the folder up and made its first scan.
  bool Start() { return Start(exchange_.Write("first-scan.dun", "")); }
  // Returns once the file `scanned` has been deleted by a scan.
  bool Start(const std::string& scanned) {
    engine_ = std::make_unique<TFileBridgeEngine>(host_, makeBackdrop_);
    if (!engine_->Start(50ms)) return false;
    TDateTime when = 0;
    platform::TryEncodeDateTime(2026, 12, 14, 9, 30, 15, 0, when);
    Simulated().SetClock([when] { return when; });
    Simulated().KeepJournal();
    SetApplicationMessagePump([this] { loop_.RunDue(); }, [this] { return loop_.Quitting(); });
    thread_ = std::thread([this] { loop_.Run(); });
    testing_support::WaitUntil([&] { return !std::filesystem::exists(scanned); });
    return true;
  }
  void Stop() {
    loop_.Quit();
    if (thread_.joinable()) thread_.join();
    engine_.reset();
    SetApplicationMessagePump(nullptr, nullptr);
  }
  // The cashier's key "1", on the loop: a signature prompt's approval.
  void PressKeyOne() {
    loop_.Invoke([this] {
      Simulated().SetText(platform::PayProperty::DataField, "1");
      Simulated().Call(PayMethod::DoSendKey);
    });
  }
  platform::SimulatedPayControl& Simulated() {
    return dynamic_cast<platform::SimulatedPayControl&>(*engine_->Control());
  }

  // The POS writes a request under a temporary name, then renames it.
  void Request(std::string_view name, std::string_view text) {
    testing_support::SendRequest(exchangeFolder_, name, text);
  }
  // The file once it has appeared; empty when it never came.
  std::string Await(std::string_view name) {
    const std::string path = Exchange(name);
    if (testing_support::WaitUntil([&] { return std::filesystem::exists(path); }))
      return TempFolder::Read(path);
    ADD_FAILURE() << name << " never came";
    return {};
  }
  // Whether the file goes: a request goes just after its answer is written.
  bool AwaitGone(std::string_view name) {
    const std::string path = Exchange(name);
    return testing_support::WaitUntil([&] { return !std::filesystem::exists(path); });
  }
  // Whether the running engine's trace comes to hold `text`.
  bool WaitTraced(std::string_view text) {
    return testing_support::WaitUntil([&] {
      return TempFolder::Read(home_.File("filebridge.log")).find(text) != std::string::npos;
    });
  }
  // The trace once the engine has ended.
  std::string Trace() {
    Stop();
    return TempFolder::Read(home_.File("filebridge.log"));
  }
  // A file of the exchange folder (exchange_, or another set as "Input Folder").
  std::string Exchange(std::string_view name) const {
    return exchangeFolder_ + "/" + std::string(name);
  }
  int Calls(PayMethod method) {
    int count = 0;
    loop_.Invoke([&] {
      for (auto call : Simulated().MethodCalls()) count += call == method;
    });
    return count;
  }

  TempFolder registry_{"filebridge-registry"};
  TempFolder home_{"filebridge-home"};
  TempFolder exchange_{"filebridge-exchange"};
  std::string exchangeFolder_ = exchange_.Path();
  platform::ManualClock clock_;
  platform::EventLoop loop_;
  TEventLoopHost host_{loop_};
  // A test installs its file system before Start(); it goes after the engine has stopped.
  testing_support::FaultyFiles files_;
  std::optional<platform::ScopedFileSystem> scopedFiles_;
  // A test sets it before Start() for a backdrop of its own.
  TFileBridgeEngine::TBackdropFactory makeBackdrop_;
  std::unique_ptr<TFileBridgeEngine> engine_;
  std::thread thread_;
};

// How often `part` stands in `text`.
size_t Occurrences(std::string_view text, std::string_view part) {
  size_t found = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string_view::npos; at += part.size())
    ++found;
  return found;
}

std::string Sale(std::string_view txnRef, std::string_view amount, std::string_view type = "P") {
  return "Method=1\r\nTxnType=" + std::string(type) + "\r\nTxnRef=" + std::string(txnRef) +
         "\r\nAmtPurchase=" + std::string(amount) + "\r\n";
}

std::string SaleResponse(std::string_view success, std::string_view amount, std::string_view auth,
                         std::string_view stan, std::string_view txnRef, std::string_view type,
                         std::string_view code, std::string_view text) {
  return "Event=1\r\nSuccess=" + std::string(success) +
         "\r\nAccountType=CREDIT\r\nAmtCash=000000000\r\nAmtTip=000000000\r\nAmtPurchase=" +
         std::string(amount) + "\r\nAuthCode=" + std::string(auth) +
         "\r\nCaid=SIMULATED000001\r\nCatid=SIM00001\r\nCardType=VISA\r\nCardName=VISA\r\n"
         "DateExpiry=1230\r\nDateSettlement=141226\r\nDate=141226\r\nMerchant=0\r\n"
         "Pan=4111111111111111\r\nStan=" +
         std::string(stan) + "\r\nTime=093015\r\nTrack2=4111111111111111=30122010000000000\r\n" +
         "TxnRef=" + std::string(txnRef) + "\r\nTxnType=" + std::string(type) +
         "\r\nResponseCode=" + std::string(code) + "\r\nResponseText=" + std::string(text) + "\r\n";
}

TEST_F(FileBridgeEngineTest, PurchasesRefundsAndLogonAreAnsweredByteForByte) {
  ASSERT_TRUE(Start());
  Request("pos1", Sale("A1", "1000"));
  EXPECT_EQ(Await("pos1.evt"),
            SaleResponse("1", "000001000", "000001", "1", "A1", "P", "00", "APPROVED"));
  EXPECT_TRUE(AwaitGone("pos1.pro"));
  const std::string receipt = Await("receipt.evt");
  EXPECT_TRUE(receipt.starts_with("Event=9\r\nReceiptType=C\r\nReceipt=SIMULATED EFTPOS\r\n"));
  std::filesystem::remove(exchange_.File("receipt.evt"));

  Request("pos2", Sale("A2", "1051"));
  EXPECT_EQ(Await("pos2.evt"),
            SaleResponse("0", "000001051", "", "2", "A2", "P", "51", "INSUFFICIENT FUNDS"));
  Request("pos3", Sale("A3", "500", "R"));
  EXPECT_EQ(Await("pos3.evt"),
            SaleResponse("1", "000000500", "000003", "3", "A3", "R", "00", "APPROVED"));
  Request("pos4", "Method=17\r\n");
  EXPECT_EQ(Await("pos4.evt"),
            "Event=17\r\nSuccess=1\r\nCaid=SIMULATED000001\r\nCatid=SIM00001\r\nStan=4\r\n"
            "PinPadVersion=SIM 1.0.0\r\nDate=141226\r\nTime=093015\r\nResponseCode=00\r\n"
            "ResponseText=APPROVED\r\n");
}

TEST_F(FileBridgeEngineTest, InvalidRequestsAndReadPropertiesAreAnsweredAtOnce) {
  ASSERT_TRUE(Start());
  struct Case {
    std::string name, request, response;
  };
  const Case cases[] = {
      {"bad1", "Method=1\r\nAmtPurchase=12.50\r\n",
       "Event=1\r\nSuccess=0\r\nResponseCode=IF\r\n"
       "ResponseText=Invalid Format (assign AmtPurchase)\r\n"},
      {"bad2", "Method=1\nTxnRef=1\n\n",
       "Event=1\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format ()\r\n"},
      {"bad3", "method=16\rAcountType=x\r",
       "Event=16\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (AcountType)\r\n"},
      {"bad4", "Method=9\r\nTxnRef=1\r\n",
       "Event=9\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Method)\r\n"},
      {"nomethod", "Method = 1\r\n",
       "Event=0\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Method)\r\n"},
      {"notanumber", "Method=one\r\n",
       "Event=0\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Method)\r\n"},
      {"read",
       "Method=6\r\nAmtPurchase=1\r\nSuccess=1\r\nResponseCode=x\r\nRestoreForeground=1\r\n",
       "Event=6\r\nResponseText=APPROVED\r\nResponseCode=00\r\nAmtPurchase=0\r\nSuccess=0\r\n"
       "ResponseCode=\r\n"},
  };
  for (const auto& c : cases) {
    Request(c.name, c.request);
    EXPECT_EQ(Await(c.name + ".evt"), c.response) << c.name;
    EXPECT_TRUE(AwaitGone(c.name + ".pro")) << c.name;
  }
  EXPECT_EQ(Calls(PayMethod::DoTransaction), 0);
  EXPECT_NE(Trace().find("Invalid method descriptor \"\". File \"" +
                         exchange_.File("nomethod.pro") + "\"."),
            std::string::npos);
}

TEST_F(FileBridgeEngineTest, TransactionsAreAnsweredByTheirReference) {
  ASSERT_TRUE(Start());
  // Both requests wait while a receipt is left in the folder.
  Setting("WaitForReceiptRemoval", "1");
  loop_.Invoke([this] { engine_->ReloadSettings(); });
  exchange_.Write("receipt.evt", "Event=9\r\n");
  Request("t1", Sale("FIRST", "1000"));
  Request("t2", Sale("SECOND", "2051"));
  Request("key", "Method=14\r\nDataField=0\r\n");
  testing_support::WaitUntil([&] { return Calls(PayMethod::DoSendKey) != 0; });
  EXPECT_EQ(Calls(PayMethod::DoSendKey), 1);  // a key press runs while busy
  EXPECT_EQ(Calls(PayMethod::DoTransaction), 0);
  Setting("WaitForReceiptRemoval", "0");
  loop_.Invoke([this] { engine_->ReloadSettings(); });
  std::filesystem::remove(exchange_.File("receipt.evt"));
  EXPECT_NE(Await("t1.evt").find("TxnRef=FIRST\r\n"), std::string::npos);
  const std::string second = Await("t2.evt");
  EXPECT_NE(second.find("TxnRef=SECOND\r\n"), std::string::npos);
  EXPECT_NE(second.find("ResponseCode=51\r\n"), std::string::npos);
}

// The engine on a loop whose clock the test moves, so time-outs are met without waiting for them.
class FileBridgeEngineClockTest : public FileBridgeEngineTest {
 protected:
  FileBridgeEngineClockTest() : FileBridgeEngineTest(TLoopClock::Manual) {}

  void SetUp() override {
    FileBridgeEngineTest::SetUp();
    Setting("WaitForReceiptRemoval", "1");
    Setting("ReceiptRemovalTimeoutEnabled", "1");
    Setting("ReceiptRemovalTimeout", "10");
  }

  // Moves the loop's clock; returns once the loop has run every timer that came due.
  void Advance(std::chrono::milliseconds step) {
    clock_.Advance(step);
    // Due now, it fires after every timer due earlier.
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    loop_.StartTimer(0ms, 0ms, [ran] { *ran = true; });
    ASSERT_TRUE(testing_support::WaitUntil([&] { return ran->load(); }));
  }
  bool Present(std::string_view name) { return std::filesystem::exists(exchange_.File(name)); }
};

// Each sale completes while its receipt waits, and the POS leaves the receipt. It goes at its
// time-out all the same, and the sale that came meanwhile starts; so on, sale after sale.
TEST_F(FileBridgeEngineClockTest, ReceiptLeftAfterItsSaleIsDeletedAtItsTimeout) {
  ASSERT_TRUE(Start());
  Request("q1", Sale("Q1", "1000"));
  EXPECT_NE(Await("q1.evt").find("TxnRef=Q1\r\n"), std::string::npos);
  for (const std::string next : {"Q2", "Q3"}) {
    Request(next, Sale(next, "2000"));
    ASSERT_TRUE(AwaitGone(next + ".req"));
    ASSERT_NO_FATAL_FAILURE(Advance(9999ms));
    EXPECT_TRUE(Present("receipt.evt")) << next;
    EXPECT_FALSE(Present(next + ".evt")) << next;
    ASSERT_NO_FATAL_FAILURE(Advance(1ms));
    ASSERT_TRUE(AwaitGone("receipt.evt")) << next;
    // Started at the request timer's next tick.
    ASSERT_NO_FATAL_FAILURE(Advance(50ms));
    EXPECT_NE(Await(next + ".evt").find("TxnRef=" + next + "\r\n"), std::string::npos);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return Present("receipt.evt"); })) << next;
  }
  const std::string trace = Trace();
  EXPECT_EQ(Occurrences(trace, "within 10 seconds: deleted"), 2u);
  EXPECT_NE(trace.find("Print timeout error. Receipt not removed/renamed but continuing"),
            std::string::npos);
}

// A signature sale: the merchant's copy goes at its time-out while the sale waits for the key,
// then the customer's copy, left after the sale completed, at its own.
TEST_F(FileBridgeEngineClockTest, MerchantAndCustomerCopiesEachGoAtTheirTimeout) {
  ASSERT_TRUE(Start());
  Request("sig", Sale("S1", "1008"));
  ASSERT_TRUE(WaitTraced("Waiting for POS to remove/rename receipt file"));
  EXPECT_NE(TempFolder::Read(exchange_.File("receipt.evt")).find("MERCHANT COPY"),
            std::string::npos);
  ASSERT_NO_FATAL_FAILURE(Advance(10s));
  ASSERT_TRUE(AwaitGone("receipt.evt"));
  ASSERT_TRUE(WaitTraced("Receipt file has been removed/renamed"));
  Request("key", "Method=14\r\nDataField=1\r\n");
  EXPECT_NE(Await("sig.evt").find("ResponseCode=08\r\n"), std::string::npos);
  EXPECT_NE(Await("receipt.evt").find("CUSTOMER COPY"), std::string::npos);
  Request("next", Sale("N1", "1000"));
  ASSERT_TRUE(AwaitGone("next.req"));
  ASSERT_NO_FATAL_FAILURE(Advance(10s));
  ASSERT_TRUE(AwaitGone("receipt.evt"));
  ASSERT_NO_FATAL_FAILURE(Advance(50ms));
  EXPECT_NE(Await("next.evt").find("TxnRef=N1\r\n"), std::string::npos);
}

TEST_F(FileBridgeEngineTest, SignatureIsAcceptedUntilThePromptGoes) {
  Setting("SignatureAutoAccept", "1");
  ASSERT_TRUE(Start());
  Request("sig", Sale("S1", "1008"));
  const std::string response = Await("sig.evt");
  EXPECT_NE(response.find("Success=1\r\n"), std::string::npos);
  EXPECT_NE(response.find("ResponseCode=08\r\n"), std::string::npos);
  EXPECT_GE(Calls(PayMethod::DoSendKey), 1);
  // The outcome's display event ended the keys.
  bool accepting = true;
  loop_.Invoke([&] { accepting = engine_->Dispatcher()->SignatureAutoAccepting(); });
  EXPECT_FALSE(accepting);
}

// A backdrop that notes what it is asked to show: "up", "down", and each prompt's first line.
class RecordingBackdrop final : public TBackdrop {
 public:
  void ShowBackgroundForm(bool show, TBackdropKind, bool) override {
    up_ = show;
    shown.push_back(show ? "up" : "down");
  }
  bool Exists() const override { return up_; }
  void ShowPrompt(std::string_view text, std::string_view) override {
    shown.push_back(Trim(std::string(text.substr(0, 20))));
  }
  bool ShowsCustomPrompt() const override { return up_; }

  std::vector<std::string> shown;

 private:
  bool up_ = false;
};

// A second sale sent while the first one's signature prompt is up waits until the first has
// been answered, then gets a backdrop and a prompt of its own; each key answers its own sale.
TEST_F(FileBridgeEngineTest, SaleSentDuringASignaturePromptWaitsForTheFirstsAnswer) {
  Setting("CustomDialog", "1");
  RecordingBackdrop* backdrop = nullptr;
  makeBackdrop_ = [&](const TFileBridgeSettings&, platform::PayControl&, TEventHold&) {
    auto made = std::make_unique<RecordingBackdrop>();
    backdrop = made.get();
    return made;
  };
  ASSERT_TRUE(Start());
  const auto shown = [&] {
    std::vector<std::string> seen;
    loop_.Invoke([&] { seen = backdrop->shown; });
    return seen;
  };
  const auto prompts = [&](std::string_view text) {
    return std::ranges::count(shown(), std::string(text));
  };
  const auto pending = [&] {
    size_t count = 0;
    loop_.Invoke([&] { count = engine_->Dispatcher()->PendingRequests().size(); });
    return count;
  };
  Request("e1", Sale("E1", "1508"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return prompts("SIGNATURE") == 1; }));
  Request("e2", Sale("E2", "2508"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return pending() == 1; }));
  EXPECT_EQ(Calls(PayMethod::DoTransaction), 1);

  Request("key1", "Method=14\r\nDataField=1\r\n");
  const std::string first = Await("e1.evt");
  EXPECT_NE(first.find("TxnRef=E1\r\n"), std::string::npos);
  EXPECT_NE(first.find("ResponseCode=08\r\n"), std::string::npos);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return prompts("SIGNATURE") == 2; }));
  EXPECT_FALSE(std::filesystem::exists(exchange_.File("e2.evt")));

  Request("key2", "Method=14\r\nDataField=1\r\n");
  const std::string second = Await("e2.evt");
  EXPECT_NE(second.find("TxnRef=E2\r\n"), std::string::npos);
  EXPECT_NE(second.find("ResponseCode=08\r\n"), std::string::npos);
  EXPECT_TRUE(AwaitGone("e2.pro"));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return shown().back() == "down"; }));
  const std::vector<std::string> sale{"up", "PROCESSING", "SIGNATURE", "APPROVED", "down"};
  std::vector<std::string> both = sale;
  both.insert(both.end(), sale.begin(), sale.end());
  EXPECT_EQ(shown(), both);
}

// A lane that takes each receipt 200 ms after it appears, and its answers at once: the customer
// copy waits for the merchant copy to be taken and never replaces it, the next sale waits for
// both, and every copy comes in order.
TEST_F(FileBridgeEngineTest, SlowLaneGetsEveryReceiptInOrder) {
  Setting("WaitForReceiptRemoval", "1");
  Setting("SignatureAutoAccept", "1");
  ASSERT_TRUE(Start());
  testing_support::FileBridgeLane lane(exchange_.Path(), 200ms, 0ms);
  constexpr int kSales = 20;
  std::vector<std::string> expected;
  for (int sale = 1; sale <= kSales; ++sale) {
    const std::string ref = "S" + std::to_string(sale);
    const std::string stan = std::to_string(sale);
    EXPECT_EQ(lane.Sale(ref, "1008"),
              SaleResponse("1", "000001008", std::string(6 - stan.size(), '0') + stan, stan, ref,
                           "P", "08", "APPROVED"));
    for (auto& receipt : testing_support::FileBridgeLane::SignatureSaleReceipts(ref)) {
      expected.push_back(std::move(receipt));
    }
  }
  EXPECT_TRUE(lane.AwaitReceipts(expected.size()));
  EXPECT_EQ(lane.Receipts(), expected);
  EXPECT_EQ(lane.Leftovers(), std::vector<std::string>{});
}

// The exchange folder full, or read-only, when a charged sale is answered: the answer is kept
// (its request too) and arrives whole, once, when there is room again; every failed write is an
// error line with its reason.
TEST_F(FileBridgeEngineTest, AnswerThatCannotBeWrittenArrivesOnceTheFolderTakesIt) {
  testing_support::TmpfsMount disk(64 << 10);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  Setting("Input Folder", disk.Path());
  Setting("TraceLevel", "1");
  exchangeFolder_ = disk.Path();
  TempFolder::WriteAt(disk.File("first-scan.dun"), "");
  ASSERT_TRUE(Start(disk.File("first-scan.dun")));
  int stan = 0;
  for (const auto& c : kFolderFaults) {
    SCOPED_TRACE(c.name);
    Setting("WriteMethod", c.writeMethod);
    loop_.Invoke([this] { engine_->ReloadSettings(); });
    const std::string request = disk.File(c.name + ".pro");
    const std::string answer = disk.File(c.name + ".evt");
    Request(c.name, Sale(c.name, "1008"));
    // The POS takes the merchant copy; the sale waits for its signature.
    ASSERT_NE(Await("receipt.evt").find("MERCHANT COPY"), std::string::npos);
    std::filesystem::remove(disk.File("receipt.evt"));
    FolderRefusal refusal(disk, c.fault);
    if (!refusal.Made()) GTEST_SKIP() << refusal.Reason();
    PressKeyOne();
    // After the sale's events, its answer included.
    loop_.Invoke([] {});
    EXPECT_FALSE(std::filesystem::exists(answer));
    EXPECT_TRUE(std::filesystem::exists(request));
    EXPECT_FALSE(std::filesystem::exists(disk.File(c.name + ".xyz")));
    EXPECT_FALSE(std::filesystem::exists(disk.File("receipt.xyz")));
    EXPECT_TRUE(WaitTraced("Unable to write file \"" + answer + "\": "));
    refusal.Release();
    const std::string s = std::to_string(++stan);
    EXPECT_EQ(Await(c.name + ".evt"),
              SaleResponse("1", "000001008", std::string(6 - s.size(), '0') + s, s, c.name, "P",
                           "08", "APPROVED"));
    EXPECT_TRUE(AwaitGone(c.name + ".pro"));
    std::filesystem::remove(answer);
    // The customer copy, kept meanwhile too.
    EXPECT_NE(Await("receipt.evt").find("CUSTOMER COPY"), std::string::npos);
    std::filesystem::remove(disk.File("receipt.evt"));
  }
  // A scan after the last answer came brings none of them again.
  Request("last", "Method=17\r\n");
  Await("last.evt");
  for (const auto& c : kFolderFaults) {
    EXPECT_FALSE(std::filesystem::exists(disk.File(c.name + ".evt"))) << c.name;
  }
  const std::string trace = Trace();
  for (const auto& c : kFolderFaults) {
    const std::string unable = "Unable to write file \"" + disk.File(c.name + ".evt") + "\": ";
    const size_t at = trace.find(unable);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_NE(trace.substr(at, trace.find("\r\n", at) - at).find(c.reason), std::string::npos)
        << c.name;
  }
  // The customer copies, which had no room either.
  EXPECT_NE(trace.find("Unable to write file \"" + disk.File("receipt.evt") + "\": "),
            std::string::npos);
}

// The exchange folder full, or read-only, when a signature sale's merchant copy is written: it is
// kept and arrives whole once the folder takes it, the customer copy that came meanwhile after
// it, and the sale is answered once. The kept copy traces one error line for its reason and one
// when it is written.
TEST_F(FileBridgeEngineTest, ReceiptThatCannotBeWrittenArrivesInOrderOnceTheFolderTakesIt) {
  testing_support::TmpfsMount disk(64 << 10);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  Setting("Input Folder", disk.Path());
  Setting("TraceLevel", "1");
  Setting("WaitForReceiptRemoval", "1");
  exchangeFolder_ = disk.Path();
  // The control's events held while the test makes the folder refuse files, so that the sale's
  // first receipt meets the fault.
  TEventHold* events = nullptr;
  RecordingBackdrop* backdrop = nullptr;
  makeBackdrop_ = [&](const TFileBridgeSettings&, platform::PayControl&, TEventHold& hold) {
    events = &hold;
    auto made = std::make_unique<RecordingBackdrop>();
    backdrop = made.get();
    return made;
  };
  TempFolder::WriteAt(disk.File("first-scan.dun"), "");
  ASSERT_TRUE(Start(disk.File("first-scan.dun")));
  const auto prompts = [&] {
    std::ptrdiff_t count = 0;
    loop_.Invoke([&] { count = std::ranges::count(backdrop->shown, "SIGNATURE"); });
    return count;
  };
  const auto traced = [&](const std::string& line) {
    return Occurrences(TempFolder::Read(home_.File("filebridge.log")), line);
  };
  const std::string receipt = disk.File("receipt.evt");
  const std::string unableReceipt = "Unable to write file \"" + receipt + "\": ";
  size_t sale = 0;
  for (const auto& c : kFolderFaults) {
    SCOPED_TRACE(c.name);
    Setting("WriteMethod", c.writeMethod);
    loop_.Invoke([this] { engine_->ReloadSettings(); });
    loop_.Invoke([&] { events->Hold(); });
    Request(c.name, Sale(c.name, "1008"));
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return Calls(PayMethod::DoTransaction) == static_cast<int>(sale + 1); }));
    FolderRefusal refusal(disk, c.fault);
    if (!refusal.Made()) GTEST_SKIP() << refusal.Reason();
    loop_.Invoke([&] { events->Release(); });
    // The merchant copy is kept; the prompt shows meanwhile and the key answers it, so the
    // customer copy comes while the merchant copy waits for its place.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return traced(unableReceipt) == sale + 1; }));
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return prompts() == static_cast<std::ptrdiff_t>(sale + 1); }));
    PressKeyOne();
    ASSERT_TRUE(WaitTraced("Unable to write file \"" + disk.File(c.name + ".evt") + "\": "));
    EXPECT_FALSE(std::filesystem::exists(receipt));
    EXPECT_FALSE(std::filesystem::exists(disk.File("receipt-1.evt")));
    refusal.Release();
    const std::string merchant = Await("receipt.evt");
    EXPECT_NE(merchant.find("MERCHANT COPY"), std::string::npos) << merchant;
    EXPECT_NE(merchant.find(c.name), std::string::npos) << merchant;
    std::filesystem::remove(receipt);
    const std::string customer = Await("receipt.evt");
    EXPECT_NE(customer.find("CUSTOMER COPY"), std::string::npos) << customer;
    EXPECT_NE(customer.find(c.name), std::string::npos) << customer;
    std::filesystem::remove(receipt);
    const std::string s = std::to_string(++sale);
    EXPECT_EQ(Await(c.name + ".evt"),
              SaleResponse("1", "000001008", std::string(6 - s.size(), '0') + s, s, c.name, "P",
                           "08", "APPROVED"));
    EXPECT_TRUE(AwaitGone(c.name + ".pro"));
    std::filesystem::remove(disk.File(c.name + ".evt"));
    // The merchant copy traced once with its reason and once written; the customer copy, queued
    // behind it, never failed.
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] { return traced("Receipt \"" + receipt + "\" written") == sale; }));
    const std::string trace = TempFolder::Read(home_.File("filebridge.log"));
    EXPECT_EQ(Occurrences(trace, unableReceipt), sale);
    const size_t last = trace.rfind(unableReceipt);
    EXPECT_NE(trace.substr(last, trace.find("\r\n", last) - last).find(c.reason),
              std::string::npos);
  }
  // A scan after the last receipt came brings none of them again, nor an answer.
  Request("last", "Method=17\r\n");
  Await("last.evt");
  EXPECT_FALSE(std::filesystem::exists(receipt));
  for (const auto& c : kFolderFaults) {
    EXPECT_FALSE(std::filesystem::exists(disk.File(c.name + ".evt"))) << c.name;
  }
}

// The exchange folder renamed away while a signature sale waits for its key, and put back: the
// answer kept meanwhile lands once, and the sale's request file goes with it.
TEST_F(FileBridgeEngineTest, RequestGoesOnceItsKeptAnswerLandsAfterTheFolderWasAway) {
  ASSERT_TRUE(Start());
  Request("away", Sale("W1", "1008"));
  ASSERT_NE(Await("receipt.evt").find("MERCHANT COPY"), std::string::npos);
  std::filesystem::remove(exchange_.File("receipt.evt"));
  const std::string away = exchange_.Path() + "-away";
  std::filesystem::rename(exchange_.Path(), away);
  PressKeyOne();
  ASSERT_TRUE(WaitTraced("Unable to write file \"" + exchange_.File("away.evt") + "\": "));
  std::filesystem::rename(away, exchange_.Path());
  EXPECT_NE(Await("away.evt").find("TxnRef=W1\r\n"), std::string::npos);
  EXPECT_TRUE(AwaitGone("away.pro"));
  std::filesystem::remove(exchange_.File("away.evt"));
  // A scan after the answer came brings it no more.
  Request("last", "Method=17\r\n");
  Await("last.evt");
  EXPECT_FALSE(std::filesystem::exists(exchange_.File("away.evt")));
  EXPECT_FALSE(std::filesystem::exists(exchange_.File("away.pro")));
}

// ".pro" and ".evt" take the place of a request name's last extension, also where the name is
// only an extension.
TEST_F(FileBridgeEngineTest, RequestIsAnsweredUnderItsNameWithItsLastExtensionReplaced) {
  ASSERT_TRUE(Start());
  struct Case {
    std::string name, processing, answer;
  };
  const Case cases[] = {
      {"", ".pro", ".evt"},
      {"pos.lane.2", "pos.lane.2.pro", "pos.lane.2.evt"},
      {"pos", "pos.pro", "pos.evt"},
  };
  for (const auto& c : cases) {
    Request(c.name, "Method=17\r\n");
    EXPECT_TRUE(Await(c.answer).starts_with("Event=17\r\nSuccess=1\r\n")) << c.name;
    EXPECT_TRUE(AwaitGone(c.processing)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(Exchange(c.name + ".req.evt"))) << c.name;
    std::filesystem::remove(Exchange(c.answer));
  }
  const std::string trace = Trace();
  for (const auto& c : cases) {
    EXPECT_NE(trace.find("New Request \"" + Exchange(c.processing) + "\"."), std::string::npos)
        << c.name;
  }
}

// With the defaults (the lane waits for each receipt's removal, without a time-out) a request
// behind a receipt the POS has not taken says so once, and once more when the receipt is gone.
TEST_F(FileBridgeEngineTest, RequestWaitingBehindAReceiptIsTraced) {
  Setting("WaitForReceiptRemoval", "1");
  ASSERT_TRUE(Start());
  Request("first", Sale("F1", "1000"));
  Await("first.evt");
  ASSERT_TRUE(std::filesystem::exists(exchange_.File("receipt.evt")));
  Request("second", Sale("F2", "1000"));
  const std::string waits = "Request \"" + exchange_.File("second.pro") +
                            "\" waits for the POS to remove/rename the receipt file \"" +
                            exchange_.File("receipt.evt") + "\"";
  ASSERT_TRUE(WaitTraced(waits));
  // Key presses run at the request timer's ticks while the sale waits.
  for (const std::string key : {"k1", "k2"}) {
    Request(key, "Method=14\r\nDataField=0\r\n");
    ASSERT_TRUE(AwaitGone(key + ".pro"));
  }
  EXPECT_FALSE(std::filesystem::exists(exchange_.File("second.evt")));
  std::filesystem::remove(exchange_.File("receipt.evt"));
  EXPECT_NE(Await("second.evt").find("TxnRef=F2\r\n"), std::string::npos);
  const std::string trace = Trace();
  const std::string gone = "Receipt file \"" + exchange_.File("receipt.evt") +
                           "\" removed/renamed: the requests waiting behind it go on";
  EXPECT_EQ(Occurrences(trace, waits), 1u);
  EXPECT_EQ(Occurrences(trace, gone), 1u);
  EXPECT_LT(trace.find(waits), trace.find(gone));
  EXPECT_LT(trace.find(gone), trace.find("Transaction event. TxnRef : F2"));
}

TEST_F(FileBridgeEngineTest, SettlementReceiptsAreCollectedForAcquirerX) {
  ASSERT_TRUE(platform::Registry(platform::Hive::LocalMachine)
                  .WriteText("\\SOFTWARE\\WexcombeSoftwareDesign\\PellixCLIENT\\PINPAD\\",
                             "ACQUIRER", "x"));
  ASSERT_TRUE(Start());
  Request("s1", Sale("A", "1000"));
  Await("s1.evt");
  std::filesystem::remove(exchange_.File("receipt.evt"));
  Request("settle", "Method=16\r\n");
  EXPECT_EQ(Await("settle.evt"),
            "Event=16\r\nSuccess=1\r\nSettleCardCount=1\r\nSettleCardData=VISA:1:1000:0:0\r\n"
            "TotalsData=1:1000:0:0\r\nResponseCode=00\r\nResponseText=APPROVED\r\n");
  const std::string receipt = Await("receipt.evt");
  EXPECT_TRUE(
      receipt.starts_with("Event=9\r\nReceiptType=S\r\nReceipt=SIMULATED EFTPOS\r\n"
                          "SETTLEMENT\r\n"));
  EXPECT_NE(receipt.find("VISA      PUR 1 $10.00 REF 0 $0.00"), std::string::npos);
}

TEST_F(FileBridgeEngineTest, ShutdownRequestEndsTheProgram) {
  ASSERT_TRUE(Start());
  Request("stop", "Method=15\r\n");
  EXPECT_EQ(Await("stop.evt"), "Event=15\r\n");
  thread_.join();
  EXPECT_TRUE(loop_.Quitting());
  EXPECT_FALSE(std::filesystem::exists(exchange_.File("stop.pro")));
}

// Once the program is ending a request is no longer taken: it stays under its request name.
TEST_F(FileBridgeEngineTest, RequestArrivingWhileEndingIsNotTaken) {
  ASSERT_TRUE(Start());
  loop_.Quit();
  thread_.join();
  Request("late", "Method=17\r\n");
  EXPECT_TRUE(WaitTraced("request not taken"));
  // Until it stops, the monitor takes the request and puts it back at each scan.
  Stop();
  EXPECT_TRUE(std::filesystem::exists(exchange_.File("late.req")));
  EXPECT_FALSE(std::filesystem::exists(exchange_.File("late.pro")));
}

TEST_F(FileBridgeEngineTest, StartCleansTheFolderAndTestsIt) {
  exchange_.Write("old.req", "Method=1\r\n");
  exchange_.Write("old.pro", "Method=1\r\n");
  exchange_.Write("old.xyz", "Event=1\r\n");
  exchange_.Write("receipt.evt", "Event=9\r\n");
  exchange_.Write("kept.evt", "Event=1\r\n");
  ASSERT_TRUE(Start());
  testing_support::WaitUntil([&] { return !std::filesystem::exists(exchange_.File("old.xyz")); });
  for (auto name : {"old.req", "old.pro", "old.xyz", "receipt.evt"}) {
    EXPECT_FALSE(std::filesystem::exists(exchange_.File(name))) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(exchange_.File("kept.evt")));
  const std::string trace = Trace();
  const std::vector<std::string> lines{
      "Loading settings from the registry...",
      "Input Dir : " + exchange_.Path() + "/",
      "Testing file write...\r\n",
      std::string("File write ok"),
      std::string("File read ok"),
      std::string("File delete ok"),
      "Input file detected on startup\"" + exchange_.File("old.req") + "\".",
      "Processing file detected on startup\"" + exchange_.File("old.pro") + "\".",
      "Processing file detected on startup\"" + exchange_.File("old.xyz") + "\"."};
  for (const auto& line : lines) {
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  }
  EXPECT_NE(trace.find("***** Service Started Kestrova File To Active X"), std::string::npos);
}

TEST_F(FileBridgeEngineTest, FolderTestNeverWritesThroughALink) {
  TempFolder outside("filebridge-outside");
  const std::string target = outside.Write("keep", "keep");
  ASSERT_EQ(symlink(target.c_str(), exchange_.File("KestrovaFile.test.tmp").c_str()), 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(TempFolder::Read(target), "keep");
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::symlink_status(exchange_.File("KestrovaFile.test.tmp"))));
  const std::string trace = Trace();
  for (const char* line : {"File write ok", "File read ok", "File delete ok"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  }
}

// Whether the folder's file system grants read leases (else the monitor waits for a file to
// stay unchanged over a scan, which a slow writer cannot be told from).
bool LeasesWork(const std::string& folder) {
  const std::string probe = folder + "/lease-probe";
  TempFolder::WriteAt(probe, "x");
  const int fd = open(probe.c_str(), O_RDONLY);
  const bool granted = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) close(fd);
  std::filesystem::remove(probe);
  return granted;
}

TEST_F(FileBridgeEngineTest, HalfWrittenRequestWaitsUntilComplete) {
  if (!LeasesWork(exchange_.Path())) GTEST_SKIP() << "no read leases on this file system";
  ASSERT_TRUE(Start());
  const std::string path = exchange_.File("half.req");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "Method=1\r\nTxnRef=H\r\n", 20), 20);
  std::this_thread::sleep_for(200ms);  // ten scans
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(write(fd, "AmtPurchase=1000\r\n", 18), 18);
  close(fd);
  EXPECT_NE(Await("half.evt").find("AmtPurchase=000001000\r\n"), std::string::npos);
}

// A request that cannot be opened (another user's, of mode 0600) is no request still being
// written: it is answered, and the requests after it go on.
TEST_F(FileBridgeEngineTest, RequestThatCannotBeOpenedIsAnsweredInvalid) {
  files_.unreadable = {"locked.req", "locked.pro"};
  scopedFiles_.emplace(files_);
  ASSERT_TRUE(Start());
  Request("locked", Sale("L1", "1000"));
  EXPECT_EQ(Await("locked.evt"),
            "Event=0\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Read)\r\n");
  EXPECT_TRUE(AwaitGone("locked.pro"));
  Request("next", Sale("N1", "1000"));
  EXPECT_NE(Await("next.evt").find("TxnRef=N1\r\n"), std::string::npos);
  EXPECT_EQ(Calls(PayMethod::DoTransaction), 1);
  EXPECT_NE(Trace().find("Unable to load file \"" + exchange_.File("locked.pro") + "\"."),
            std::string::npos);
}

TEST_F(FileBridgeEngineTest, RequestWhoseOldProcessingNameCannotGoWaits) {
  ASSERT_TRUE(Start());
  // A folder that is not empty cannot be deleted, by root either.
  std::filesystem::create_directory(exchange_.File("stuck.pro"));
  exchange_.Write("stuck.pro/inside", "");
  Request("stuck", Sale("S", "1000"));
  ASSERT_TRUE(WaitTraced("ERROR : unable to delete file"));
  EXPECT_TRUE(std::filesystem::exists(exchange_.File("stuck.req")));
  EXPECT_NE(Trace().find("ERROR : unable to delete file \"" + exchange_.File("stuck.pro")),
            std::string::npos);
}

// A POS that makes its request file empty and writes the request into it a moment later gets
// one answer, the sale's; a file left empty is answered as a request without a method once it
// has stayed empty for the wait.
TEST_F(FileBridgeEngineTest, EmptyRequestWaitsForItsContent) {
  ASSERT_TRUE(Start());
  const auto makeEmpty = [&](std::string_view name) {
    const int fd = open(exchange_.File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  };
  const auto made = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(makeEmpty("left.req"));
  struct Case {
    std::string name;
    std::chrono::milliseconds writtenAfter;
  };
  const Case cases[] = {{"k1", 500ms}, {"k2", 1500ms}};
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(makeEmpty(c.name + ".req"));
    // The POS's own pace: it writes the request this long after making the file.
    std::this_thread::sleep_for(c.writtenAfter);
    const std::string text = Sale(c.name, "1000");
    const int fd =
        open(exchange_.File(c.name + ".req").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << c.name;
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size())) << c.name;
    close(fd);
    const std::string answer = Await(c.name + ".evt");
    EXPECT_TRUE(answer.starts_with("Event=1\r\nSuccess=1\r\n")) << c.name << ": " << answer;
    EXPECT_NE(answer.find("TxnRef=" + c.name + "\r\n"), std::string::npos) << c.name;
  }
  EXPECT_EQ(Await("left.evt"),
            "Event=0\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Method)\r\n");
  EXPECT_TRUE(std::chrono::steady_clock::now() - made >= TMonitorThread::kEmptyRequestWait);
  EXPECT_EQ(Calls(PayMethod::DoTransaction), 2);
  EXPECT_EQ(Occurrences(Trace(), "Invalid method descriptor"), 1u);  // the file left empty
}

// A folder that goes away while the program runs is traced once, and once more when it is back;
// requests are taken again from then on.
TEST_F(FileBridgeEngineTest, FolderThatGoesAndComesBackIsTracedOnceEachWay) {
  ASSERT_TRUE(Start());
  const std::string away = exchange_.Path() + "-away";
  const auto traced = [&](const std::string& line) {
    return Occurrences(TempFolder::Read(home_.File("filebridge.log")), line);
  };
  const std::string missing = "Input directory \"" + exchange_.Path() + "/\"does not exists.";
  const std::string back = "Input directory \"" + exchange_.Path() + "/\" exists again.";
  for (size_t round = 1; round <= 2; ++round) {
    std::filesystem::rename(exchange_.Path(), away);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return traced(missing) == round; })) << round;
    // Gone over many scans of the folder.
    std::this_thread::sleep_for(500ms);
    std::filesystem::rename(away, exchange_.Path());
    ASSERT_TRUE(testing_support::WaitUntil([&] { return traced(back) == round; })) << round;
    const std::string name = "r" + std::to_string(round);
    Request(name, Sale(name, "1000"));
    EXPECT_NE(Await(name + ".evt").find("TxnRef=" + name + "\r\n"), std::string::npos);
  }
  const std::string trace = Trace();
  EXPECT_EQ(Occurrences(trace, missing), 2u);
  EXPECT_EQ(Occurrences(trace, back), 2u);
}

TEST_F(FileBridgeEngineTest, MissingFolderIsTracedAndTheProgramGoesOn) {
  Setting("Input Folder", exchange_.File("missing"));
  ASSERT_TRUE(Start(exchange_.File("missing/first-scan.dun")));  // no scan can be seen
  ASSERT_TRUE(WaitTraced("does not exists."));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("Input directory \"" + exchange_.File("missing") + "/\"does not exists."),
            std::string::npos);
  EXPECT_NE(trace.find("File write fail"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(exchange_.File("missing")));
}

TEST_F(FileBridgeEngineTest, ControlThatCannotBeCreatedTakesNoRequest) {
  ASSERT_TRUE(platform::Registry(platform::Hive::LocalMachine)
                  .WriteText(platform::kPayControlKey, platform::kPayControlClassIdValue,
                             "{00000000-0000-0000-0000-000000000000}"));
  Request("early", Sale("E", "1000"));
  engine_ = std::make_unique<TFileBridgeEngine>(host_);
  EXPECT_FALSE(engine_->Start());
  EXPECT_TRUE(loop_.Quitting());
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(std::filesystem::exists(exchange_.File("early.req")));
  EXPECT_NE(Trace().find("Error occurred creating activeX control. Kestrova is not installed "
                         "correctly: Class not registered"),
            std::string::npos);
}

TEST_F(FileBridgeEngineTest, SecondInstanceEnds) {
  TSingleAppInstance first("filebridgeMutex");
  engine_ = std::make_unique<TFileBridgeEngine>(host_);
  EXPECT_FALSE(engine_->Start());
  EXPECT_TRUE(loop_.Quitting());
}

}  // namespace
