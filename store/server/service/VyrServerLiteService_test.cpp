// The built storehub as a black box: started on a temporary data folder and free ports, driven
// over loopback with texts written by hand, stopped with a signal.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/UtilsRegistry.h"
#include "common/UtilsTypeConversion.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVSchema.h"
#include "store/server/net/MsgParser.h"
#include "store/server/service/VyrServerLiteService.h"
#include "testing/FileLines.h"
#include "testing/LoopbackSockets.h"
#include "testing/NetworkNamespace.h"
#include "testing/PellixSRVLink.h"
#include "testing/PostgresCluster.h"
#include "testing/ReadOnlyFile.h"
#include "testing/StoreLane.h"
#include "testing/StorehubRun.h"

namespace {

using testing_support::LoopbackAccepts;
using testing_support::ReplyKind;
using testing_support::StoreLane;
using testing_support::TempFolder;
using testing_support::WaitExit;
using testing_support::WaitUntil;

// A transaction naming a terminal the database does not know yet, its texts padded with blanks
// as store clients send them, with the times and STAN that tell a resend.
std::string NewTerminalsTransaction() {
  return testing_support::DatedTransactionText("LANE01", "CA0002", "CAT00002", "W", "RESENT",
                                               "000042");
}

// Sends NewTerminalsTransaction twice, as a client that lost the first reply does: the reply
// kinds and codes of both.
std::string SendTwice(StoreLane& lane) {
  std::string replies;
  for (int n = 0; n < 2; ++n) {
    lane.Send(NewTerminalsTransaction());
    const std::string reply = lane.Read();
    replies += (reply.size() < 20 ? "none" : reply.substr(16, 4)) + " ";
  }
  return replies;
}

// A console's pinpad request for the first lane's terminal, carrying `data` for device "01".
std::string PinpadRequest(const std::string& data) {
  TVyrGUIMsg request;
  request.RootName = "vyrxmlmsg2";
  request.MsgType = "stdreqmsgrequest";
  for (const auto& [name, value] : {std::pair{"merchantterminalid", "CA0001         CAT00001W"},
                                    {"stdreqtype", "8"},
                                    {"devicecode", "01"},
                                    {"pinpaddata", data.c_str()}})
    request.Attributes.Add(name, value);
  return request.GetXMLText();
}

// The stored rows of that transaction.
constexpr const char* kResentRows =
    "SELECT COUNT(*) FROM TblTransaction WHERE TRIM(TxnRef) = 'RESENT'";

class StorehubProgram : public ::testing::Test {
 protected:
  // Starts storehub and waits for its store port; a lane that has run its connect sequence.
  StoreLane StartWithALane(pid_t& pid) {
    pid = run_.Start();
    EXPECT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
    StoreLane lane(run_.ClientPort());
    EXPECT_TRUE(lane.RunConnectSequence()) << run_.Trace();
    return lane;
  }
  void Stop(pid_t pid) { EXPECT_EQ(run_.Stop(pid), 0); }

  testing_support::StorehubRun run_;
};

TEST_F(StorehubProgram, ListensOverANewDatabaseAndStopsOnSigterm) {
  ASSERT_EQ(run_.Settings().ReadInteger("MsgQueueCapacityClient", -1), -1);
  const pid_t pid = run_.Start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()) && run_.WaitListening(); }))
      << run_.Output() << run_.Trace();
  EXPECT_TRUE(std::filesystem::exists(run_.DatabaseFile()));
  EXPECT_EQ(ReadRegString(platform::Hive::CurrentUser, kWizardRequestKey, "CPREQUEST", ""),
            kControlPanelRequest);

  const int clientPort = run_.ClientPort();
  Stop(pid);
  EXPECT_FALSE(LoopbackAccepts(clientPort));
  EXPECT_TRUE(run_.Traced("********** Vyr-Server Started **********"));
  EXPECT_TRUE(run_.Traced("********** Vyr-Server Stopped **********"));
  // The module went with a forced disconnect.
  EXPECT_TRUE(
      run_.Traced("\"TVyrDBConnectionACCESS\",\"Disconnect\",\"2\",\"Forced disconnect. "
                  "Calling db.disconnect\""));
  // The settings were written back, the missing one with its default.
  EXPECT_EQ(run_.Settings().ReadInteger("MsgQueueCapacityClient", -1), 1000);
}

TEST_F(StorehubProgram, TellsOnceWhereItListensAndKeepsItsDatabaseAndTrace) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  const std::string expected = "storehub: consoles on port " + std::to_string(run_.GUIPort()) +
                               " (from 127.0.0.1)\n" + "storehub: store clients on port " +
                               std::to_string(run_.ClientPort()) +
                               " (open while a database is connected)\n";
  const std::string output = run_.Output();
  EXPECT_EQ(output.find(expected), 0u) << output;
  EXPECT_NE(output.find("storehub: database: SQLite file " + run_.DatabaseFile() + "\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("storehub: trace " + run_.home_.File("VyrSRVTrace.log") +
                        " (\"TraceLevel\" 2)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("storehub: running; Ctrl+C (or SIGTERM) stops it\n"), std::string::npos)
      << output;
  Stop(pid);
  EXPECT_EQ(run_.Output(), output);
}

TEST_F(StorehubProgram, WithoutADatabaseModuleOnlyTheManagementPortListens) {
  ASSERT_TRUE(run_.Settings().WriteInteger("DBConnectionPoolCount", 0));
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()); }));
  EXPECT_EQ(run_.ClientPort(), 0);
  EXPECT_NE(run_.Output().find("storehub: store clients on a free port, closed until a database is "
                               "connected (see the trace)\n"),
            std::string::npos)
      << run_.Output();
  Stop(pid);
}

TEST_F(StorehubProgram, TheFiftyFirstStoreConnectionIsClosed) {
  ASSERT_TRUE(run_.Settings().WriteInteger("FreezeActive", 0));
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening());
  // The probe's close has been counted.
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("Vyr Socket Close."); }));
  std::vector<StoreLane> open;
  const int clientPort = run_.ClientPort();
  for (int n = 0; n < 50; ++n) open.emplace_back(clientPort);
  StoreLane extra(clientPort);
  ASSERT_TRUE(extra.Connected());
  EXPECT_TRUE(extra.ClosedByPeer());
  Stop(pid);
  for (const StoreLane& lane : open) EXPECT_TRUE(lane.Connected());
  EXPECT_TRUE(run_.Traced("Vyr Client Connection limit full: 50"));
}

