/*
 * Tests how the settings record is read from and saved to the registry, and how the shared
 * snapshot behaves. The fixture points the registry hive and the program folder at a temporary
 * folder through environment variables, and installs a trace file of its own at level 2. Each test
 * builds its own TVyrServerRegistry over the settings key and uses Store() to plant or inspect raw
 * values beside it. The tests cover the defaults of an empty key, read-only and damaged values,
 * expand strings, hives that cannot be read or written, keeping the password out of the trace, and
 * readers racing a writer.
 */
#include "store/server/VyrServerSettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/UtilsWinSock.h"
#include "common/VyrTrace.h"
#include "platform/files/Folders.h"
#include "store/server/VyrServerLog.h"
#include "testing/DoubleBytes.h"
#include "testing/FileLines.h"
#include "testing/TempFolder.h"
#include "testing/VyrTraceLines.h"

namespace {

using platform::Hive;
using platform::RegValue;

// The values the save writes, and those it never writes, as the settings table has them.
const std::vector<std::string> kWritten = {
    "SelectedDatabase",
    "SQLSRVServer",
    "SQLSRVDatabase",
    "AccessDatabase",
    "DatabaseUsername",
    "DatabasePassword",
    "ConnectionMethod",
    "ODBCDatasource",
    "DatabaseConnectOnStartup",
    "VyrClientsPort",
    "VyrGUIPort",
    "TraceLevel",
    "TraceCutoverSize",
    "TraceCutoverMaxFileCount",
    "MaintainLaneTable",
    "AllowUndefinedTerminals",
    "AccessAllowTxnsFromUnknownClients",
    "AccessAddTrack2ForOfflineTxns",
    "MaintainPellixSRVTable",
    "MsgQueueCapacityDB",
    "MsgQueueCapacityClient",
    "MsgQueueCapacityTrace",
    "MsgQueueCapacityLimitDB",
    "MsgQueueCapacityLimitClient",
    "MsgQueueCapacityLimitTrace",
    "DBQTxnDelayEnabled",
    "DBQTxnDelayQueueCount",
    "DQBTxnDelaySeconds",
    "DBConnectionPoolCount",
    "FreezeActive",
    "ConnectionCountBeforeFreeze",
    "ConnectionCountMsecs",
    "ThawMSecs",
    "AutoConfigMode",
    "TolmaricMode",
    "TolmaricStoreNumber",
    "TolmaricSettleEndOfDay",
    "TolmaricLastSettleDate",
    "TolmaricAutoPrintOnEndOfDay",
    "TolmaricAutoPrintOnSettlement",
    "TolmaricSaveReportFile",
    "DatabaseBackupEnabled",
    "DatabaseBackupCompactEnabled",
    "DatabaseBackupLocation",
};
// Values the read honours but no save writes. With kWritten these make up every value the read
// visits, so the unreadable-hive test expects one unreadable name per entry in both lists, plus
// one for the backup task.
const std::vector<std::string> kReadOnly = {
    "VyrClientInterfaceMessageFormat",
    "DisableSocketIDHashMap",
    "DisableVyrClientIDHashMap",
    "ReplyToAllClientInterfaces",
    "VyrGUIAllowedAddresses",
    "VyrServerIPAddress",
    "PellixSRVSuiteConstant",
    "AllowOpenUploadedFiles",
    "MaxUploadSize",
    "KeepAliveIdleSeconds",
    "KeepAliveIntervalSeconds",
    "KeepAliveProbeCount",
    "IdentificationTimeoutSeconds",
};

using testing_support::DoubleBytes;

// A registry, a program folder and a trace file of the test's own.
class VyrServerSettingsTest : public ::testing::Test {
 protected:
  // Both variables must be set before any registry or program folder is used. The trace runs at
  // level 2 so that the level-1 error lines the tests count reach the file.
  void SetUp() override {
    setenv("QUILLANE_REGISTRY_DIR", folder_.Path().c_str(), 1);
    setenv("QUILLANE_HOME", (folder_.Path() + "/home/").c_str(), 1);
    trace_->SetFileName(folder_.File("VyrSRVTrace.log"));
    SetServerTrace(trace_);
    SetServerTraceLevel(2);
  }
  // The global record is reset so that a record set here, password included, does not reach the
  // next test; the trace is detached before its folder goes away.
  void TearDown() override {
    SetServerTrace(nullptr);
    SetServerTraceLevel(0);
    SetServerFormData({});
    unsetenv("QUILLANE_HOME");
    unsetenv("QUILLANE_REGISTRY_DIR");
  }

