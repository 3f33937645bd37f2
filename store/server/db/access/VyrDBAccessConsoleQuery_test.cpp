/*
 * Checks RunAccessConsoleQuery against SQLite files built in a temporary folder. Tests that need
 * data write it first through a platform ODBC connection, then read it back only through the
 * console path. The cases are: a missing file is refused and not created; stored date-times in
 * several text forms come back as DateTime values; declared DECIMAL and BIT columns become
 * Currency and Boolean; read functions pass while others are refused by name; and a value past the
 * answer limit is refused while its length can still be read.
 */
#include "store/server/db/access/VyrDBAccessConsoleQuery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/datetime/DateTime.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "store/server/db/ConsoleAnswerSize.h"
#include "testing/TempFolder.h"

namespace {

using platform::odbc::FieldKind;
using platform::odbc::Value;

// The answer text must start with the fixed prefix (rfind at 0 returns 0 only for a prefix match),
// and the file must still not exist afterwards, so opening for a read may not create it.
TEST(AccessConsoleQueryTest, AMissingDatabaseIsRefusedAndNotCreated) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("missing.db");
  const TAccessConsoleQueryAnswer answer = RunAccessConsoleQuery(file, "SELECT 1");
  EXPECT_FALSE(answer.Success);
  EXPECT_EQ(answer.ErrorText.rfind("Unable to open the database to read it: ", 0), 0u)
      << answer.ErrorText;
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The four rows store At as a full date-time with milliseconds, as a 'T'-separated time without
// seconds, as a bare date and as text that is no date. Row 2 stores its Amount as the text '7.25'
// rather than a number.
TEST(AccessConsoleQueryTest, StoredDateTimesAreReadInEveryFormTheDriverAndSQLiteWrite) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("times.db");
  platform::odbc::Connection db;
  db.Connect(platform::odbc::ConnectionTarget::SqliteFile(file, true));
  db.ExecuteDirect("CREATE TABLE T (N INTEGER, At TIMESTAMP, Amount DECIMAL(19, 4), Flag BIT)");
  db.ExecuteDirect(
      "INSERT INTO T VALUES (1, '2026-12-14 10:15:30.250', 12.5, 1), (2, '2026-12-14T10:15', "
      "'7.25', 0), (3, '2026-12-14', NULL, NULL), (4, 'not a date', NULL, NULL)");

  const TAccessConsoleQueryAnswer answer =
      RunAccessConsoleQuery(file, "SELECT At, Amount, Flag FROM T ORDER BY N");
  ASSERT_TRUE(answer.Success) << answer.ErrorText;
  platform::odbc::DataSet rows = answer.Rows;
  ASSERT_EQ(rows.RecordCount(), 4);
  EXPECT_EQ(rows.Columns()[0].kind, FieldKind::DateTime);
  EXPECT_EQ(rows.Columns()[1].kind, FieldKind::Currency);
  EXPECT_EQ(rows.Columns()[2].kind, FieldKind::Boolean);

  // TryEncodeDateTime overwrites this for each expected row; the start value is never compared.
  TDateTime expected = 0;
  const struct {
    int hour, minute, second, ms;
  } times[] = {{10, 15, 30, 250}, {10, 15, 0, 0}, {0, 0, 0, 0}};
  rows.First();
  for (const auto& t : times) {
    ASSERT_TRUE(
        platform::TryEncodeDateTime(2026, 12, 14, t.hour, t.minute, t.second, t.ms, expected));
    EXPECT_EQ(rows.Field(0).GetKind(), Value::Kind::DateTime);
    // Compared within 1e-9 rather than exactly, because EXPECT_NEAR treats the encoded date-time
    // as a floating value.
    EXPECT_NEAR(rows.Field(0).AsDateTime(), expected, 1e-9);
    rows.Next();
  }
  // After three Next calls the cursor is on row 4: text that reads as no date stays Text, even
  // though the column as a whole is DateTime.
  EXPECT_EQ(rows.Field(0), Value::Text("not a date"));
  rows.First();
  // Currency is held in ten-thousandths: 12.5 gives 125000, and the stored text '7.25' gives
  // 72500.
  EXPECT_EQ(rows.Field(1).AsCurrency().tenThousandths, 125000);
  EXPECT_EQ(rows.Field(2), Value::Boolean(true));
  rows.Next();
  EXPECT_EQ(rows.Field(1).AsCurrency().tenThousandths, 72500);
  EXPECT_EQ(rows.Field(2), Value::Boolean(false));
  db.Disconnect();
}

