/*
 * Checks the prompt dialog through a fixture that builds it without an animation folder and
 * appends each answer to a string through OnKestrovaKeyPress. Each test calls ShowPrompt first,
 * then clicks buttons, sends key events to the dialog or a button, or closes it. It then compares
 * the visible buttons, the line texts, the recorded answers and the chosen animation file.
 */
#include "tools/filebridge/ui/KestrovaDialog.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "testing/QtTestApp.h"
#include "testing/TempFolder.h"

namespace {

using testing_support::QtTestApp;
using testing_support::TempFolder;

class KestrovaDialogTest : public ::testing::Test {
 protected:
  KestrovaDialogTest() {
    // Appending rather than replacing means a key that answers twice shows both answers in order,
    // as "02".
    dialog_.OnKestrovaKeyPress = [this] { answers_ += dialog_.PressedKey(); };
  }

  std::string Buttons() {
    std::string shown;
    // Reading isHidden lets the check work without showing the dialog; the space after each name
    // is part of the expected strings.
    for (const char* name : {"BtnCancel", "BtnYes", "BtnNo", "BtnAuth", "BtnOk"}) {
      if (!dialog_.findChild<QPushButton*>(name)->isHidden()) shown += std::string(name) + " ";
    }
    return shown;
  }
  void Key(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers at once; sent to a button, the event passes the dialog's event filter
    // first.
    QApplication::sendEvent(target, &press);
  }