  // Opens the same hive directly, without TVyrServerRegistry, so a test can plant raw or wrongly
  // typed values and see exactly what a save wrote.
  platform::Registry Store() { return platform::Registry(Hive::LocalMachine); }
  std::optional<RegValue> Stored(std::string_view name) {
    return Store().ReadValue(kServerSettingsKey, name);
  }
  // Fields 4 to 6 (routine, level, text) and 7 (exception text) of every trace line so far.
  std::vector<std::vector<std::string>> TraceLines() {
    // The trace buffers its lines, so it is flushed before the file is read; no file yet means no
    // line was written.
    trace_->Flush();
    std::vector<std::vector<std::string>> lines;
    const std::string file = folder_.File("VyrSRVTrace.log");
    if (!std::filesystem::exists(file)) return lines;
    for (const auto& line : testing_support::CrLfLines(file)) {
      const auto fields = testing_support::VyrTraceFields(line);
      // The first three fields are dropped, so index 0 is the routine, 1 the level, 2 the text and
      // 3 the exception text.
      lines.emplace_back(fields.begin() + 3, fields.end());
    }
    return lines;
  }

  testing_support::TempFolder folder_;
  std::shared_ptr<TVyrTrace> trace_ = std::make_shared<TVyrTrace>();
};

// The record of an empty settings key.
TVyrServerFormData Defaults(const std::string& programFolder, const std::string& taskText) {
  // Every default is spelled out as a literal, so changing a member initialiser or a read default
  // breaks a test here. The Access file, the base folder and the server address are the parts the
  // read takes from the machine.
  TVyrServerFormData d;
  d.DBConnection.Database = TDBType::Access;
  d.DBConnection.SQLSRVDatabase = "VyrDATA";
  d.DBConnection.AccessDatabase = programFolder + "VyrDATA.mdb";
  d.DatabaseConnectOnStartup = true;
  d.VyrClientsPort = 2010;
  d.VyrGUIPort = 2011;
  d.TraceCutoverSize = 6291456;
  d.TraceCutoverMaxFileCount = 1;
  d.AllowUndefinedTerminals = true;
  d.AccessAllowTxnsFromUnknownClients = true;
  d.MaintainPellixSRVTable = true;
  d.VyrClientInterfaceMessageFormat = 3;
  d.MsgQueueCapacityDB = 1000;
  d.MsgQueueCapacityClient = 1000;
  d.MsgQueueCapacityTrace = 2000;
  d.MsgQueueCapacityLimitDB = 2000;
  d.MsgQueueCapacityLimitClient = 5000;
  d.MsgQueueCapacityLimitTrace = 5000;
  d.DBQTxnDelayQueueCount = 500;
  d.DQBTxnDelaySeconds = 60;
  d.DBConnectionPoolCount = 1;
  d.FreezeActive = true;
  d.ConnectionCountBeforeFreeze = 30;
  d.ConnectionCountMsecs = 10000;
  d.ThawMSecs = 60000;
  d.TolmaricSettleEndOfDay = 0.9583333333;
  d.TolmaricAutoPrintOnSettlement = true;
  d.TolmaricSaveReportFile = true;
  d.DatabaseBackupScheduledTask = taskText;
  d.BaseFolder = programFolder;
  d.GUIAllowedAddresses = "127.0.0.1";
  d.ServerIPAddress = GetLocalIPAddress();
  d.SuiteConstant = "5155494C4C414E45";
  d.MaxUploadSize = 268435456;
  d.KeepAliveIdleSeconds = 60;
  d.KeepAliveIntervalSeconds = 10;
  d.KeepAliveProbeCount = 3;
  d.IdentificationTimeoutSeconds = 60;
  return d;
}

// A record made in code holds what an empty key reads, but what the read takes from the machine.
TEST(VyrServerFormData, ARecordMadeInCodeStartsFromEachSettingsDefault) {
  // A record made in code has no Access file and no server address, because only the read fills
  // those in.
  TVyrServerFormData expected = Defaults("", "");
  expected.DBConnection.AccessDatabase.clear();
  expected.ServerIPAddress.clear();
  EXPECT_EQ(TVyrServerFormData{}, expected);
}

// An empty returned list means every value read cleanly, here because each one is missing and
// takes its default.
TEST_F(VyrServerSettingsTest, AnEmptyKeyGivesEveryDefaultAndTheSaveWritesOnlyWhatItKeeps) {
  TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
  TVyrServerFormData data;
  TCallbackScheduledTask task;
  EXPECT_TRUE(ReadDataFromRegistry(registry, data, task).empty());
  EXPECT_TRUE(task.Disabled);  // neither backup nor compaction is on
  ASSERT_EQ(task.ToText().size(), kScheduledTaskTextLength);
  EXPECT_EQ(data, Defaults(folder_.Path() + "/home/", task.ToText()));
  // The read itself writes InstalledFile, even when nothing else is stored.
  EXPECT_EQ(Stored("InstalledFile"), RegValue::Text(platform::ProgramPath()));
  EXPECT_TRUE(TraceLines().empty());

  ASSERT_TRUE(SaveDataToRegistry(registry, data, task));
  // Every value the save keeps must now exist, and none of the read-only ones may.
  for (const auto& name : kWritten) EXPECT_TRUE(Stored(name)) << name;
  for (const auto& name : kReadOnly) EXPECT_FALSE(Stored(name)) << name;
  EXPECT_EQ(Stored("SelectedDatabase"), RegValue::DWord(1));
  // The end-of-day time is stored as a binary value holding the eight bytes of the double.
  EXPECT_EQ(Stored("TolmaricSettleEndOfDay"), RegValue::Binary(DoubleBytes(0.9583333333)));
  EXPECT_EQ(Stored("AccessDatabase"), RegValue::Text(folder_.Path() + "/home/VyrDATA.mdb"));
  EXPECT_TRUE(Store().KeyExists(std::string(kServerSettingsKey) + "DatabaseBackupTask"));

  // What was saved reads back as it was.
  TVyrServerFormData again;
  TCallbackScheduledTask taskAgain;
  ReadDataFromRegistry(registry, again, taskAgain);
  EXPECT_EQ(again, data);
}

// An unknown number falls back to SQL Server. For example, a stored 7 reads as SQLServer and is
// written back as 0, while 1 reads as Access and is written back as 1.
TEST_F(VyrServerSettingsTest, SelectedDatabase) {
  struct Case {
    uint32_t stored;
    TDBType kind;
    uint32_t writtenBack;
  };
  const Case cases[] = {
      {0, TDBType::SQLServer, 0}, {1, TDBType::Access, 1}, {7, TDBType::SQLServer, 0}};
  for (const auto& c : cases) {
    Store().WriteDWord(kServerSettingsKey, "SelectedDatabase", c.stored);
    // The Access file is removed on every round, so each round tests afresh that only an Access
    // selection gets the default file.
    Store().DeleteValue(kServerSettingsKey, "AccessDatabase");
    TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
    TVyrServerFormData data;
    TCallbackScheduledTask task;
    ReadDataFromRegistry(registry, data, task);
    EXPECT_EQ(data.DBConnection.Database, c.kind) << c.stored;
    // Only an Access database without a file is given the default file.
    EXPECT_EQ(data.DBConnection.AccessDatabase.empty(), c.kind == TDBType::SQLServer);
    ASSERT_TRUE(SaveDataToRegistry(registry, data, task));
    EXPECT_EQ(Stored("SelectedDatabase"), RegValue::DWord(c.writtenBack)) << c.stored;
  }
}

TEST_F(VyrServerSettingsTest, ReadOnlyValuesAreHonouredAndNeverWritten) {
  Store().WriteDWord(kServerSettingsKey, "ReplyToAllClientInterfaces", 1);
  Store().WriteDWord(kServerSettingsKey, "VyrClientInterfaceMessageFormat", 1);
  Store().WriteText(kServerSettingsKey, "VyrGUIAllowedAddresses", "127.0.0.1, 10.1.0.0/16");
  Store().WriteText(kServerSettingsKey, "VyrServerIPAddress", "10.1.2.3");
  Store().WriteText(kServerSettingsKey, "PellixSRVSuiteConstant", "0123456789abcdef");
  Store().WriteDWord(kServerSettingsKey, "AllowOpenUploadedFiles", 1);
  Store().WriteDWord(kServerSettingsKey, "MaxUploadSize", 1048576);
  Store().WriteDWord(kServerSettingsKey, "KeepAliveIdleSeconds", 30);
  Store().WriteDWord(kServerSettingsKey, "KeepAliveIntervalSeconds", 5);
  Store().WriteDWord(kServerSettingsKey, "KeepAliveProbeCount", 2);
  Store().WriteDWord(kServerSettingsKey, "IdentificationTimeoutSeconds", 15);
  TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
  TVyrServerFormData data;
  TCallbackScheduledTask task;
  ReadDataFromRegistry(registry, data, task);
  EXPECT_TRUE(data.ReplyToAllClientInterfaces);
  EXPECT_EQ(data.VyrClientInterfaceMessageFormat, 1);
  EXPECT_EQ(data.GUIAllowedAddresses, "127.0.0.1, 10.1.0.0/16");
  EXPECT_EQ(data.ServerIPAddress, "10.1.2.3");
  EXPECT_EQ(data.SuiteConstant, "0123456789abcdef");
  EXPECT_TRUE(data.AllowOpenUploadedFiles);
  EXPECT_EQ(data.MaxUploadSize, 1048576);
  EXPECT_EQ(data.KeepAliveIdleSeconds, 30);
  EXPECT_EQ(data.KeepAliveIntervalSeconds, 5);
  EXPECT_EQ(data.KeepAliveProbeCount, 2);
  EXPECT_EQ(data.IdentificationTimeoutSeconds, 15);

  // This change lives only in memory. The save below leaves the stored 1 alone, because read-only
  // values are never written.
  data.ReplyToAllClientInterfaces = false;
  ASSERT_TRUE(SaveDataToRegistry(registry, data, task));
  EXPECT_EQ(Stored("ReplyToAllClientInterfaces"), RegValue::DWord(1));
  // With the value gone, the next read falls back to the default, false.
  Store().DeleteValue(kServerSettingsKey, "ReplyToAllClientInterfaces");
  ReadDataFromRegistry(registry, data, task);
  EXPECT_FALSE(data.ReplyToAllClientInterfaces);
}

// Each damaged value must take its default and leave the good values read after it untouched.
TEST_F(VyrServerSettingsTest, DamagedValuesGiveTheirDefaultsAndStopNothing) {
  struct Case {
    std::string name;
    RegValue damaged;
  };
  const Case cases[] = {
      {"TraceLevel", RegValue::Text("2")},     // a text where a number belongs
      {"SQLSRVDatabase", RegValue::DWord(5)},  // a number where a text belongs
      {"TolmaricSettleEndOfDay", RegValue::Binary(std::string(4, '\0'))},  // a float of 4 bytes
      {"DatabaseConnectOnStartup", RegValue::Binary("\x01")},
      {"VyrClientInterfaceMessageFormat", RegValue::Text("1")},
      {"PellixSRVSuiteConstant", RegValue::Text("not hex digits!!")},
      {"DatabasePassword", RegValue::DWord(1234)},
  };
  // Good values after each damaged one.
  Store().WriteDWord(kServerSettingsKey, "VyrClientsPort", 3010);
  Store().WriteText(kServerSettingsKey, "ODBCDatasource", "VyrDSN");
  Store().WriteDWord(kServerSettingsKey, "ReplyToAllClientInterfaces", 1);
  Store().WriteBinary(kServerSettingsKey, "TolmaricLastSettleDate", DoubleBytes(46000.5));
  Store().WriteDWord(kServerSettingsKey, "DatabaseBackupEnabled", 1);
  Store().WriteDWord(kServerSettingsKey, "TraceCutoverMaxFileCount", 9);
  // The damaged values are written after the good ones, on top of the same key.
  for (const auto& c : cases) Store().WriteValue(kServerSettingsKey, c.name, c.damaged);
  // The backup task's sub-key with a number stored as text.
  const std::string taskKey = std::string(kServerSettingsKey) + "DatabaseBackupTask";
  // A wrongly typed value in the backup task's sub-key makes the whole task count as unreadable,
  // under the name "DatabaseBackupTask".
  Store().WriteText(taskKey, "RunIntervalSecs", "86400");

  TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
  TVyrServerFormData data;
  TCallbackScheduledTask task;
  const auto unreadable = ReadDataFromRegistry(registry, data, task);

  std::vector<std::string> expectedUnreadable;
  for (const auto& c : cases) expectedUnreadable.push_back(c.name);
  expectedUnreadable.push_back("DatabaseBackupTask");
  // Both lists are sorted, so only the names are compared and not the order in which the read met
  // them.
  std::vector<std::string> sorted = unreadable;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expectedUnreadable.begin(), expectedUnreadable.end());
  EXPECT_EQ(sorted, expectedUnreadable);