// Fifty peers that connect and say nothing no longer lock the terminals out for good: each is
// closed once its time to identify itself is over, while a terminal that identified itself stays.
TEST_F(StorehubProgram, ConnectionsThatNeverIdentifyThemselvesAreClosedAtTheTimeLimit) {
  TVyrServerRegistry& settings = run_.Settings();
  ASSERT_TRUE(settings.WriteInteger("FreezeActive", 0));
  ASSERT_TRUE(settings.WriteInteger("IdentificationTimeoutSeconds", 2));
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening());
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("Vyr Socket Close."); }));  // the probe
  const int clientPort = run_.ClientPort();
  std::vector<StoreLane> silent;
  for (int n = 0; n < 50; ++n) silent.emplace_back(clientPort);
  StoreLane lockedOut(clientPort);
  EXPECT_TRUE(lockedOut.ClosedByPeer());
  for (StoreLane& peer : silent) EXPECT_TRUE(peer.ClosedByPeer());

  StoreLane lane(clientPort);
  ASSERT_TRUE(lane.RunConnectSequence()) << run_.Trace();
  StoreLane later(clientPort);
  EXPECT_TRUE(later.ClosedByPeer());
  // Past its own limit the terminal is served on.
  ASSERT_TRUE(lane.Send(testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W")));
  EXPECT_EQ(ReplyKind(lane.Read()), "B0") << run_.Trace();
  lane.Close();
  Stop(pid);
  const std::string trace = run_.Trace();
  size_t lines = 0;
  for (size_t at = trace.find("Connection not identified within 2000 ms; closed.");
       at != std::string::npos; at = trace.find("Connection not identified", at + 1))
    ++lines;
  EXPECT_EQ(lines, 51u);
}

TEST_F(StorehubProgram, TheGuardFreezesTheFourthConnectionAndIgnoresConnectRequestsWhileFrozen) {
  TVyrServerRegistry& settings = run_.Settings();
  ASSERT_TRUE(settings.WriteInteger("FreezeActive", 1));
  ASSERT_TRUE(settings.WriteInteger("ConnectionCountBeforeFreeze", 3));
  // Windows longer than the test: the count is never reset and the guard never thaws meanwhile.
  ASSERT_TRUE(settings.WriteInteger("ConnectionCountMsecs", 600000));
  ASSERT_TRUE(settings.WriteInteger("ThawMSecs", 600000));
  const pid_t pid = run_.Start();
  // Waits without connecting: a probe would count.
  ASSERT_TRUE(WaitUntil([&] { return run_.ClientPort() != 0; })) << run_.Trace();
  std::vector<StoreLane> lanes;
  for (int n = 0; n < 3; ++n) lanes.emplace_back(run_.ClientPort());
  // The third connection froze the guard and stays; the fourth is closed with its line.
  StoreLane fourth(run_.ClientPort());
  ASSERT_TRUE(fourth.Connected());
  EXPECT_TRUE(fourth.ClosedByPeer()) << run_.Trace();
  EXPECT_TRUE(
      WaitUntil([&] { return run_.Traced("New Vyr client connections have been frozen"); }));
  ASSERT_TRUE(lanes[0].Send(testing_support::ConnectText({})));
  ASSERT_TRUE(WaitUntil([&] {
    return run_.Traced("Connection Freeze Active. Ignoring new client connection. ThawTime:[");
  })) << run_.Trace();
  EXPECT_EQ(lanes[0].Read(std::chrono::milliseconds(1000)), "");
  Stop(pid);
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblTerminal"), 0);
}

TEST_F(StorehubProgram, AStoreClientTransactionIsStoredAndAnswered) {
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  lane.Send(testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(lane.Read(), true)) << run_.Trace();
  EXPECT_EQ(reply.msgtype + reply.subcode + reply.responsecode, "B000");
  EXPECT_TRUE(WaitUntil([&] { return run_.Traced("VyrClientSend("); }));
  lane.Close();
  Stop(pid);
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblTransaction"), 1);
}

// The resend of the first transaction of a terminal new to the database is stored once.
TEST_F(StorehubProgram, AResentFirstTransactionIsStoredOnce) {
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  EXPECT_EQ(SendTwice(lane), "B000 B000 ") << run_.Trace();
  lane.Close();
  Stop(pid);
  EXPECT_EQ(run_.Number(kResentRows), 1);
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblTerminal WHERE CaID = 'CA0002'"), 1);
}

// A level-2 trace quotes every text a store client sends; no card number reaches it whole,
// whatever the framing, while identifiers read whole.
TEST_F(StorehubProgram, ALevelTwoTraceHoldsNoCardNumberWhole) {
  // A 15-digit CaID fails the Luhn check, as most do.
  const std::string caID = "123456789012345";
  const std::string cards[] = {"4000001234562",       "4564456445644564",
                               "6011000990139424124", "4564 4564 4564 4564",
                               "4564-4564-4564-4564", "4571000000000000006=25121011234"};
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  StoreLane hashed(run_.ClientPort());
  ASSERT_TRUE(hashed.RunConnectSequence({.CaID = caID})) << run_.Trace();
  testing_support::PellixSRVLink pellix(run_.ClientPort());
  TMsgParserPellixSRV2ByteLen framing;
  for (size_t n = 0; n < std::size(cards); ++n) {
    const std::string ref = "REF" + IntToFixedStr(static_cast<int64_t>(n + 1), 13);
    ASSERT_TRUE(hashed.Send(
        testing_support::TransactionText("LANE01", caID, "CAT00001", "W", cards[n], ref, "1")));
    EXPECT_EQ(ReplyKind(hashed.Read()), "B0") << run_.Trace();
    std::string frame;
    ASSERT_TRUE(framing.Wrap(testing_support::TransactionText("LANE02", caID, "CAT00002", "W",
                                                              cards[n], "PEL" + ref.substr(3), "1"),
                             frame));
    ASSERT_TRUE(pellix.Send(frame));
  }
  // A card number where the reference goes: the amounts' digits run on from it in the text.
  const std::string cardAsReference = "5500000000000004";
  ASSERT_TRUE(hashed.Send(
      testing_support::TransactionText("LANE01", caID, "CAT00001", "W", "", cardAsReference, "7")));
  EXPECT_EQ(ReplyKind(hashed.Read()), "B0") << run_.Trace();
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("PEL0000000000006"); })) << run_.Trace();
  Stop(pid);

  const std::string trace = run_.Trace();
  for (const std::string& card : cards) {
    const std::string number = card.substr(0, card.find('='));
    EXPECT_EQ(trace.find(number), std::string::npos) << card;
    EXPECT_EQ(trace.find(RemoveChars(number, " -")), std::string::npos) << card;
  }
  EXPECT_EQ(trace.find(cardAsReference), std::string::npos);
  EXPECT_NE(trace.find("550000******0004"), std::string::npos);
  EXPECT_NE(trace.find("456445******4564"), std::string::npos);
  EXPECT_NE(trace.find("4564 45** **** 4564"), std::string::npos);
  EXPECT_NE(trace.find(caID), std::string::npos);
  EXPECT_NE(trace.find("REF0000000000003"), std::string::npos);
  // Socket identifiers: loopback's address, then the connection's number.
  EXPECT_TRUE(std::regex_search(trace, std::regex("VyrClientRecv\\(7F000001[0-9A-F]{8}\\)")));
  EXPECT_EQ(trace.find("7F000001*"), std::string::npos);
}