// A query may call the functions a read needs, and no others.
TEST(AccessConsoleQueryTest, TheFunctionsAReadNeedsAreAllowed) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("store.db");
  platform::odbc::Connection db;
  db.Connect(platform::odbc::ConnectionTarget::SqliteFile(file, true));
  db.ExecuteDirect("CREATE TABLE T (N INTEGER, Name TEXT, At TIMESTAMP)");
  db.ExecuteDirect("INSERT INTO T VALUES (1, 'lane one', '2026-12-14 10:15:30'), (2, NULL, NULL)");
  const TAccessConsoleQueryAnswer answer = RunAccessConsoleQuery(
      file,
      "SELECT count(*), sum(N), max(upper(coalesce(Name, ''))), group_concat(N, '-'), "
      "min(date(At)), round(avg(N), 1), substr(max(Name), 1, 4), length(min(Name)), "
      "abs(-2), typeof(N) FROM T");
  ASSERT_TRUE(answer.Success) << answer.ErrorText;
  platform::odbc::DataSet rows = answer.Rows;
  rows.First();
  // group_concat of N over rows 1 and 2 with '-' gives "1-2"; substr of max(Name), which is 'lane
  // one', from 1 for 4 gives "lane".
  EXPECT_EQ(rows.Field(3).AsString(), "1-2");
  EXPECT_EQ(rows.Field(6).AsString(), "lane");
  const TAccessConsoleQueryAnswer ranked =
      RunAccessConsoleQuery(file, "SELECT N, row_number() OVER (ORDER BY N DESC) FROM T");
  EXPECT_TRUE(ranked.Success) << ranked.ErrorText;

  const struct {
    std::string function;
    std::string call;
  } refused[] = {{"randomblob", "randomblob(4)"},
                 {"changes", "changes()"},
                 {"last_insert_rowid", "last_insert_rowid()"},
                 {"sqlite_version", "sqlite_version()"}};
  for (const auto& c : refused) {
    const TAccessConsoleQueryAnswer none = RunAccessConsoleQuery(file, "SELECT " + c.call);
    EXPECT_FALSE(none.Success) << c.call;
    EXPECT_EQ(none.ErrorText, "The function " + c.function + " may not be used");
  }
}

// A large stored value is refused before it is read into memory.
TEST(AccessConsoleQueryTest, AnAnswerLargerThanTheLimitIsRefused) {
  // zeroblob(20000000) stores 20,000,000 bytes. Selecting V must fail with the shared too-large
  // text, while length(V) answers only an integer and succeeds.
  testing_support::TempFolder folder;
  const std::string file = folder.File("store.db");
  platform::odbc::Connection db;
  db.Connect(platform::odbc::ConnectionTarget::SqliteFile(file, true));
  db.ExecuteDirect("CREATE TABLE Big (V BLOB)");
  db.ExecuteDirect("INSERT INTO Big VALUES (zeroblob(20000000))");
  const TAccessConsoleQueryAnswer value = RunAccessConsoleQuery(file, "SELECT V FROM Big");
  EXPECT_FALSE(value.Success);
  EXPECT_EQ(value.ErrorText, ConsoleAnswerTooLargeText());
  const TAccessConsoleQueryAnswer size = RunAccessConsoleQuery(file, "SELECT length(V) FROM Big");
  ASSERT_TRUE(size.Success) << size.ErrorText;
  platform::odbc::DataSet rows = size.Rows;
  rows.First();
  EXPECT_EQ(rows.Field(0).AsInteger(), 20000000);
}

}  // namespace