  EXPECT_EQ(data.TraceLevel, 0);
  EXPECT_EQ(data.DBConnection.SQLSRVDatabase, "VyrDATA");
  EXPECT_EQ(data.TolmaricSettleEndOfDay, 0.9583333333);
  EXPECT_TRUE(data.DatabaseConnectOnStartup);
  EXPECT_EQ(data.VyrClientInterfaceMessageFormat, 3);
  EXPECT_EQ(data.SuiteConstant, "5155494C4C414E45");
  EXPECT_EQ(data.DBConnection.DatabasePassword, "");
  EXPECT_EQ(data.VyrClientsPort, 3010);
  EXPECT_EQ(data.DBConnection.ODBCDatasource, "VyrDSN");
  EXPECT_TRUE(data.ReplyToAllClientInterfaces);
  EXPECT_EQ(data.TolmaricLastSettleDate, 46000.5);
  EXPECT_TRUE(data.DatabaseBackupEnabled);
  EXPECT_FALSE(task.Disabled);
  EXPECT_EQ(data.TraceCutoverMaxFileCount, 9);

  // One error line a damaged value, naming it.
  const auto lines = TraceLines();
  // One error line for each unreadable name, the backup task included.
  ASSERT_EQ(lines.size(), expectedUnreadable.size());
  for (const auto& line : lines) {
    EXPECT_EQ(line[0], "ReadDataFromRegistry");
    EXPECT_EQ(line[1], "1");
    EXPECT_EQ(line[2], "Error accessing registry");
  }
  // The first line names SQLSRVDatabase, so the read reaches it before any other damaged value,
  // whatever order the values were written in.
  EXPECT_EQ(lines[0][3], "Invalid data type for 'SQLSRVDatabase'");