// A card number written in groups, where a store client writes a text of its own and in a
// console's text, is masked like an unbroken one.
TEST_F(StorehubProgram, ACardNumberInGroupsIsMaskedInTheTrace) {
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  std::string transaction = testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W");
  testing_support::Put(transaction, 18 + 88, "4532 0151 1283 0366 ");  // the response text
  ASSERT_TRUE(lane.Send(transaction));
  EXPECT_EQ(ReplyKind(lane.Read()), "B0") << run_.Trace();
  StoreLane console(run_.GUIPort());
  ASSERT_TRUE(console.Send("<vyrxmlmsg2>card 4564-4564-4564-4564</vyrxmlmsg2>"));
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("GUIClientRecv("); })) << run_.Trace();
  lane.Close();
  console.Close();
  Stop(pid);
  const std::string trace = run_.Trace();
  EXPECT_EQ(trace.find("4532 0151 1283 0366"), std::string::npos);
  EXPECT_NE(trace.find("4532 01** **** 0366"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("4564-4564-4564-4564"), std::string::npos);
  EXPECT_NE(trace.find("card 4564-45**-****-4564"), std::string::npos) << trace;
}

// A card number in groups joined by tabs or non-breaking spaces is masked in every line that
// quotes it: a store client's text (its tab escaped "\09" by the line, its 0xA0 as it came), a
// console's XML text, where the joiners are character references, and the text the server passes
// on to a terminal, in its "VyrClientSend" and "SckSend" lines.
TEST_F(StorehubProgram, ACardNumberInGroupsJoinedByTabsOrNonBreakingSpacesIsMaskedInTheTrace) {
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  const std::string tabbed = "4532\t0151\t1283\t0366";
  const std::string spaced =
      "4564\xA0"
      "4564\xA0"
      "4564\xA0"
      "4564";
  for (const auto& [reference, responseText] : {std::pair{"REF1", tabbed}, {"REF2", spaced}}) {
    std::string transaction = testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W",
                                                               "4564456445644564", reference);
    testing_support::Put(transaction, 18 + 88, responseText);  // the response text
    ASSERT_TRUE(lane.Send(transaction));
    EXPECT_EQ(ReplyKind(lane.Read()), "B0") << run_.Trace();
  }
  StoreLane console(run_.GUIPort());
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");  // the greeting
  ASSERT_TRUE(console.Send(
      "<vyrxmlmsg2>card 4532&#9;0151&#9;1283&#9;0366 or 4564&#160;4564&#160;4564&#160;4564"
      "</vyrxmlmsg2>"));
  ASSERT_TRUE(console.Send(PinpadRequest(tabbed)));
  const std::string request = lane.Read();
  EXPECT_NE(request.find("01" + tabbed), std::string::npos) << request;  // the terminal's is whole
  lane.Close();
  console.Close();
  Stop(pid);

  // As the trace writes them: a tab escaped, a 0xA0 as it is.
  const std::string tabbedTraced = "4532\\090151\\091283\\090366";
  const std::string tabbedMasked = "4532\\0901**\\09****\\090366";
  const std::string spacedMasked =
      "4564\xA0"
      "45**\xA0"
      "****\xA0"
      "4564";
  const std::string trace = run_.Trace();
  for (const std::string& whole :
       {tabbedTraced, spaced, std::string("4532&#9;0151&#9;1283&#9;0366"),
        std::string("4564&#160;4564&#160;4564&#160;4564")})
    EXPECT_EQ(trace.find(whole), std::string::npos) << whole;
  std::map<std::string, int> masked;
  for (std::string line : testing_support::CrLfLines(run_.home_.File("VyrSRVTrace.log"))) {
    for (const std::string kind :
         {"VyrClientRecv(", "GUIClientRecv(", "VyrClientSend(", "SckSend("}) {
      if (line.find(kind) == std::string::npos) continue;
      for (const std::string& form :
           {tabbedMasked, spacedMasked, std::string("4532&#9;01**&#9;****&#9;0366"),
            std::string("4564&#160;45**&#160;****&#160;4564"), std::string("456445******4564")}) {
        for (size_t at = line.find(form); at != std::string::npos; at = line.find(form)) {
          masked[kind] += form != "456445******4564";  // the card field, masked by its place
          line.erase(at, form.size());
        }
      }
      // Nothing else is masked: the dates, times, amounts and identifiers of the texts read whole.
      EXPECT_EQ(line.find('*'), std::string::npos) << line;
    }
  }
  // Each transaction's response text, the console's text and the pinpad request's card number;
  // the request sent, quoted in both lines.
  EXPECT_EQ(masked["VyrClientRecv("], 2) << trace;
  EXPECT_EQ(masked["GUIClientRecv("], 3) << trace;
  EXPECT_EQ(masked["VyrClientSend("], 1) << trace;
  EXPECT_EQ(masked["SckSend("], 1) << trace;
}

