/*
 * Checks that TScratchPadMemo's paste gives what a stock QPlainTextEdit gives. Each case sets a
 * text and a cursor or selection, puts its text on the clipboard and pastes. The text, the
 * cursor's place and what one undo leaves are then compared with the stock box's. A separate test
 * checks that a read-only pad keeps its text when pasted into.
 */
#include "tools/logviewer/ui/ScratchPadMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>
#include <ostream>
#include <string>

#include "testing/QtTestApp.h"

namespace {

struct PasteCase {
  std::string name;
  const char* before;
  int from;  // the cursor's anchor
  int to;    // and its place: a selection when they differ
  const char* pasted;
};

struct Pasted {
  std::string text;
  int cursor;
  std::string undone;
};

// Runs one case on the given box; the undo right after the paste shows whether the paste was one
// step to undo.
Pasted Paste(QPlainTextEdit& memo, const PasteCase& c) {
  memo.setPlainText(QString::fromUtf8(c.before));
  QTextCursor cursor = memo.textCursor();
  cursor.setPosition(c.from);
  cursor.setPosition(c.to, QTextCursor::KeepAnchor);
  memo.setTextCursor(cursor);
  QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
  memo.paste();
  Pasted result{memo.toPlainText().toStdString(), memo.textCursor().position(), {}};
  memo.undo();
  result.undone = memo.toPlainText().toStdString();
  return result;
}

// Lets gtest print a case by its name alone.
void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

class ScratchPadMemoTest : public ::testing::TestWithParam<PasteCase> {
 protected:
  // The application has to exist before any text box is made.
  void SetUp() override { testing_support::QtTestApp(); }
};

// What the pad holds after a paste, where its cursor is and what one undo leaves are the stock
// text box's.
TEST_P(ScratchPadMemoTest, APasteDoesWhatTheStockPasteDoes) {
  QPlainTextEdit stock;
  TScratchPadMemo memo(nullptr);
  const Pasted expected = Paste(stock, GetParam());
  const Pasted got = Paste(memo, GetParam());
  EXPECT_EQ(got.text, expected.text);
  EXPECT_EQ(got.cursor, expected.cursor);
  EXPECT_EQ(got.undone, expected.undone);
  // One undo brings back exactly the text the case started from, not just what the stock box
  // leaves.
  EXPECT_EQ(got.undone, GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, ScratchPadMemoTest,
    ::testing::Values(PasteCase{"LineBreaksOfEachKind", "", 0, 0, "a\nb\r\nc\rd\te"},
                      PasteCase{"AtTheCursor", "start end", 6, 6, "mid "},
                      PasteCase{"OverASelection", "keep this out", 5, 10, "that"},
                      PasteCase{"OverASelectionMadeBackwards", "two\nlines", 9, 2, "X"},
                      PasteCase{"ParagraphSeparatorAndAccent", "end", 3, 3,
                                "\xE2\x80\xA9\xC3\xA9\n"}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return info.param.name; });

TEST(ScratchPadMemo, AReadOnlyPadTakesNoPaste) {
  testing_support::QtTestApp();
  TScratchPadMemo memo(nullptr);
  memo.setPlainText(QStringLiteral("saved"));
  memo.setReadOnly(true);
  // A read-only pad hands the paste to the stock one, which leaves a read-only text as it is.
  QApplication::clipboard()->setText(QStringLiteral("typed before the pad was read"));
  memo.paste();
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("saved"));
}

}  // namespace