  // The save at the end of the start keeps what it could not read as it is stored.
  ASSERT_TRUE(SaveDataToRegistry(registry, data, task, unreadable));
  for (const auto& c : cases) EXPECT_EQ(Stored(c.name), c.damaged) << c.name;
  EXPECT_EQ(Store().ReadValue(taskKey, "RunIntervalSecs"), RegValue::Text("86400"));
  EXPECT_EQ(Stored("VyrClientsPort"), RegValue::DWord(3010));
  EXPECT_EQ(Stored("ODBCDatasource"), RegValue::Text("VyrDSN"));
  EXPECT_EQ(Stored("TraceCutoverMaxFileCount"), RegValue::DWord(9));

  // A console's save writes every value it keeps.
  ASSERT_TRUE(SaveDataToRegistry(registry, data, task));
  EXPECT_EQ(Stored("TraceLevel"), RegValue::DWord(0));
  EXPECT_EQ(Stored("DatabasePassword"), RegValue::Text(""));
  EXPECT_EQ(Stored("VyrClientInterfaceMessageFormat"), RegValue::Text("1"));  // read only
}

TEST_F(VyrServerSettingsTest, ASitesExpandStringsReadAsText) {
  // The hive is a registry-export text file in the test folder. The two hex(2) values are expand
  // strings, and the expectations below show they are read as plain text, with nothing expanded.
  folder_.Write("HKLM.reg",
                "Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Quillane\\Vyr\\Vyr-SERVER]\r\n"
                "\"SelectedDatabase\"=dword:00000000\r\n"
                "\"SQLSRVServer\"=hex(2):64,00,62,00,30,00,31,00,00,00\r\n"
                "\"DatabaseBackupLocation\"=hex(2):25,00,42,00,41,00,43,00,4b,00,55,00,50,00,\\\r\n"
                "  25,00,00,00\r\n");
  TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
  TVyrServerFormData data;
  TCallbackScheduledTask task;
  EXPECT_TRUE(ReadDataFromRegistry(registry, data, task).empty());
  EXPECT_EQ(data.DBConnection.SQLSRVServer, "db01");
  EXPECT_EQ(data.DatabaseBackupLocation, "%BACKUP%");
}