// The values the server writes as identifiers read whole in its trace, although they pass the
// Luhn check as about one in ten does, while a card number a store client sends is masked. The
// lane connects from 100.64.0.1, so its socket ID is all digits: "64400001" and the
// connection's number.
TEST_F(StorehubProgram, TheServersOwnIdentifiersReadWholeWhileCardNumbersAreMasked) {
  testing_support::NetworkNamespace network({"100.64.0.1"});
  if (!network.Made()) GTEST_SKIP() << network.Reason();
  const std::string id = "0000000000000018";  // the store-client ID
  const std::string caID = "800000123452015";
  const std::string catID = "00000001";
  const std::string ppid = "1234567890123452";
  const std::string card = "4564456445644564";
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  // The check of the port was connection 0; these are 1 to 3, the lane the fifth, number 4.
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(StoreLane(run_.ClientPort(), "100.64.0.1").Connected());
  StoreLane lane(run_.ClientPort(), "100.64.0.1");
  ASSERT_TRUE(
      lane.RunConnectSequence({.VyrClientID = id, .CaID = caID, .CatID = catID, .PPID = ppid}))
      << run_.Trace();
  std::string transaction =
      testing_support::TransactionText(id, caID, catID, "W", card, "REF1", "1");
  testing_support::Put(transaction, 18 + 1, id);  // the store-client ID's copy in the body
  ASSERT_TRUE(lane.Send(transaction));
  EXPECT_EQ(ReplyKind(lane.Read()), "B0") << run_.Trace();
  // A data request that fails, its parameters dumped: the table the pinpad's status goes to is
  // made a view, which reads as it did and refuses every write.
  run_.Execute("ALTER TABLE TblPellixCLT RENAME TO TblPellixCLTKept");
  run_.Execute("CREATE VIEW TblPellixCLT AS SELECT * FROM TblPellixCLTKept");
  ASSERT_TRUE(lane.Send(testing_support::ExceptionText(id, "1")));
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("Error executing SQL"); })) << run_.Trace();
  // A report from a terminal whose record went.
  run_.Execute("UPDATE TblTerminal SET CaID = 'GONE'");
  ASSERT_TRUE(lane.Send(testing_support::ExceptionText(id, "3")));
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("Could not find Terminal record"); }))
      << run_.Trace();
  lane.Close();
  Stop(pid);

  const std::string trace = run_.Trace();
  const std::string socketID = "6440000100000004";
  struct Whole {
    const char* what;
    std::string text;
  };
  const Whole wholes[] = {
      {"socket ID of a connection", "Vyr Socket Connect. ClientID:[" + socketID + "]"},
      {"socket ID of a text received", "VyrClientRecv(" + socketID + "): "},
      {"socket ID of a text sent", "SckSend(" + socketID + "): "},
      {"store-client ID and its copy in a transaction", id + "B0" + id},
      {"terminal", "VyrClientID:[" + id + "]; CATID:[" + catID + "]; CAID:[" + caID + "];"},
      {"PPID", "PPID[" + ppid + "]"},
      // Quotes doubled inside the line's field.
      {"parameter dump", "{\"\"CAID\"\", \"\"String\"\", \"\"" + caID + "\"\"}"},
      {"record-missing line", "CaID=" + caID + ",CatID=" + catID + ",Acquirer=W,Could not find"},
  };
  for (const Whole& w : wholes) EXPECT_NE(trace.find(w.text), std::string::npos) << w.what;
  EXPECT_EQ(trace.find(card), std::string::npos);
  EXPECT_NE(trace.find("456445******4564"), std::string::npos);
  // Nothing else is masked: no identifier, record ID or stamp.
  const std::regex masked("[0-9]{6}\\*+[0-9]{4}");
  for (auto m = std::sregex_iterator(trace.begin(), trace.end(), masked);
       m != std::sregex_iterator(); ++m)
    EXPECT_EQ(m->str(), "456445******4564");
}

// A store-client ID of digits that pass the Luhn check names its terminal whole in every line
// that quotes a text of its lane, received or sent, while a card number in a sent text is masked:
// a console's pinpad request carries one to the terminal, its digits running on from the field
// before it.
TEST_F(StorehubProgram, TheStoreClientIDReadsWholeInEveryLineOfItsTextsWhileCardsAreMasked) {
  const std::string id = "800000000002016";
  const std::string card = "4564456445644564";
  pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  StoreLane lane(run_.ClientPort());
  ASSERT_TRUE(lane.RunConnectSequence({.VyrClientID = id})) << run_.Trace();
  ASSERT_TRUE(lane.Send(testing_support::TransactionText(id, "CA0001", "CAT00001", "W")));
  EXPECT_EQ(ReplyKind(lane.Read()), "B0") << run_.Trace();
  StoreLane console(run_.GUIPort());
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");  // the greeting
  ASSERT_TRUE(console.Send(PinpadRequest(card)));
  const std::string request = lane.Read();
  EXPECT_EQ(ReplyKind(request), "C8") << run_.Trace();
  EXPECT_NE(request.find("01" + card), std::string::npos) << request;  // the terminal's is whole
  lane.Close();
  console.Close();
  Stop(pid);

  const std::string trace = run_.Trace();
  std::smatch socket;
  ASSERT_TRUE(std::regex_search(trace, socket, std::regex("VyrClientRecv\\(([0-9A-F]{16})\\)")));
  std::map<std::string, int> lines;
  for (const std::string& line : testing_support::CrLfLines(run_.home_.File("VyrSRVTrace.log"))) {
    for (const std::string kind : {"VyrClientRecv(", "VyrClientSend(", "SckSend("}) {
      if (line.find(kind + socket[1].str() + "): ") == std::string::npos) continue;
      ++lines[kind];
      EXPECT_NE(line.find(id), std::string::npos) << line;
    }
  }
  // The connect sequence and the transaction each way, and the pinpad request; each text sent in
  // both lines.
  EXPECT_GE(lines["VyrClientRecv("], 9);
  EXPECT_GE(lines["VyrClientSend("], 11);
  EXPECT_EQ(lines["SckSend("], lines["VyrClientSend("]);
  EXPECT_EQ(trace.find("800000*"), std::string::npos);
  EXPECT_EQ(trace.find(card), std::string::npos);
  EXPECT_NE(trace.find("VyrClientSend(" + socket[1].str() + "): " + id + " C0801456445******4564"),
            std::string::npos)
      << trace;
}

TEST_F(StorehubProgram, TheDatabaseAndTheTraceAreForItsUserOnly) {
  const mode_t umaskBefore = umask(022);
  // Small enough that the trace is cut over into a backup by the connect sequence.
  ASSERT_TRUE(run_.Settings().WriteInteger("TraceCutoverSize", 8192));
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  umask(umaskBefore);
  const auto exists = [&](const std::string& name) {
    return std::filesystem::exists(run_.home_.File(name));
  };
  ASSERT_TRUE(WaitUntil([&] { return exists("VyrSRVTrace0000.log"); })) << run_.Trace();
  // Lines after the cut-over make the trace again.
  lane.Send(testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  EXPECT_EQ(ReplyKind(lane.Read()), "B0") << run_.Trace();
  ASSERT_TRUE(WaitUntil([&] { return exists("VyrSRVTrace.log") && exists("store.db-shm"); }));
  const std::string db = run_.DatabaseFile();
  for (const std::string& path : {db, db + "-wal", db + "-shm", run_.home_.File("VyrSRVTrace.log"),
                                  run_.home_.File("VyrSRVTrace0000.log")}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
  lane.Close();
  Stop(pid);
}

TEST_F(StorehubProgram, AnExceptionReportIsStoredAndAnswered) {
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  lane.Send(testing_support::ExceptionText("LANE01", "1234"));
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(lane.Read(), true)) << run_.Trace();
  EXPECT_EQ(reply.msgtype + reply.subcode + reply.responsecode, "B100");
  lane.Close();
  Stop(pid);
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblException e JOIN TblTerminal t ON "
                        "t.TerminalID_PK = e.TerminalID WHERE e.ExceptionNumber = 1234 AND "
                        "t.CatID = 'CAT00001'"),
            1);
}

