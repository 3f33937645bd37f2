#include "tools/filebridge/FileBridgeUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "common/Utils.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/files/FileSystem.h"
#include "testing/FaultyFiles.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "tools/filebridge/testing/TraceCapture.h"

namespace {

using testing_support::TempFolder;

const std::vector<std::string> kLines{"Event=1", "Success=1", "Pan=4564456445644564"};
constexpr std::string_view kText = "Event=1\r\nSuccess=1\r\nPan=4564456445644564\r\n";

class WriteEventFileTest : public ::testing::Test {
 protected:
  TempFolder folder_{"filebridge-write"};
  testing_support::TraceCapture trace_;
};

TEST_F(WriteEventFileTest, EachMethodLeavesTheWholeFile) {
  for (auto method : {TWriteMethod::WriteAndRename, TWriteMethod::WriteWithoutRename,
                      TWriteMethod::WriteRenameAndRetry}) {
    const std::string name = folder_.File("pos" + std::to_string(int(method)) + ".evt");
    WriteEventFile(name, method, kLines);
    EXPECT_EQ(TempFolder::Read(name), kText);
    EXPECT_FALSE(std::filesystem::exists(name.substr(0, name.size() - 4) + ".xyz"));
  }
}

// An entry planted under the temporary or the response name is replaced, never written through.
TEST_F(WriteEventFileTest, APlantedLinkIsNeverWrittenThrough) {
  TempFolder outside("filebridge-outside");
  const std::string target = outside.Write("keep", "keep");
  struct Case {
    TWriteMethod method;
    const char* planted;
  };
  const Case cases[] = {
      {TWriteMethod::WriteAndRename, "pos.xyz"},
      {TWriteMethod::WriteRenameAndRetry, "pos.xyz"},
      {TWriteMethod::WriteWithoutRename, "pos.evt"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(symlink(target.c_str(), folder_.File(c.planted).c_str()), 0);
    WriteEventFile(folder_.File("pos.evt"), c.method, kLines);
    EXPECT_EQ(TempFolder::Read(folder_.File("pos.evt")), kText) << c.planted;
    EXPECT_EQ(TempFolder::Read(target), "keep") << c.planted;
    std::filesystem::remove(folder_.File("pos.evt"));
  }
}

TEST_F(WriteEventFileTest, RenameNeverReplacesAnEarlierResponse) {
  for (auto method : {TWriteMethod::WriteAndRename, TWriteMethod::WriteRenameAndRetry}) {
    const std::string name = folder_.Write("pos.evt", "earlier");
    WriteEventFile(name, method, kLines);
    EXPECT_EQ(TempFolder::Read(name), "earlier");
    EXPECT_EQ(TempFolder::Read(folder_.File("pos.xyz")), kText);
    EXPECT_TRUE(trace_.Has("The file (" + name +
                           ") exists. This will probably cause an error trying with renaming"));
    std::filesystem::remove(folder_.File("pos.xyz"));
  }
  EXPECT_EQ(trace_.Count("Attempting rewrite"), 5);
}

TEST_F(WriteEventFileTest, WithoutRenameReplacesTheFile) {
  const std::string name = folder_.Write("pos.evt", "earlier");
  WriteEventFile(name, TWriteMethod::WriteWithoutRename, kLines);
  EXPECT_EQ(TempFolder::Read(name), kText);
  EXPECT_TRUE(trace_.Has("The file (" + name + ") was written successfully"));
}

TEST_F(WriteEventFileTest, FolderThatRefusesWritesIsTriedFiveTimes) {
  // A file where the folder should be: every write fails, for root too.
  const std::string notAFolder = folder_.Write("in", "");
  WriteEventFile(notAFolder + "/pos.evt", TWriteMethod::WriteRenameAndRetry, kLines);
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_TRUE(trace_.Has("Write #" + std::to_string(attempt)));
  }
  EXPECT_FALSE(trace_.Has("Write #5"));
  EXPECT_EQ(trace_.Count("Attempting rewrite"), 5);
  int exceptions = 0;
  for (const auto& line : trace_.Lines()) {
    exceptions += line.starts_with("The following exception occurred whilst writting the file: ");
  }
  EXPECT_EQ(exceptions, 5);
}

TEST_F(WriteEventFileTest, TraceMasksCardNumbersButTheFileKeepsThem) {
  const std::string name = folder_.File("pos.evt");
  WriteEventFile(name, TWriteMethod::WriteAndRename, kLines);
  EXPECT_EQ(TempFolder::Read(name), kText);
  for (const auto& line : trace_.Lines()) {
    EXPECT_EQ(line.find("4564456445644564"), std::string::npos) << line;
  }
  EXPECT_TRUE(trace_.Has("Pan=456445******4564"));
}

// A write that fails midway (an I/O error, a full disk) leaves no short file under either name,
// is reported, and is an error line with the system's reason.
TEST(WriteEventFile, FailedWriteLeavesNoFileAndIsAnError) {
  TempFolder folder("filebridge-write");
  testing_support::TraceCapture errors(1);
  struct Fault {
    std::function<void(testing_support::FaultyFiles&)> set;
    std::string reason;
  };
  const Fault faults[] = {
      {[](auto& files) { files.failWrites = true; }, "Input/output error"},
      {[](auto& files) { files.spaceLeft = 10; }, "No space left on device"},
  };
  const std::string name = folder.File("pos.evt");
  const std::string temp = folder.File("pos.xyz");
  for (const auto& fault : faults) {
    for (auto method : {TWriteMethod::WriteAndRename, TWriteMethod::WriteWithoutRename,
                        TWriteMethod::WriteRenameAndRetry}) {
      SCOPED_TRACE(fault.reason + " " + std::to_string(int(method)));
      testing_support::FaultyFiles files;
      fault.set(files);
      bool written = true;
      {
        const platform::ScopedFileSystem scoped(files);
        written = WriteEventFile(name, method, kLines);
      }
      EXPECT_FALSE(written);
      EXPECT_FALSE(std::filesystem::exists(name));
      EXPECT_FALSE(std::filesystem::exists(temp));
      const std::string& wrote = method == TWriteMethod::WriteWithoutRename ? name : temp;
      EXPECT_TRUE(errors.Has("Unable to write file \"" + name + "\": Cannot create file \"" +
                             wrote + "\". " + fault.reason));
    }
  }
}

TEST(WriteMethodOf, UnknownSelectionsWriteAndRename) {
  EXPECT_EQ(WriteMethodOf(0), TWriteMethod::WriteAndRename);
  EXPECT_EQ(WriteMethodOf(1), TWriteMethod::WriteWithoutRename);
  EXPECT_EQ(WriteMethodOf(2), TWriteMethod::WriteRenameAndRetry);
  EXPECT_EQ(WriteMethodOf(-1), TWriteMethod::WriteAndRename);
  EXPECT_EQ(WriteMethodOf(7), TWriteMethod::WriteAndRename);
}

// The receipt files on a loop driven by hand, with a clock the test moves.
class ReceiptFilesTest : public ::testing::Test {
 protected:
  ReceiptFilesTest() {
    settings_.InputFolder = folder_.Path() + "/";
    settings_.WaitForReceiptRemoval = false;
    SetApplicationMessagePump([this] { loop_.RunDue(); }, nullptr);
  }
  ~ReceiptFilesTest() override { SetApplicationMessagePump(nullptr, nullptr); }