  // Declared before dialog_, so the application exists before the dialog is built.
  QApplication& app_ = QtTestApp();
  TKestrovaDialog dialog_{""};
  std::string answers_;
};

// Also over the backdrop that owns it.
TEST_F(KestrovaDialogTest, OpensCentredOnTheScreen) {
  QWidget backdrop;
  backdrop.showMaximized();
  for (QWidget* owner : {static_cast<QWidget*>(nullptr), &backdrop}) {
    TKestrovaDialog dialog("", owner);
    dialog.ShowPrompt(" SIGNATURE           VERIFIED?          ", "011");
    dialog.show();
    // Up to the window frame, which the platform adds.
    const QPoint offset = dialog.geometry().center() - dialog.screen()->geometry().center();
    // With or without an owner, the centres may differ by at most 16 pixels summed over both axes.
    EXPECT_LE(offset.manhattanLength(), 16) << owner;
  }
}

TEST_F(KestrovaDialogTest, FlagsShowTheirButtons) {
  struct Case {
    std::string_view flags;
    std::string buttons;
  };
  // "2X1" shows only No, as only a "1" counts; in "1000000003" the tenth character lies past the
  // nine that are read.
  const Case cases[] = {
      {"11", "BtnCancel BtnYes "},
      {"", ""},
      {"011", "BtnYes BtnNo "},
      {"000101", "BtnAuth BtnOk "},
      {"1000000003", "BtnCancel "},  // only the first 9 count
      {"2X1", "BtnNo "},
  };
  for (const auto& c : cases) {
    dialog_.ShowPrompt("PROMPT", c.flags);
    EXPECT_EQ(Buttons(), c.buttons) << c.flags;
  }
}

TEST_F(KestrovaDialogTest, TextFillsTwoTrimmedLines) {
  struct Case {
    std::string text;
    QString line1, line2;
  };
  const Case cases[] = {
      {" PRESENT CARD       SWIPE OR INSERT  ", "PRESENT CARD", "SWIPE OR INSERT"},
      {"123456789012345678901234567890", "12345678901234567890", "1234567890"},
      {"SHORT", "SHORT", ""},
      {"", "", ""},
      {std::string(20, ' ') + "CAF\xC9" + std::string(30, 'X'), "", "CAF\u00C9XXXXXXXXXXXXXXXX"},
  };
  for (const auto& c : cases) {
    dialog_.ShowPrompt(c.text, "1");
    EXPECT_EQ(dialog_.Line(1).text(), c.line1) << c.text;
    EXPECT_EQ(dialog_.Line(2).text(), c.line2) << c.text;
  }
}

TEST_F(KestrovaDialogTest, ButtonsAnswer) {
  // Flags "111101" show all five buttons; clicking them in the order Cancel, Yes, No, Auth, OK
  // gives 0, 1, 2, 0, 0.
  dialog_.ShowPrompt("SIGNATURE OK?", "111101");
  for (const char* name : {"BtnCancel", "BtnYes", "BtnNo", "BtnAuth", "BtnOk"}) {
    dialog_.findChild<QPushButton*>(name)->click();
  }
  EXPECT_EQ(answers_, "01200");
}

TEST_F(KestrovaDialogTest, KeysAnswerByTheVisibleButtons) {
  struct Case {
    std::string_view flags;
    int key;
    std::string answers;
  };
  // "01" shows only Yes, so Escape answers nothing; "011" shows no OK or Cancel, so Return answers
  // nothing but is still consumed.
  const Case cases[] = {
      {"11", Qt::Key_Escape, "0"},    {"111", Qt::Key_Escape, "02"},
      {"101", Qt::Key_Escape, "02"},  {"001001", Qt::Key_Escape, "02"},
      {"011", Qt::Key_Escape, "2"},   {"000001", Qt::Key_Escape, "0"},
      {"01", Qt::Key_Escape, ""},     {"1", Qt::Key_Return, "0"},
      {"000001", Qt::Key_Enter, "0"}, {"011", Qt::Key_Return, ""},
      {"011", Qt::Key_Y, "1"},        {"011", Qt::Key_N, "2"},
      {"1", Qt::Key_Y, ""},           {"1", Qt::Key_N, ""},
  };
  for (const auto& c : cases) {
    dialog_.ShowPrompt("QUESTION", c.flags);
    answers_.clear();
    Key(&dialog_, c.key);
    EXPECT_EQ(answers_, c.answers) << c.flags << " key " << c.key;
    // The same on a focused button: Enter answers by the rule, not by that button.
    answers_.clear();
    // Yes may be hidden here; the key still passes the filter installed on it.
    Key(dialog_.findChild<QPushButton*>("BtnYes"), c.key);
    EXPECT_EQ(answers_, c.answers) << c.flags << " key " << c.key << " on Yes";
  }
}

TEST_F(KestrovaDialogTest, EscapeLeavesTheDialogOpen) {
  dialog_.ShowPrompt("CANCEL?", "1");
  dialog_.show();
  Key(&dialog_, Qt::Key_Escape);
  // The dialog stays up because its key handler consumes Escape.
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_EQ(answers_, "0");
}

// Closed by its frame, the dialog answers as its Cancel key, else as its No key, so the operation
// and the backdrop do not wait for a prompt no longer shown.
TEST_F(KestrovaDialogTest, ClosedByItsFrameAnswersCancelElseNo) {
  // "000001" shows only OK, which gives no close answer, so closing answers nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "0"}, {"011", "2"}, {"111", "0"}, {"000001", ""}};
  for (const auto& [flags, answer] : cases) {
    dialog_.ShowPrompt("QUESTION", flags);
    dialog_.show();
    answers_.clear();
    EXPECT_TRUE(dialog_.close()) << flags;
    EXPECT_FALSE(dialog_.isVisible()) << flags;
    EXPECT_EQ(answers_, answer) << flags;
  }
}

TEST_F(KestrovaDialogTest, AnimationLetterPicksItsFileWhenPresent) {
  TempFolder folder("kestrova-avi");
  // Only the files' presence is checked, so a four-byte body is enough.
  folder.Write("PIN.AVI", "RIFF");
  folder.Write("CARD.AVI", "RIFF");
  TKestrovaDialog dialog(folder.Path() + "/");
  dialog.ShowPrompt("ENTER PIN", "000000005");
  EXPECT_EQ(dialog.AnimationFile(), folder.File("PIN.AVI"));
  dialog.ShowPrompt("SWIPE CARD", "000000003");
  EXPECT_EQ(dialog.AnimationFile(), folder.File("CARD.AVI"));
  // A missing file, or a letter without one, leaves the animation as it was.
  dialog.ShowPrompt("PROCESSING", "000000000");
  dialog.ShowPrompt("", "");
  EXPECT_EQ(dialog.AnimationFile(), folder.File("CARD.AVI"));
  EXPECT_FALSE(dialog.findChild<QLabel*>("DefaultImage")->isHidden());
}

TEST_F(KestrovaDialogTest, WithoutAnimationFolderThePictureShows) {
  dialog_.ShowPrompt("ENTER PIN", "000000005");
  EXPECT_EQ(dialog_.AnimationFile(), "");
  EXPECT_FALSE(dialog_.findChild<QLabel*>("DefaultImage")->isHidden());
  // Hiding the picture also holds on the next ShowPrompt, since SetAnimation re-applies the flag.
  dialog_.SetShowAVI(false);
  dialog_.ShowPrompt("ENTER PIN", "000000005");
  EXPECT_TRUE(dialog_.findChild<QLabel*>("DefaultImage")->isHidden());
}

}  // namespace