TEST_F(VyrServerSettingsTest, AReadOnlyHiveFailsTheSaveAndLosesNothing) {
  Store().WriteDWord(kServerSettingsKey, "VyrClientsPort", 3010);
  TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
  const std::string hive = folder_.File("HKLM.reg");
  // Mode 0400 leaves the hive readable but not writable, so the read succeeds and the save must
  // fail.
  ASSERT_EQ(chmod(hive.c_str(), 0400), 0);
  const std::string before = testing_support::TempFolder::Read(hive);

  TVyrServerFormData data;
  TCallbackScheduledTask task;
  EXPECT_TRUE(ReadDataFromRegistry(registry, data, task).empty());
  EXPECT_EQ(data.VyrClientsPort, 3010);
  data.VyrClientsPort = 4010;
  // A copy is kept to show that a failed save leaves the caller's record unchanged.
  const TVyrServerFormData running = data;
  EXPECT_FALSE(SaveDataToRegistry(registry, data, task));
  EXPECT_EQ(data, running);
  EXPECT_EQ(testing_support::TempFolder::Read(hive), before);
  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][0], "SaveDataToRegistry");
  EXPECT_EQ(lines[0][2], "Error accessing registry");
  EXPECT_FALSE(lines[0][3].empty());
}

TEST_F(VyrServerSettingsTest, AnUnreadableHiveGivesDefaultsAndKeepsEverything) {
  // A hive that is there but cannot be read (a folder in its place).
  std::filesystem::create_directory(folder_.File("HKLM.reg"));
  TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
  TVyrServerFormData data;
  TCallbackScheduledTask task;
  const auto unreadable = ReadDataFromRegistry(registry, data, task);
  EXPECT_EQ(data.VyrClientsPort, 2010);
  // Every kept value, every read-only value and the backup task are all reported unreadable.
  EXPECT_EQ(unreadable.size(), kWritten.size() + kReadOnly.size() + 1);
  const auto lines = TraceLines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0][2], "Error accessing registry");
  // The save fails as well, with its own line.
  EXPECT_FALSE(SaveDataToRegistry(registry, data, task, unreadable));
  EXPECT_EQ(TraceLines().back()[0], "SaveDataToRegistry");
  // The failed save did not replace the folder with a hive file.
  EXPECT_TRUE(std::filesystem::is_directory(folder_.File("HKLM.reg")));
}