TEST_F(StorehubProgram, ADisconnectRequestTakesTheTerminalOffLine) {
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  const std::string online =
      "SELECT COUNT(*) FROM TblTerminal WHERE CatID = 'CAT00001' AND CurrentlyOnline <> 0";
  ASSERT_TRUE(WaitUntil([&] { return run_.Number(online) == 1; }));

  testing_support::ConnectRequest disconnect;
  disconnect.Subcode = "8";
  lane.Send(testing_support::ConnectText(disconnect));
  // The server's answer: a heartbeat request that tells the client it is off line.
  EXPECT_EQ(ReplyKind(lane.Read()), "E4") << run_.Trace();
  EXPECT_TRUE(WaitUntil([&] { return run_.Number(online) == 0; }));
  lane.Close();
  Stop(pid);
}

TEST_F(StorehubProgram, AnUndefinedLanesRowsGoOnceItConnectsWithItsIdentity) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Trace();
  const std::string undefined = "SELECT COUNT(*) FROM TblTerminal WHERE CaID = 'UNDEFINED'";
  {
    StoreLane lane(run_.ClientPort());
    ASSERT_TRUE(lane.RunConnectSequence({.CaID = "", .CatID = "", .IPAddress = "10.0.0.44"}))
        << run_.Trace();
    ASSERT_TRUE(WaitUntil([&] {
      return run_.Number(undefined) == 1 &&
             run_.Number("SELECT COUNT(*) FROM TblPOS WHERE PosIp LIKE '10.0.0.44%'") == 1;
    })) << run_.Trace();
  }
  StoreLane lane(run_.ClientPort());
  ASSERT_TRUE(lane.RunConnectSequence({.IPAddress = "10.0.0.44"})) << run_.Trace();
  EXPECT_TRUE(WaitUntil([&] { return run_.Number(undefined) == 0; })) << run_.Trace();
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblTerminal WHERE CatID = 'CAT00001'"), 1);
  lane.Close();
  Stop(pid);
  // The client list's database calls, each with the module it went to.
  EXPECT_TRUE(
      run_.Traced("DB Request from Client List. ID:[VyrCLTLIST]; RequestSource:[ClientList]; "
                  "QueryName:[StpSRVDelUndefinedTerminalsByIpAddress]; "));
  EXPECT_TRUE(run_.Traced("\"VyrClientListDatabaseRequest\",\"2\",\"Using DB 0\""));
  EXPECT_TRUE(run_.Traced("\"VyrClientListDatabaseMsg\",\"2\",\"Using DB 0\""));
}

TEST_F(StorehubProgram, ServesASoftwareDownloadPacketByPacket) {
  std::string file(10000, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 131 + 7) % 256);
  std::filesystem::create_directories(run_.home_.File("Software"));
  run_.home_.Write("Software/SETUP.BIN", file);
  run_.home_.Write("Software/SMALL.BIN", file.substr(0, 12));
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);

  auto request = [&](const std::string& name, int packetSize, int packetNumber) {
    lane.Send(testing_support::Frame("LANE01", 'M', " ") + PadRightStr(name, 20) +
              IntToFixedStr(packetSize, 6) + "000016" + IntToFixedStr(packetNumber, 6));
  };
  struct Case {
    std::string name;
    int packetSize;
    std::string data;
  };
  // One frame of packets each, 0-based, the last one marked "1".
  for (const Case& c : {Case{"SETUP.BIN", 4096, file}, Case{"SMALL.BIN", 5, file.substr(0, 12)}}) {
    request(c.name, c.packetSize, 0);
    const int packets = static_cast<int>((c.data.size() + c.packetSize - 1) / c.packetSize);
    std::string received;
    for (int packet = 0; packet < packets; ++packet) {
      const std::string text = lane.Read();
      ASSERT_GE(text.size(), 30u) << c.name << run_.Trace();
      EXPECT_EQ(ReplyKind(text), packet < packets - 1 ? "M0" : "M1") << c.name;
      EXPECT_EQ(text.substr(18, 6), IntToFixedStr(packet, 6)) << c.name;
      const size_t length = std::stoul(text.substr(24, 6));
      EXPECT_EQ(text.size(), 30 + length) << c.name;
      received += text.substr(30);
    }
    EXPECT_EQ(received, c.data) << c.name;
  }

  // A name with a path is refused with status "2" and nothing of the file.
  request("../VyrSRVTrace.log", 4096, 0);
  EXPECT_EQ(ReplyKind(lane.Read()), "M2");
  lane.Close();
  Stop(pid);
}

// Status and data frames carry the suite constant of the site's settings. Replies go to every
// connection, so the link gets the lane's in its own framing.
TEST_F(StorehubProgram, PellixServerFramesCarryTheConfiguredSuiteConstant) {
  const std::string constant = "0123456789ABCDEF";
  ASSERT_TRUE(run_.Settings().WriteString("PellixSRVSuiteConstant", constant));
  ASSERT_TRUE(run_.Settings().WriteBool("ReplyToAllClientInterfaces", true));
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  testing_support::PellixSRVLink link(run_.ClientPort());
  TMsgParserPellixSRV2ByteLen framing;
  framing.SuiteConstant = "FFFFFFFFFFFFFFFF";  // what the link sends is not what comes back
  // A link's status frame is answered with the server's status.
  const std::string status = link.AskStatus(framing);
  ASSERT_GT(status.size(), 47u) << run_.Trace();
  EXPECT_EQ(status[2], static_cast<char>(TMsgParserPellixSRV2ByteLen::kStatusFrame));
  EXPECT_EQ(status.substr(31, 16), constant);
  // The lane's answer reaches the link in a data frame.
  ASSERT_TRUE(lane.Send(testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W")));
  EXPECT_EQ(ReplyKind(lane.Read()), "B0");
  const std::string data = link.ReadFrame();
  ASSERT_GT(data.size(), 48u) << run_.Trace();
  EXPECT_EQ(data[2], static_cast<char>(TMsgParserPellixSRV2ByteLen::kDataFrame));
  EXPECT_EQ(data[47], 'A');
  EXPECT_EQ(data.substr(31, 16), constant);
  lane.Close();
  Stop(pid);
}

// A console's text is traced as its bytes: a Windows-1252 letter as it came, a tab and a byte
// that is no character (a C1 control to a terminal) escaped.
TEST_F(StorehubProgram, TheTraceKeepsAConsolesLettersAndEscapesItsControlCharacters) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return run_.GUIPort() != 0; })) << run_.Output();
  StoreLane console(run_.GUIPort());
  ASSERT_TRUE(console.Send("<vyrxmlmsg2>Caf\xE9\tau lait\x9D</vyrxmlmsg2>"));
  EXPECT_TRUE(WaitUntil([&] { return run_.Traced("Caf\xE9\\09au lait\\9D"); })) << run_.Trace();
  console.Close();
  Stop(pid);
}

