#include "tools/logviewer/ui/RowChoice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QTableWidget>
#include <vector>

#include "testing/ListInput.h"
#include "testing/QtTestApp.h"

namespace {

using testing_support::ClickCell;
using testing_support::PressKey;

class RowChoiceTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int row = 0; row < 8; ++row) list_.addItem(QStringLiteral("row %1").arg(row));
    list_.resize(200, 400);
    list_.show();
    new TRowChoice(&list_,
                   [this](const QModelIndex& current) { answers_.push_back(current.row()); });
    list_.setCurrentRow(0);
  }
  // Lets the window thread's loop run what has been posted to it.
  static void Settle() {
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  }
  QModelIndex Row(int row) const { return list_.model()->index(row, 0); }

  // The application before the list.
  QApplication& app_ = testing_support::QtTestApp();
  QListWidget list_;
  std::vector<int> answers_;
};

TEST_F(RowChoiceTest, EveryKeyThatMovesTheRowIsAnsweredOnceForTheRowReached) {
  std::vector<testing_support::RowKey> keys = testing_support::MovingKeys(list_.count());
  keys.push_back({Qt::Key_unknown, QStringLiteral("row 5"), 0, 5});
  for (const testing_support::RowKey& key : keys) {
    list_.setCurrentRow(key.from);
    Settle();
    answers_.clear();
    key.Press(list_);
    Settle();
    EXPECT_EQ(list_.currentRow(), key.to) << key.Name();
    EXPECT_EQ(answers_, std::vector<int>{key.to}) << key.Name();
  }
}

TEST_F(RowChoiceTest, KeysFasterThanTheLoopAreAnsweredOnceForTheLastRow) {
  for (int press = 0; press < 5; ++press) PressKey(list_, Qt::Key_Down);
  EXPECT_TRUE(answers_.empty()) << "answered before the loop ran";
  Settle();
  EXPECT_EQ(answers_, std::vector<int>{5});
}

TEST_F(RowChoiceTest, KeysThatLeaveTheRowAndRowsSetByTheProgramAreNotAnswered) {
  PressKey(list_, Qt::Key_Up);  // already at the top
  PressKey(list_, Qt::Key_Left);
  Settle();
  list_.setCurrentRow(3);
  Settle();
  // Down and back up again before the loop ran: the row is where it was.
  PressKey(list_, Qt::Key_Down);
  PressKey(list_, Qt::Key_Up);
  Settle();
  EXPECT_EQ(answers_, std::vector<int>{});
}

TEST_F(RowChoiceTest, AClickIsAnsweredOnceEachTimeAfterAKeysMoveWaiting) {
  ClickCell(list_, Row(2));
  ClickCell(list_, Row(2));
  EXPECT_EQ(answers_, (std::vector<int>{2, 2}));
  answers_.clear();
  // A key and a click before the loop runs: the row the key reached, then the row clicked.
  PressKey(list_, Qt::Key_Down);
  ClickCell(list_, Row(6));
  Settle();
  EXPECT_EQ(answers_, (std::vector<int>{3, 6}));
}

// In a table whose rows are chosen whole Home and End go to the first and last row, in the column
// the cursor is in, the row chosen whole.
TEST_F(RowChoiceTest, HomeAndEndInATableOfRowsGoToTheFirstAndLastRow) {
  QTableWidget table(5, 3);
  table.setSelectionBehavior(QAbstractItemView::SelectRows);
  table.setSelectionMode(QAbstractItemView::SingleSelection);
  table.show();
  std::vector<int> answers;
  new TRowChoice(&table, [&](const QModelIndex& current) { answers.push_back(current.row()); });
  table.setCurrentCell(2, 1);
  struct Case {
    Qt::Key key;
    int row;
  };
  for (const Case& c : {Case{Qt::Key_End, 4}, Case{Qt::Key_Home, 0}, Case{Qt::Key_Home, 0}}) {
    PressKey(table, c.key);
    Settle();
    EXPECT_EQ(table.currentRow(), c.row) << QKeySequence(c.key).toString().toStdString();
    EXPECT_EQ(table.currentColumn(), 1);
    EXPECT_TRUE(table.selectionModel()->isRowSelected(c.row, {}));
  }
  EXPECT_EQ(answers, (std::vector<int>{4, 0}));
}

}  // namespace
