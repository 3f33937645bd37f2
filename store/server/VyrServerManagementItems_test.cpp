/*
 * Unit tests for the pure helpers behind the management port's requests, run without a server.
 * SettingsToMsg and SettingsFromMsg are checked on one sample record, both as a round trip and one
 * item at a time, and StatisticsToMsg on a record with a few counters set. Then come the console
 * query checks (IsSingleSelect, FieldTypeName, DatasetAnswerText) and the password scrubbing of
 * trace text. The settings tests share a fixture that fixes the process's short date format, so
 * date parsing does not depend on the machine's locale.
 */
#include "store/server/VyrServerManagementItems.h"

#include <gtest/gtest.h>

#include "common/UtilsTypeConversion.h"
#include "platform/datetime/FormatSettings.h"
#include "store/server/VyrServer.h"

namespace {

using platform::odbc::Column;
using platform::odbc::DataSet;
using platform::odbc::FieldKind;
using platform::odbc::Value;

// A record with a value in every item SettingsToMsg carries, the password included, so that a
// round trip can show each item surviving.
TVyrServerFormData SampleData() {
  TVyrServerFormData d;
  d.DBConnection.Database = TDBType::Access;
  d.DBConnection.ConnectionMethod = 1;
  d.DBConnection.ODBCDatasource = "StoreDSN";
  d.DBConnection.DatabaseUsername = "store";
  d.DBConnection.DatabasePassword = "s3cretpw";
  d.DBConnection.AccessDatabase = "store.db";
  d.VyrClientsPort = 2010;
  d.VyrGUIPort = 2011;
  d.TraceLevel = 2;
  d.FreezeActive = true;
  d.ConnectionCountBeforeFreeze = 30;
  // A time of day is stored as a fraction of a day: 23/24 = 0.9583…, which SettingsToMsg writes on
  // the zero date as "1899-12-30 23:00:00".
  d.TolmaricSettleEndOfDay = 0.9583333333333334;  // 23:00
  platform::TryEncodeDateTime(2026, 3, 14, 9, 26, 53, 0, d.TolmaricLastSettleDate);
  d.DatabaseBackupEnabled = true;
  d.DatabaseBackupLocation = "/var/backups/store";
  d.DatabaseBackupScheduledTask = std::string(109, '0');
  return d;
}

// SetUp installs "d/MM/yyyy" as the short date format, which SettingsFromMsg accepts as its second
// date form, and TearDown restores the saved format so other tests see the process default.
class ManagementItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::ProcessFormatSettings().shortDateFormat;
    platform::ProcessFormatSettings().shortDateFormat = "d/MM/yyyy";
  }
  void TearDown() override { platform::ProcessFormatSettings().shortDateFormat = saved_; }
  std::string saved_;
};

TEST_F(ManagementItemsTest, ReadSettingsCarriesEveryItemButThePassword) {
  TVyrCLTSRVMsg msg;
  SettingsToMsg(SampleData(), msg);
  // The record has a password, yet the reply item stays empty.
  EXPECT_TRUE(msg.vyrsrvconfigdbPassword.empty());
  // TDBType::Access goes out as "1"; the SQLServer test below shows that "0" reads back as
  // TDBType::SQLServer.
  EXPECT_EQ(msg.vyrsrvconfigdbSelectedDB, "1");
  EXPECT_EQ(msg.vyrsrvconfigVyrClientPort, "2010");
  EXPECT_EQ(msg.vyrsrvconfigFreezeActive, "1");
  EXPECT_EQ(msg.vyrsrvconfigTolmaricMode, "0");
  EXPECT_EQ(msg.vyrsrvconfigTolmaricSettleEndOfDay, "1899-12-30 23:00:00");
  EXPECT_EQ(msg.vyrsrvconfigTolmaricLastSettleDate, "2026-03-14 09:26:53");
  EXPECT_EQ(msg.vyrsrvconfigdbBackupLocation, "/var/backups/store");
}

TEST_F(ManagementItemsTest, WhatReadSettingsSendsWritesBackUnchanged) {
  const TVyrServerFormData original = SampleData();
  TVyrCLTSRVMsg msg;
  SettingsToMsg(original, msg);
  TVyrServerFormData written = original;
  // The message's password item is empty, so SettingsFromMsg keeps the password already in
  // `written`, and the whole record can then compare equal to the original.
  written.DBConnection.DatabasePassword = "s3cretpw";
  std::string error;
  ASSERT_TRUE(SettingsFromMsg(msg, written, error)) << error;
  EXPECT_EQ(written, original);
}