TEST_F(StorehubProgram, ABurstPastTheQueueLimitIsDroppedButTheCloseStillTakesTheTerminalOffLine) {
  // A burst of 500 is far past a queue of 5.
  ASSERT_TRUE(run_.Settings().WriteInteger("MsgQueueCapacityLimitClient", 5));
  pid_t pid = 0;
  StoreLane lane = StartWithALane(pid);
  const std::string online =
      "SELECT COUNT(*) FROM TblTerminal WHERE CatID = 'CAT00001' AND CurrentlyOnline <> 0";
  ASSERT_TRUE(WaitUntil([&] { return run_.Number(online) == 1; }));

  std::string burst;
  for (int n = 0; n < 500; ++n)
    burst += testing_support::HashFrame(
        testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W", "4564456445644564",
                                         "BURST" + std::to_string(n), std::to_string(n)));
  ASSERT_EQ(send(lane.Fd(), burst.data(), burst.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(burst.size()));
  lane.Close();
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("MsgQ full."); })) << run_.Trace();
  // The close notice passed the full queue: the terminal is not left on line.
  EXPECT_TRUE(WaitUntil([&] { return run_.Number(online) == 0; }));
  EXPECT_TRUE(run_.Traced("Vyr Socket Close. ClientID:["));
  Stop(pid);
  EXPECT_LT(run_.Number("SELECT COUNT(*) FROM TblTransaction"), 500);
}

TEST_F(StorehubProgram, LoadsTheClientListBeforeTheStorePortListens) {
  run_.PrepareDatabase({
      "INSERT INTO TblPinpad (BankCode, HardwareID) VALUES ('W', 'HW01')",
      "INSERT INTO TblMerchant (CaID) VALUES ('CA0001')",
      "INSERT INTO TblPOS (PosIp, VyrCLTName) VALUES ('10.0.0.1', 'LANE01')",
      "INSERT INTO TblVyrCLT (VyrCLTName) VALUES ('LANE01')",
      "INSERT INTO TblTerminal (CaID, CatID, PinpadID, MerchantID, POSID, VyrCLTID, "
      "CurrentlyOnline) VALUES ('CA0001', 'CAT00001', 1, 1, 1, 1, 1)",
  });
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Trace();
  // After the list, every terminal is marked off line until its client connects.
  ASSERT_TRUE(WaitUntil([&] {
    return run_.Traced("TableOrStoredProc:[StpGenUpdAllNotCurrentlyOnline];Success:[t]");
  })) << run_.Trace();
  EXPECT_TRUE(
      run_.Traced("DB Response. ID:[VyrCLTLIST];RequestSource:[ClientList];IsDatasetNIL:[f];"
                  "TableOrStoredProc:[StpRCTSelANTerminalPinpad];Success:[t]"));
  Stop(pid);
  EXPECT_FALSE(run_.Traced("Couldn't get client list from the database"));
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblTerminal WHERE CurrentlyOnline <> 0"), 0);
}

// While the list cannot be read the store port stays closed and the load is tried again, its
// failure at level 1 only once a minute; once the list can be read the port opens, without a
// restart.
TEST_F(StorehubProgram, AClientListThatDoesNotLoadKeepsTheStorePortClosedUntilItLoads) {
  // A table the list's query reads replaced by a view that fails when read.
  run_.PrepareDatabase(
      {"DROP TABLE TblBank", "CREATE VIEW TblBank AS SELECT BankCode, Name FROM TblMissing"});
  const pid_t pid = run_.Start();
  const std::string failed = "\"HandleDatabaseConnect\",\"1\",\"Couldn't get client list";
  const std::string triedAgain = "\"HandleDatabaseConnect\",\"2\",\"Couldn't get client list";
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced(failed); })) << run_.Trace();
  // The list is read before the console port opens.
  EXPECT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()); }));
  EXPECT_EQ(run_.ClientPort(), 0);
  EXPECT_TRUE(run_.Traced("TableOrStoredProc:[StpRCTSelANTerminalPinpad];Success:[f]"));
  std::string trace;
  ASSERT_TRUE(WaitUntil([&] {
    trace = run_.Trace();
    return trace.find(triedAgain) != std::string::npos;
  })) << run_.Trace();
  EXPECT_EQ(run_.ClientPort(), 0);
  // The try after the first wrote no level-1 line.
  EXPECT_EQ(trace.find("\",\"1\",\"", trace.find(failed) + failed.size()), std::string::npos)
      << trace;

  {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::SqliteFile(run_.DatabaseFile(), false));
    db.ExecuteDirect("DROP VIEW TblBank");
    db.ExecuteDirect(
        "CREATE TABLE TblBank (BankCode VARCHAR(255) COLLATE NOCASE PRIMARY KEY, Name "
        "VARCHAR(255) COLLATE NOCASE)");
  }
  ASSERT_TRUE(run_.WaitListening()) << run_.Trace();
  StoreLane lane(run_.ClientPort());
  EXPECT_TRUE(lane.RunConnectSequence()) << run_.Trace();
  lane.Close();
  Stop(pid);
  EXPECT_TRUE(run_.Traced("TableOrStoredProc:[StpRCTSelANTerminalPinpad];Success:[t]"));
}

TEST_F(StorehubProgram, ADatabaseThatDoesNotOpenKeepsTheStorePortClosedUntilTheMonitorConnects) {
  ASSERT_TRUE(run_.Settings().WriteString("AccessDatabase", "later/store.db"));
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()); })) << run_.Output();
  EXPECT_EQ(run_.ClientPort(), 0);
  EXPECT_TRUE(WaitUntil([&] { return run_.Traced("Error connecting to database."); }));

  // Once the file can be made, the monitor connects, the list is loaded and the port opens.
  std::filesystem::create_directories(run_.home_.File("later"));
  ASSERT_TRUE(run_.WaitListening()) << run_.Trace();
  StoreLane lane(run_.ClientPort());
  EXPECT_TRUE(lane.RunConnectSequence()) << run_.Trace();
  lane.Close();
  Stop(pid);
  EXPECT_TRUE(run_.Traced("TableOrStoredProc:[StpRCTSelANTerminalPinpad];Success:[t]"));
}