TEST_F(VyrServerSettingsTest, ThePasswordStaysOutOfTheTrace) {
  Store().WriteText(kServerSettingsKey, "DatabasePassword", "Pa55word!");
  TVyrServerRegistry registry(Hive::LocalMachine, std::string(kServerSettingsKey));
  TVyrServerFormData data;
  TCallbackScheduledTask task;
  ReadDataFromRegistry(registry, data, task);
  ASSERT_EQ(data.DBConnection.DatabasePassword, "Pa55word!");
  // Setting the record is what registers the password for hiding. The snapshot still holds it in
  // full, as the next line checks.
  SetServerFormData(data);
  EXPECT_EQ(ServerFormData()->DBConnection.DatabasePassword, "Pa55word!");

  // The lines a failed connect writes.
  const std::runtime_error error("login failed for sa with password Pa55word!");
  // Both lines are built the way a failed connect writes them: the password appears in the
  // exception text, in the connection details and in a connection string.
  WriteTraceException("TVyrServer", "DataModuleCreate", kTraceLevelError, &error,
                      "Error connecting to database. " +
                          DBConnectionDetailsText(data.DBConnection) + ", Number: 0");
  WriteTrace("TVyrDBConnection", "Connect", kTraceLevelError,
             "Connect failed: DSN=VyrDSN;UID=sa;PWD=Pa55word!");
  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    // Every field of both lines is checked, the exception text included.
    for (const auto& field : line) EXPECT_EQ(field.find("Pa55word"), std::string::npos) << field;
  }
}

// A writer replaces the record while this thread reads snapshots, and every snapshot must be
// internally consistent.
TEST_F(VyrServerSettingsTest, ReadersSeeWholeRecords) {
  // Every text of a record has the same length; a reader that saw a half-replaced record
  // would find two lengths.
  const auto record = [](size_t length) {
    TVyrServerFormData d;
    d.DBConnection.ODBCDatasource = std::string(length, 'd');
    d.DatabaseBackupLocation = std::string(length, 'b');
    // The port carries the length the texts were built with, so a whole record always agrees with
    // itself.
    d.VyrClientsPort = static_cast<int32_t>(length);
    return d;
  };
  SetServerFormData(record(1));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // 2000 replacements cycle through lengths 1 to 300, so consecutive records always differ in
    // length.
    for (size_t i = 0; i < 2000; ++i) SetServerFormData(record(1 + i % 300));
    done = true;
  });
  int mismatches = 0;
  while (!done) {
    // The snapshot holds its record alive while the checks below run, even if the writer replaces
    // it meanwhile.
    const auto snapshot = ServerFormData();
    const auto length = static_cast<size_t>(snapshot->VyrClientsPort);
    if (snapshot->DBConnection.ODBCDatasource.size() != length ||
        snapshot->DatabaseBackupLocation.size() != length) {
      ++mismatches;
    }
  }
  writer.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