TEST_F(ManagementItemsTest, WriteSettingsReadsEachItemOrSaysWhichOneFails) {
  struct Case {
    VyrItem item;
    std::string text;
    bool ok;
  };
  // A number may have blanks around it but no other characters: no "$" prefix, no empty text, and
  // nothing beyond int range. The database kind takes only a known number and never a name. A flag
  // item fails on no text at all.
  const Case cases[] = {
      {VyrItem::vyrsrvconfigVyrClientPort, "2020", true},
      {VyrItem::vyrsrvconfigVyrClientPort, " 2020 ", true},
      {VyrItem::vyrsrvconfigVyrClientPort, "20x0", false},
      {VyrItem::vyrsrvconfigVyrClientPort, "$7E4", false},
      {VyrItem::vyrsrvconfigVyrClientPort, "", false},
      {VyrItem::vyrsrvconfigTraceLevel, "99999999999", false},
      {VyrItem::vyrsrvconfigdbSelectedDB, "0", true},
      {VyrItem::vyrsrvconfigdbSelectedDB, "2", false},
      {VyrItem::vyrsrvconfigdbSelectedDB, "Access", false},
      {VyrItem::vyrsrvconfigTolmaricLastSettleDate, "2026-03-14 09:26:53", true},
      {VyrItem::vyrsrvconfigTolmaricLastSettleDate, "14/03/2026", true},
      {VyrItem::vyrsrvconfigTolmaricLastSettleDate, "14/03/2026 09:26", true},
      {VyrItem::vyrsrvconfigTolmaricLastSettleDate, "2026-13-14 09:26:53", false},
      {VyrItem::vyrsrvconfigTolmaricLastSettleDate, "yesterday", false},
      {VyrItem::vyrsrvconfigFreezeActive, "banana", true},
  };
  for (const Case& c : cases) {
    TVyrCLTSRVMsg msg;
    SettingsToMsg(SampleData(), msg);
    // Only the item under test is changed, so any failure comes from that item alone.
    msg.Item(c.item) = c.text;
    TVyrServerFormData data = SampleData();
    std::string error;
    EXPECT_EQ(SettingsFromMsg(msg, data, error), c.ok) << VyrItemName(c.item) << " " << c.text;
    if (!c.ok) {
      // A refusal must name the item it refused.
      EXPECT_NE(error.find(VyrItemName(c.item)), std::string::npos) << error;
    }
  }
}

TEST_F(ManagementItemsTest, TheWrittenValuesReachTheRecord) {
  TVyrCLTSRVMsg msg;
  SettingsToMsg(SampleData(), msg);
  msg.vyrsrvconfigdbSelectedDB = "0";
  msg.vyrsrvconfigGUIClientPort = "3011";
  // Under "d/MM/yyyy", "2/01/2027" is 2 January 2027 at midnight, as the check below expects.
  msg.vyrsrvconfigTolmaricLastSettleDate = "2/01/2027";
  msg.vyrsrvconfigdbPassword = "n3wpassword";
  TVyrServerFormData data = SampleData();
  std::string error;
  ASSERT_TRUE(SettingsFromMsg(msg, data, error)) << error;
  EXPECT_EQ(data.DBConnection.Database, TDBType::SQLServer);
  EXPECT_EQ(data.VyrGUIPort, 3011);
  EXPECT_EQ(DateTimeToYMDStr(data.TolmaricLastSettleDate), "2027-01-02 00:00:00");
  EXPECT_EQ(data.DBConnection.DatabasePassword, "n3wpassword");
}

TEST_F(ManagementItemsTest, StatisticsCarryTheCountersInOrder) {
  TVyrServerStatistics statistics;
  statistics.VyrClientsCurrent = 3;
  statistics.VyrClientsPeak = 7;
  statistics.GUIClientsCurrent = 1;
  statistics.GUIClientMsgsRecv = 12;
  statistics.TolmaricReportPrintRequired = true;
  TVyrCLTSRVMsg msg;
  StatisticsToMsg(statistics, msg);
  EXPECT_EQ(msg.vyrsrvstatsvyrclientscurrent, "3");
  EXPECT_EQ(msg.vyrsrvstatsvyrclientspeak, "7");
  EXPECT_EQ(msg.vyrsrvstatsguiclientscurrent, "1");
  // A counter left unset still goes out, as "0".
  EXPECT_EQ(msg.vyrsrvstatsguiclientspeak, "0");
  EXPECT_EQ(msg.vyrsrvstatsguiclientsmsgrecv, "12");
  EXPECT_EQ(msg.vyrsrvstatstolmaricreportprintrequired, "1");
}