TEST_F(StorehubProgram, ADatabaseThatCannotBeWrittenKeepsTheStorePortClosedAndSaysWhy) {
  run_.PrepareDatabase({});
  testing_support::ReadOnlyFile readOnly(run_.DatabaseFile());
  if (!readOnly.Made()) GTEST_SKIP() << readOnly.Reason();
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()); })) << run_.Output();
  EXPECT_TRUE(WaitUntil([&] { return run_.Traced("The database cannot be written"); }))
      << run_.Trace();
  EXPECT_EQ(run_.ClientPort(), 0);
  EXPECT_NE(run_.Output().find("storehub: discovery on UDP port "), std::string::npos);
  // Standard error names the reason too.
  EXPECT_NE(run_.Output().find("storehub: store clients on a free port, closed: the database does "
                               "not connect: The database cannot be written"),
            std::string::npos)
      << run_.Output();

  // Writable again, the monitor connects it and the port opens.
  readOnly.Release();
  ASSERT_TRUE(run_.WaitListening()) << run_.Trace();
  EXPECT_TRUE(WaitUntil([&] {
    return run_.Output().find("storehub: store clients on port " +
                              std::to_string(run_.ClientPort()) +
                              " (open while a database is connected)\n") != std::string::npos;
  })) << run_.Output();
  StoreLane lane(run_.ClientPort());
  EXPECT_TRUE(lane.RunConnectSequence()) << run_.Trace();
  lane.Close();
  Stop(pid);
}

TEST_F(StorehubProgram, SigintStopsItToo) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()); }));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitExit(pid), 0);
}

// A second server is refused before it opens the database: the first one's terminals stay on
// line.
TEST_F(StorehubProgram, ASecondServerOnAPortOfTheFirstExitsWithTheReasonLeavingTheDatabase) {
  pid_t first = 0;
  StoreLane lane = StartWithALane(first);
  const std::string online =
      "SELECT COUNT(*) FROM TblTerminal WHERE CatID = 'CAT00001' AND CurrentlyOnline <> 0";
  ASSERT_TRUE(WaitUntil([&] { return run_.Number(online) == 1; }));
  const int guiPort = run_.GUIPort();
  const int clientPort = run_.ClientPort();
  struct Case {
    const char* log;
    int guiPort;  // 0: a free one, so only the store port is taken
  };
  for (const Case& c : {Case{"second.log", guiPort}, Case{"third.log", 0}}) {
    ASSERT_TRUE(run_.Settings().WriteInteger("VyrClientsPort", clientPort));
    ASSERT_TRUE(run_.Settings().WriteInteger("VyrGUIPort", c.guiPort));
    const std::optional<int> code = WaitExit(run_.Start(c.log));
    ASSERT_TRUE(code.has_value()) << c.log;
    EXPECT_NE(*code, 0) << c.log;
    const std::string output = run_.Output(c.log);
    EXPECT_NE(output.find("storehub: cannot start: Error connection on "), std::string::npos)
        << output;
    EXPECT_EQ(run_.Number(online), 1) << c.log;
  }
  // The port's line as it stands, the reason in a line of its own.
  for (const std::string& line : {"Error connection on GUI port: " + std::to_string(guiPort),
                                  "Error connection on Vyr port: " + std::to_string(clientPort)})
    EXPECT_NE(run_.Trace().find("\"" + line + "\",\"\"\r\n"), std::string::npos) << line;
  EXPECT_TRUE(LoopbackAccepts(guiPort));  // the first one serves on
  lane.Send(testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  EXPECT_EQ(ReplyKind(lane.Read()), "B0");
  lane.Close();
  Stop(first);
}

// A port a 16-bit field cannot hold is refused as a taken one is, not opened modulo 65536: the
// port's line, then the reason in a line of its own, and the start fails with both.
TEST_F(StorehubProgram, APortOutOfRangeIsRefusedWithItsLine) {
  struct Case {
    const char* log;
    const char* name;
    int port;
    std::string line;
  };
  const Case cases[] = {
      {"gui.log", "VyrGUIPort", 70000, "Error connection on GUI port: 70000"},
      {"store.log", "VyrClientsPort", -1, "Error connection on Vyr port: -1"},  // dword:FFFFFFFF
  };
  const std::string reason = "port out of range: ports are 1 to 65535, or 0 for a free one";
  for (const Case& c : cases) {
    ASSERT_TRUE(run_.Settings().WriteInteger("VyrGUIPort", 0));
    ASSERT_TRUE(run_.Settings().WriteInteger("VyrClientsPort", 0));
    ASSERT_TRUE(run_.Settings().WriteInteger(c.name, c.port));
    const std::optional<int> code = WaitExit(run_.Start(c.log));
    ASSERT_TRUE(code.has_value()) << c.log;
    EXPECT_EQ(*code, 1) << c.log;
    EXPECT_NE(run_.Output(c.log).find("storehub: cannot start: " + c.line + " (" + reason + ")"),
              std::string::npos)
        << run_.Output(c.log);
    EXPECT_NE(run_.Trace().find("\"" + c.line + "\",\"\"\r\n"), std::string::npos) << run_.Trace();
    EXPECT_NE(run_.Trace().find("\"" + reason + "\",\"\"\r\n"), std::string::npos);
  }
}

TEST_F(StorehubProgram, AMissingDataFolderExitsWithTheReason) {
  setenv("QUILLANE_HOME", run_.home_.File("missing").c_str(), 1);
  const pid_t pid = run_.Start();
  const std::optional<int> code = WaitExit(pid);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_NE(run_.Output().find("cannot be written"), std::string::npos);
  EXPECT_EQ(run_.GUIPort(), 0);
}

// The README's command that gives the login "storehub" every table, view, sequence and routine of
// the schema "public" (the extension's own routines left to it).
constexpr const char* kGiveTheSchemaToTheLogin = R"(DO $$
DECLARE
  o RECORD;
BEGIN
  FOR o IN SELECT c.oid::regclass AS name, CASE c.relkind WHEN 'v' THEN 'VIEW'
      WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END AS kind
    FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p', 'v', 'S')
      AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = c.oid AND d.deptype IN ('a', 'i', 'e'))
  LOOP
    EXECUTE format('ALTER %s %s OWNER TO storehub', o.kind, o.name);
  END LOOP;
  FOR o IN SELECT p.oid::regprocedure AS name
    FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
    WHERE n.nspname = 'public'
      AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = p.oid AND d.deptype = 'e')
  LOOP
    EXECUTE format('ALTER ROUTINE %s OWNER TO storehub', o.name);
  END LOOP;