  // Moves the clock and runs the timers that came due.
  void Advance(std::chrono::milliseconds step) {
    clock_.Advance(step);
    loop_.RunDue();
  }
  void WithTimeout(int32_t seconds) {
    settings_.WaitForReceiptRemoval = true;
    settings_.ReceiptRemovalTimeoutEnabled = true;
    settings_.ReceiptRemovalTimeout = seconds;
  }

  TempFolder folder_{"filebridge-receipt"};
  testing_support::TraceCapture trace_;
  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  TEventLoopHost host_{loop_};
  TFileBridgeSettings settings_;
  std::string prePrintReceiptType_;
  bool operationDone_ = false;
  TReceiptFiles receipts_{settings_, prePrintReceiptType_, operationDone_, host_};
};

TEST_F(ReceiptFilesTest, ReceiptFileNames) {
  struct Case {
    std::string folder;
    bool verbose;
    std::string type;
    std::string expected;
  };
  const Case cases[] = {
      {"/in/", false, "C", "/in/receipt.evt"},
      {"/in", false, "", "/in/receipt.evt"},  // the separator is never left out
      {"/in/", true, "", "/in/receipt_.evt"},
      {"/in/", true, "C", "/in/receiptC.evt"},
      {"/in/", true, "XM", "/in/receiptM.evt"},
  };
  for (const auto& c : cases) {
    settings_.InputFolder = c.folder;
    settings_.VerboseReceiptFilenames = c.verbose;
    prePrintReceiptType_ = c.type;
    EXPECT_EQ(receipts_.GetReceiptFileName(), c.expected);
  }
}

TEST_F(ReceiptFilesTest, ReceiptsAreJoinedWithTheOneStillWaiting) {
  settings_.ConcatReceipts = true;
  prePrintReceiptType_ = "C";
  const std::string name = receipts_.GetReceiptFileName();
  receipts_.WriteReceiptFile(name, "A1\r\nA2");
  EXPECT_EQ(TempFolder::Read(name), "Event=9\r\nReceiptType=C\r\nReceipt=A1\r\nA2\r\n");
  receipts_.WriteReceiptFile(name, "B");
  EXPECT_EQ(TempFolder::Read(name), "Event=9\r\nReceiptType=C\r\nReceipt=A1\r\nA2\r\nB\r\n");
  EXPECT_EQ(TempFolder::Read(name + ".dun"), "Event=9\r\nReceiptType=C\r\nReceipt=A1\r\nA2\r\n");
  EXPECT_TRUE(receipts_.IsReceiptFilePresent());
}

// Only a regular file is joined: a pipe is not waited on, a link not read.
TEST_F(ReceiptFilesTest, AnEntryOfAnotherKindIsNotJoined) {
  settings_.ConcatReceipts = true;
  TempFolder outside("filebridge-outside");
  const std::string secret = outside.Write("secret", "Receipt=SECRET\r\n");
  const std::string name = receipts_.GetReceiptFileName();
  const std::function<void()> plant[] = {
      [&] { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); },
      [&] { ASSERT_EQ(symlink(secret.c_str(), name.c_str()), 0); },
  };
  for (const auto& planted : plant) {
    planted();
    receipts_.WriteReceiptFile(name, "B");
    EXPECT_EQ(TempFolder::Read(name), "Event=9\r\nReceiptType=\r\nReceipt=B\r\n");
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name + ".dun")));
    std::filesystem::remove(name);
    std::filesystem::remove(name + ".dun");
  }
  EXPECT_EQ(TempFolder::Read(secret), "Receipt=SECRET\r\n");
}