TEST(ConsoleQueryTest, OnlyOneSelectStatementIsAccepted) {
  // SELECT has to end at a word boundary, so "Select(" passes and "SELECTED" does not. A lone
  // SELECT passes, a ";" anywhere fails, and so does a statement that begins with another keyword,
  // WITH included.
  const std::pair<const char*, bool> cases[] = {
      {"SELECT 1", true},
      {"  \r\n\tselect * from TblTerminal", true},
      {"Select(1)", true},
      {"SELECT", true},
      {"SELECTED", false},
      {"SELECT 1; DELETE FROM TblTerminal", false},
      {"SELECT 1;", false},
      {"DELETE FROM TblTerminal", false},
      {"WITH x AS (SELECT 1) SELECT * FROM x", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& [query, accepted] : cases) EXPECT_EQ(IsSingleSelect(query), accepted) << query;
}

TEST(ConsoleQueryTest, TypeNamesAreThoseConsolesKnow) {
  EXPECT_EQ(FieldTypeName(FieldKind::Unknown), "unknown");
  EXPECT_EQ(FieldTypeName(FieldKind::String), "string");
  EXPECT_EQ(FieldTypeName(FieldKind::Currency), "currency");
  EXPECT_EQ(FieldTypeName(FieldKind::DateTime), "datatime");
  EXPECT_EQ(FieldTypeName(FieldKind::Bytes), "bytes");
  // Any value outside the known kinds is named "unknown".
  EXPECT_EQ(FieldTypeName(static_cast<FieldKind>(40)), "unknown");
}

TEST(ConsoleQueryTest, TheAnswerListsTheColumnsThenTheRows) {
  Column id{"TerminalID", FieldKind::Integer};
  Column name{"CatID", FieldKind::String};
  const DataSet rows({id, name},
                     {{Value::Integer(1), Value::Text("CAT00001")}, {Value::Integer(2), Value()}});
  // Closing tags use a backslash, "<\index>", not "</index>". The NULL in the second row gives an
  // empty value element.
  EXPECT_EQ(DatasetAnswerText(rows),
            "<field><index>0<\\index><display>TerminalID<\\display><type>integer<\\type><\\field>"
            "<field><index>1<\\index><display>CatID<\\display><type>string<\\type><\\field>"
            "<row><value>1<\\value><value>CAT00001<\\value><\\row>"
            "<row><value>2<\\value><value><\\value><\\row>");
  // With no rows the answer is the column parts alone.
  EXPECT_EQ(DatasetAnswerText(DataSet({id}, {})),
            "<field><index>0<\\index><display>TerminalID<\\display><type>integer<\\type><\\field>");
}

TEST(ConsoleTraceTest, ThePasswordValueIsLeftOutInEitherForm) {
  // The attribute name matches in any case, with blanks around "=". A value in single quotes runs
  // to the next single quote even when it holds a double one. An unterminated value is dropped to
  // the end of the text. Element text is dropped up to the next "<", attribute-like text included.
  // Line breaks stay, since only ConsoleTraceText removes them.
  const std::pair<std::string, std::string> cases[] = {
      {"<vyrxmlmsg><L><vyrsrvconfigdbPassword>s3cret</vyrsrvconfigdbPassword>\n\r</L></vyrxmlmsg>",
       "<vyrxmlmsg><L><vyrsrvconfigdbPassword></vyrsrvconfigdbPassword>\n\r</L></vyrxmlmsg>"},
      {"<vyrxmlmsg2><vyrsrvmanagementrequest a=\"1\" VYRSRVCONFIGDBPASSWORD = 's3\"cret' b=\"2\"/>",
       "<vyrxmlmsg2><vyrsrvmanagementrequest a=\"1\" VYRSRVCONFIGDBPASSWORD = '' b=\"2\"/>"},
      {"<x vyrsrvconfigdbPassword=\"unterminated", "<x vyrsrvconfigdbPassword=\""},
      {"<vyrsrvconfigdbPassword>vyrsrvconfigdbPassword=\"x\"<", "<vyrsrvconfigdbPassword><"},
      {"no password here", "no password here"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(WithoutPasswordValue(text), expected);
}

}  // namespace