END $$)";

// storehub on a PostgreSQL database whose login may not make the schema at first, as an operator
// may set it up: the database belongs to another role.
class PostgresStorehubProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = cluster_.CreateDatabase();
    login_ = "store_" + LowerCase(database_);
    Admin().ExecuteDirect("CREATE ROLE " + login_ + " LOGIN");
    TVyrServerRegistry& settings = run_.Settings();
    settings.WriteInteger("SelectedDatabase", 0);
    settings.WriteInteger("ConnectionMethod", 0);
    settings.WriteString("SQLSRVServer", cluster_.Folder() + "," + std::to_string(cluster_.Port()));
    settings.WriteString("SQLSRVDatabase", database_);
    settings.WriteString("DatabaseUsername", login_);
  }
  // The cluster's superuser on the store database.
  platform::odbc::Connection& Admin() {
    if (!admin_.IsConnected())
      admin_.Connect(platform::odbc::ConnectionTarget::Postgres(
          cluster_.Folder(), cluster_.Port(), database_, cluster_.UserName(), ""));
    return admin_;
  }

  testing_support::PostgresCluster& cluster_ = testing_support::PostgresCluster::Shared();
  std::string database_;
  std::string login_;
  platform::odbc::Connection admin_;
  testing_support::StorehubRun run_;
};

TEST_F(PostgresStorehubProgram, TheStorePortOpensOnceTheLoginMayMakeTheSchemaWithoutARestart) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("Couldn't get client list from the database"); }))
      << run_.Output() << run_.Trace();
  EXPECT_TRUE(run_.Traced("permission denied")) << run_.Trace();
  EXPECT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()); }));
  EXPECT_EQ(run_.ClientPort(), 0);

  Admin().ExecuteDirect("ALTER DATABASE " + database_ + " OWNER TO " + login_);
  ASSERT_TRUE(run_.WaitListening()) << run_.Trace();
  StoreLane lane(run_.ClientPort());
  EXPECT_TRUE(lane.RunConnectSequence()) << run_.Trace();
  lane.Close();
  EXPECT_EQ(run_.Stop(pid), 0) << run_.Output();
  EXPECT_TRUE(run_.Traced("TableOrStoredProc:[StpRCTSelANTerminalPinpad];Success:[t]"));
}

// A login that may not make the schema, with the trace off: standard error names the step that
// failed first, the schema's, with the database's text, before the list's failure that follows
// from it.
TEST_F(PostgresStorehubProgram, StandardErrorNamesTheSchemaStepThatFailedFirst) {
  run_.Settings().WriteInteger("TraceLevel", 0);
  const pid_t pid = run_.Start();
  const std::string closed =
      "storehub: store clients on a free port, closed: the schema cannot "
      "be updated in the database: ";
  std::string output;
  ASSERT_TRUE(WaitUntil([&] {
    output = run_.Output();
    return output.find(closed) != std::string::npos;
  })) << run_.Output();
  const size_t at = output.find(closed);
  const std::string line = output.substr(at, output.find('\n', at) - at);
  const size_t schema = line.find("permission denied to create extension \"citext\"");
  EXPECT_NE(schema, std::string::npos) << line;
  const size_t list = line.find("; the client list cannot be read from the database: ");
  EXPECT_NE(list, std::string::npos) << line;
  EXPECT_LT(schema, list) << line;
  EXPECT_EQ(run_.Stop(pid), 0) << run_.Output();
}

// The database given to the login after another login made the schema: the tables are still the
// other's. With the trace off, standard error says once why the store port stays closed; the
// ownership command of the README gives the login the schema's objects, and the port opens.
TEST_F(PostgresStorehubProgram, StandardErrorNamesWhyTheStorePortStaysClosedWithTheTraceOff) {
  InstallSQLSRVSchema(Admin());
  Admin().ExecuteDirect("ALTER DATABASE " + database_ + " OWNER TO " + login_);
  run_.Settings().WriteInteger("TraceLevel", 0);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return LoopbackAccepts(run_.GUIPort()); })) << run_.Output();
  // The schema step fails first, on the other login's tables, and the list after it.
  const std::string closed =
      "storehub: store clients on a free port, closed: the schema cannot be updated in the "
      "database: ";
  EXPECT_NE(run_.Output().find(closed), std::string::npos) << run_.Output();
  EXPECT_NE(run_.Output().find("; the client list cannot be read from the database: "),
            std::string::npos)
      << run_.Output();
  EXPECT_NE(run_.Output().find("permission denied for table"), std::string::npos) << run_.Output();

  Admin().ExecuteDirect(StringReplaceAll(kGiveTheSchemaToTheLogin, "storehub", login_));
  ASSERT_TRUE(run_.WaitListening()) << run_.Output();
  const std::string opened = "storehub: store clients on port " +
                             std::to_string(run_.ClientPort()) +
                             " (open while a database is connected)\n";
  EXPECT_TRUE(WaitUntil([&] { return run_.Output().find(opened) != std::string::npos; }))
      << run_.Output();
  StoreLane lane(run_.ClientPort());
  EXPECT_TRUE(lane.RunConnectSequence()) << run_.Trace();
  lane.Close();
  EXPECT_EQ(run_.Stop(pid), 0);
  // The load was tried again every 5 s meanwhile: the reason was told once.
  const std::string output = run_.Output();
  EXPECT_EQ(output.find(closed), output.rfind(closed)) << output;
}

TEST_F(PostgresStorehubProgram, AResentFirstTransactionIsStoredOnce) {
  Admin().ExecuteDirect("ALTER DATABASE " + database_ + " OWNER TO " + login_);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  StoreLane lane(run_.ClientPort());
  ASSERT_TRUE(lane.RunConnectSequence()) << run_.Trace();
  EXPECT_EQ(SendTwice(lane), "B000 B000 ") << run_.Trace();
  lane.Close();
  EXPECT_EQ(run_.Stop(pid), 0) << run_.Output();
  platform::odbc::Statement rows(Admin(), kResentRows);
  rows.Execute();
  ASSERT_TRUE(rows.Fetch());
  EXPECT_EQ(rows.Field(0).AsInteger(), 1);
}

}  // namespace