// A receipt never replaces the one still waiting under its name: it waits, with the removal
// wait on, for the POS to take that one or for its time-out; else it goes to a name of its own.
TEST_F(ReceiptFilesTest, AnEarlierReceiptIsNeverReplaced) {
  const std::string name = receipts_.GetReceiptFileName();
  const std::string own = folder_.File("receipt-1.evt");
  const std::string a = "Event=9\r\nReceiptType=\r\nReceipt=A\r\n";
  const std::string b = "Event=9\r\nReceiptType=\r\nReceipt=B\r\n";
  bool ending = false;
  SetApplicationMessagePump([&] { loop_.RunDue(); }, [&] { return ending; });
  struct Case {
    std::string name;
    bool wait;
    int32_t timeout;                  // seconds; 0 for none
    std::function<void()> meanwhile;  // runs while B waits
    std::string inPlace, ofItsOwn;    // receipt.evt and receipt-1.evt after B ("" none)
  };
  const Case cases[] = {
      {"taken", true, 0, [&] { std::filesystem::remove(name); }, b, ""},
      {"timed out", true, 10, [&] { clock_.Advance(std::chrono::seconds(10)); }, b, ""},
      {"program ending", true, 0, [&] { ending = true; }, a, b},
      {"no removal wait", false, 0, nullptr, a, b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.WaitForReceiptRemoval = c.wait;
    settings_.ReceiptRemovalTimeoutEnabled = c.timeout > 0;
    settings_.ReceiptRemovalTimeout = c.timeout;
    ending = false;
    // A's sale has completed: its own wait ends at once.
    operationDone_ = true;
    receipts_.WriteReceiptFile(name, "A");
    bool held = false;
    if (c.meanwhile) {
      loop_.Post([&] {
        held = receipts_.IsReceiptHeld();
        c.meanwhile();
      });
    }
    receipts_.WriteReceiptFile(name, "B");
    EXPECT_EQ(held, c.meanwhile != nullptr);
    EXPECT_FALSE(receipts_.IsReceiptHeld());
    EXPECT_EQ(TempFolder::Read(name), c.inPlace);
    EXPECT_EQ(TempFolder::Read(own), c.ofItsOwn);
    EXPECT_EQ(
        trace_.Has("Receipt file \"" + name +
                   "\" not removed/renamed by the POS: this receipt is written to \"" + own + "\""),
        !c.ofItsOwn.empty());
    for (const auto& file : std::filesystem::directory_iterator(folder_.Path())) {
      std::filesystem::remove(file.path());
    }
  }
  // One more beside the two still there goes to a name of its own too.
  settings_.WaitForReceiptRemoval = false;
  receipts_.WriteReceiptFile(name, "A");
  receipts_.WriteReceiptFile(name, "B");
  receipts_.WriteReceiptFile(name, "C");
  EXPECT_EQ(TempFolder::Read(own), b);
  EXPECT_EQ(TempFolder::Read(folder_.File("receipt-2.evt")),
            "Event=9\r\nReceiptType=\r\nReceipt=C\r\n");
}

// Receipts that wait for the one in the folder are placed in the order they came, also one that
// comes while another waits (its event delivered by that wait): the POS gets A, B, C. The lane
// counts as busy while any of them waits, queued ones included.
TEST_F(ReceiptFilesTest, ReceiptsThatWaitArePlacedInTheOrderTheyCame) {
  settings_.WaitForReceiptRemoval = true;
  const std::string name = receipts_.GetReceiptFileName();
  operationDone_ = true;
  receipts_.WriteReceiptFile(name, "A");
  // B's and C's sale still runs: each waits until the POS takes it.
  operationDone_ = false;
  struct Taken {
    std::string receipt;
    bool heldMeanwhile;
  };
  std::vector<Taken> taken;
  bool cCame = false;
  // Once C has come, the POS takes the receipt in the folder at each step of the waits.
  const auto pos = [&] {
    if (!cCame || !std::filesystem::exists(name)) return;
    const std::string text = TempFolder::Read(name);
    taken.push_back({text.substr(text.find("Receipt=") + 8), receipts_.IsReceiptHeld()});
    std::filesystem::remove(name);
  };
  SetApplicationMessagePump(
      [&] {
        loop_.RunDue();
        pos();
      },
      nullptr);
  loop_.Post([&] {
    cCame = true;
    receipts_.WriteReceiptFile(name, "C");
  });
  receipts_.WriteReceiptFile(name, "B");
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    pos();
    return taken.size() == 3;
  }));
  std::vector<std::string> order;
  std::vector<bool> held;
  for (const auto& t : taken) {
    order.push_back(t.receipt);
    held.push_back(t.heldMeanwhile);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A\r\n", "B\r\n", "C\r\n"}));
  EXPECT_EQ(held, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(receipts_.IsReceiptHeld());
  EXPECT_FALSE(std::filesystem::exists(folder_.File("receipt-1.evt")));
}

// A receipt the folder does not take is kept and written again at each scan interval, the loop
// running meanwhile, and the lane counts as busy: a receipt that comes then follows it. Each
// reason is traced once, and the receipt once more when it is written; the steps of its first
// write alone.
TEST_F(ReceiptFilesTest, AReceiptTheFolderDoesNotTakeIsKeptUntilItDoes) {
  settings_.WaitForReceiptRemoval = true;
  settings_.MonitorDirectoryTimeoutMSecs = 1;
  const std::string name = receipts_.GetReceiptFileName();
  const std::string temp = folder_.File("receipt.xyz");
  testing_support::FaultyFiles files;
  files.unreadable = {"receipt.xyz"};
  const platform::ScopedFileSystem scoped(files);
  int pumps = 0;
  bool heldMeanwhile = false;
  std::vector<std::string> taken;
  SetApplicationMessagePump(
      [&] {
        loop_.RunDue();
        switch (++pumps) {
          case 1:
            heldMeanwhile = receipts_.IsReceiptHeld();
            EXPECT_FALSE(std::filesystem::exists(name));
            loop_.Post([&] { receipts_.WriteReceiptFile(name, "B"); });
            break;
          case 3:
            // Room again, but a file put under the name meanwhile.
            files.unreadable.clear();
            folder_.Write("receipt.evt", "planted");
            break;
          case 5:
            std::filesystem::remove(name);
            break;
          default:
            // The POS takes the receipt in the folder.
            if (pumps > 5 && std::filesystem::exists(name)) {
              const std::string text = TempFolder::Read(name);
              taken.push_back(text.substr(text.find("Receipt=") + 8));
              std::filesystem::remove(name);
            }
        }
      },
      nullptr);
  // Its sale has completed: once placed, the receipts wait for nothing more.
  operationDone_ = true;
  receipts_.WriteReceiptFile(name, "A");
  EXPECT_TRUE(heldMeanwhile);
  EXPECT_FALSE(receipts_.IsReceiptHeld());
  EXPECT_EQ(taken, std::vector<std::string>{"A\r\n"});
  EXPECT_EQ(TempFolder::Read(name), "Event=9\r\nReceiptType=\r\nReceipt=B\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("receipt-1.evt")));
  const std::string kept = ". The receipt is kept and written again at each scan";
  EXPECT_EQ(trace_.Count("Unable to write file \"" + name + "\": Cannot create file \"" + temp +
                         "\". Permission denied" + kept),
            1);
  EXPECT_EQ(trace_.Count("Unable to write file \"" + name + "\": cannot rename \"" + temp +
                         "\". File exists" + kept),
            1);
  EXPECT_EQ(trace_.Count("Receipt \"" + name + "\" written"), 1);
  EXPECT_EQ(trace_.Count("Filename: " + name + ".    Temp filename: " + temp), 2);
}

// A receipt written to a name of its own (the program ending while it waited) gets no time-out,
// as nothing of filebridge removes it, and leaves the earlier receipt's as it ran.
TEST_F(ReceiptFilesTest, AReceiptOfItsOwnNameLeavesTheEarlierOnesTimeout) {
  WithTimeout(10);
  bool ending = false;
  SetApplicationMessagePump([&] { loop_.RunDue(); }, [&] { return ending; });
  const std::string name = receipts_.GetReceiptFileName();
  const std::string own = folder_.File("receipt-1.evt");
  operationDone_ = true;
  receipts_.WriteReceiptFile(name, "A");
  Advance(std::chrono::seconds(5));
  loop_.Post([&] { ending = true; });
  receipts_.WriteReceiptFile(name, "B");
  ending = false;
  ASSERT_EQ(TempFolder::Read(own), "Event=9\r\nReceiptType=\r\nReceipt=B\r\n");
  Advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(std::filesystem::exists(name));
  Advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(std::filesystem::exists(name));
  Advance(std::chrono::hours(1));
  EXPECT_TRUE(std::filesystem::exists(own));
  EXPECT_EQ(trace_.Count("Receipt file not removed/renamed by the POS within 10 seconds: deleted"),
            1);
}

TEST_F(ReceiptFilesTest, WaitEndsWhenThePosRemovesTheReceipt) {
  settings_.WaitForReceiptRemoval = true;
  const std::string name = receipts_.GetReceiptFileName();
  loop_.Post([&] { std::filesystem::remove(name); });
  receipts_.WriteReceiptFile(name, "R");
  EXPECT_FALSE(receipts_.IsReceiptFilePresent());
  EXPECT_TRUE(
      trace_.Has("Waiting for POS to remove/rename receipt file. WaitForReceiptRemoval=TRUE"));
  EXPECT_TRUE(trace_.Has("Receipt file has been removed/renamed"));
}

// Without the time-out the receipt stays until the POS takes it.
TEST_F(ReceiptFilesTest, WaitEndsWhenTheOperationCompletes) {
  settings_.WaitForReceiptRemoval = true;
  const std::string name = receipts_.GetReceiptFileName();
  loop_.Post([&] { operationDone_ = true; });
  receipts_.WriteReceiptFile(name, "R");
  EXPECT_TRUE(receipts_.IsReceiptFilePresent());
  EXPECT_TRUE(trace_.Has("Print timeout error. Receipt not removed/renamed but continuing"));
  Advance(std::chrono::hours(1));
  EXPECT_TRUE(receipts_.IsReceiptFilePresent());
}

TEST_F(ReceiptFilesTest, ReceiptLeftAloneIsDeletedAtTheTimeout) {
  WithTimeout(1);
  bool presentJustBefore = false;
  loop_.Post([&] {
    clock_.Advance(std::chrono::milliseconds(999));
    loop_.Post([&] {
      presentJustBefore = receipts_.IsReceiptFilePresent();
      clock_.Advance(std::chrono::milliseconds(1));
    });
  });
  receipts_.WriteReceiptFile(receipts_.GetReceiptFileName(), "R");
  EXPECT_TRUE(presentJustBefore);
  EXPECT_FALSE(receipts_.IsReceiptFilePresent());
  EXPECT_TRUE(trace_.Has("Receipt file not removed/renamed by the POS within 1 seconds: deleted"));
  EXPECT_TRUE(trace_.Has("Receipt file has been removed/renamed"));
}

// The wait ended with the operation; the receipt still goes at its time-out, never earlier, and
// a receipt written later under the name keeps it for its own full time.
TEST_F(ReceiptFilesTest, ReceiptLeftAfterItsOperationIsDeletedAtItsOwnTimeout) {
  WithTimeout(10);
  operationDone_ = true;
  const std::string name = receipts_.GetReceiptFileName();
  receipts_.WriteReceiptFile(name, "A");
  EXPECT_TRUE(trace_.Has("Print timeout error. Receipt not removed/renamed but continuing"));
  Advance(std::chrono::seconds(5));
  // The POS takes A just as the next sale's receipt comes.
  std::filesystem::remove(name);
  receipts_.WriteReceiptFile(name, "B");
  Advance(std::chrono::seconds(5));
  EXPECT_EQ(TempFolder::Read(name), "Event=9\r\nReceiptType=\r\nReceipt=B\r\n");
  Advance(std::chrono::milliseconds(4999));
  EXPECT_TRUE(receipts_.IsReceiptFilePresent());
  Advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(receipts_.IsReceiptFilePresent());
  EXPECT_EQ(trace_.Count("Receipt file not removed/renamed by the POS within 10 seconds: deleted"),
            1);
}

TEST_F(ReceiptFilesTest, WaitEndsWhenTheProgramEnds) {
  settings_.WaitForReceiptRemoval = true;
  bool ending = false;
  SetApplicationMessagePump([&] { loop_.RunDue(); }, [&] { return ending; });
  loop_.Post([&] { ending = true; });
  receipts_.WriteReceiptFile(receipts_.GetReceiptFileName(), "R");
  EXPECT_TRUE(receipts_.IsReceiptFilePresent());
}

}  // namespace
