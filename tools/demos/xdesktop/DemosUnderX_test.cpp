// The demonstration programs as a person at the screen uses them: their windows on a desktop with
// a window manager, the pointer and the keys sent through the X server, the control's windows
// found by their titles.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/dialogs/Dialogs.h"
#include "platform/paycontrol/SimulatedPayControl.h"
#include "platform/paycontrol/qt/PayControlPanelWindow.h"
#include "platform/paycontrol/qt/PayPromptWindow.h"
#include "platform/paycontrol/qt/QtEventPoster.h"
#include "platform/paycontrol/qt/QtPayControlScreen.h"
#include "testing/Screenshots.h"
#include "testing/WaitUntil.h"
#include "testing/XSessionApp.h"
#include "tools/demos/ocxprobe/Unit1.h"
#include "tools/demos/ostrel/OstrelDlg.h"

namespace {

using testing_support::ClickWidget;
using testing_support::OnGuiThread;
using testing_support::WaitUntil;
using testing_support::XPerson;
using testing_support::XSession;

constexpr char kPrompt[] = "EFTPOS";
constexpr char kOcxprobe[] = "Payment Control Simple Demo";
constexpr char kOstrel[] = "Kestrova Demo";

// Counts the times the windows it watches show.
class ShowCounter : public QObject {
 public:
  int shown = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shown;
    return false;
  }
};

// The control as the programs make it, showing its windows on the desktop.
class DemosUnderXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = testing_support::XSessionDesktop();
    if (desktop_ == nullptr) GTEST_SKIP() << "Xvfb or openbox is not installed";
    control_ = std::make_unique<platform::SimulatedPayControl>(poster_);
    control_->SetScreen(&screen_);
  }

  // Replaces an edit box's text by typing, once the click has given it the keyboard.
  static void Fill(XPerson& person, std::string_view title, const std::function<QWidget*()>& find,
                   std::string_view text) {
    ClickWidget(person, title, find);
    ASSERT_TRUE(WaitUntil([&] { return OnGuiThread([&] { return find()->hasFocus(); }); }));
    person.Key("a", {"Control_L"});
    person.Type(text);
    ASSERT_TRUE(WaitUntil([&] {
      return OnGuiThread([&] {
        return static_cast<QLineEdit*>(find())->text() ==
               QString::fromLatin1(text.data(), qsizetype(text.size()));
      });
    }));
  }
  // The prompt button of the control's dialog, once it shows.
  QWidget* PromptButton(const char* name) {
    return testing_support::ShownButton(screen_.Prompt(), name);
  }
  bool AwaitPromptButton(const char* name) {
    return WaitUntil([&] { return OnGuiThread([&] { return PromptButton(name) != nullptr; }); });
  }
  static bool AwaitText(const QLineEdit* edit, const QString& text) {
    return WaitUntil([&] { return OnGuiThread([&] { return edit->text() == text; }); });
  }
  void ExpectAFixedFrameThatStaysOnScreen(XPerson& person) {
    testing_support::ExpectAFixedFrameThatStaysOnScreen(
        person, kPrompt, [&] { return screen_.Prompt()->isActiveWindow(); });
  }
  static void Screenshot(const char* name) {
    OnGuiThread([name] { testing_support::SaveScreenScreenshot("xdesktop", name); });
  }

  XSession* desktop_ = nullptr;
  platform::QtEventPoster poster_;
  platform::QtPayControlScreen screen_;
  std::unique_ptr<platform::SimulatedPayControl> control_;
  platform::QtDialogs dialogs_;
  ShowCounter promptShows_;  // made here, on the GUI thread, where the prompt is
};

// ocxprobe's form, shown and run as the program runs it.
class OcxprobeUnderXTest : public DemosUnderXTest {
 protected:
  void Run(const std::function<void(XPerson&)>& person) {
    TForm1 form(*control_, dialogs_);
    form_ = &form;
    testing_support::WithPerson(
        *desktop_, person,
        [&] {
          form.show();
          QApplication::exec();
        },
        [] { QCoreApplication::exit(0); });
  }
  template <typename Widget = QWidget>
  Widget* Field(const char* name) {
    return form_->findChild<Widget*>(name);
  }
  // A sale of the amount, from the form.
  void Sale(XPerson& person, std::string_view amount) {
    Fill(
        person, kOcxprobe, [&] { return Field("EdtTxnAmt"); }, amount);
    ClickWidget(person, kOcxprobe, [&] { return Field("BtnDoTransaction"); });
  }

  TForm1* form_ = nullptr;
};

TEST_F(OcxprobeUnderXTest, SignatureSaleFinishesByClickingYesInAFixedFrame) {
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(kOcxprobe));
    Sale(person, "2.08");
    ASSERT_TRUE(person.AwaitWindow(kPrompt));
    ASSERT_TRUE(AwaitPromptButton("BtnYes"));
    ExpectAFixedFrameThatStaysOnScreen(person);
    ClickWidget(person, kPrompt, [&] { return PromptButton("BtnYes"); });
    EXPECT_TRUE(AwaitText(Field<QLineEdit>("EdtResponseCode"), "08"));
    EXPECT_TRUE(person.AwaitNoWindow(kPrompt));
  });
}

// Closed with its window's frame (Alt+F4 to the window manager), the signature prompt answers No:
// the sale ends declined, the prompt going once without showing again meanwhile (hidden and shown
// again at once, it kept the keys from the form), and the next sale is not answered by a prompt
// left behind.
TEST_F(OcxprobeUnderXTest, PromptClosedByItsFrameDeclinesAndLeavesNothingBehind) {
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(kOcxprobe));
    Sale(person, "2.08");
    ASSERT_TRUE(person.AwaitWindow(kPrompt));
    ASSERT_TRUE(AwaitPromptButton("BtnYes"));
    Screenshot("ocxprobe-signature-prompt");
    OnGuiThread([&] { screen_.Prompt()->installEventFilter(&promptShows_); });
    ASSERT_TRUE(person.CloseByFrame(kPrompt));
    EXPECT_TRUE(AwaitText(Field<QLineEdit>("EdtResponseCode"), "SD"));
    EXPECT_TRUE(person.AwaitNoWindow(kPrompt));
    EXPECT_EQ(OnGuiThread([&] {
                screen_.Prompt()->removeEventFilter(&promptShows_);
                return promptShows_.shown;
              }),
              0);

    Sale(person, "1.00");
    EXPECT_TRUE(AwaitText(Field<QLineEdit>("EdtResponseCode"), "00"));
    EXPECT_TRUE(person.AwaitNoWindow(kPrompt));
    Screenshot("ocxprobe-after-closed-prompt");
  });
}

// The receipt box follows the receipts: once they fill it, the newest is the one in view.
TEST_F(OcxprobeUnderXTest, EachNewReceiptIsScrolledIntoView) {
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(kOcxprobe));
    const auto memo = [&] { return Field<QPlainTextEdit>("ReceiptMemo"); };
    for (int sale = 0; sale < 2; ++sale) {
      Sale(person, "1.00");
      ASSERT_TRUE(WaitUntil([&] {
        return OnGuiThread(
            [&] { return memo()->toPlainText().count("CUSTOMER COPY") == sale + 1; });
      }));
    }
    ASSERT_TRUE(OnGuiThread([&] { return memo()->verticalScrollBar()->maximum() > 0; }));
    EXPECT_TRUE(WaitUntil([&] {
      return OnGuiThread([&] {
        QTextCursor end(memo()->document());
        end.movePosition(QTextCursor::End);
        return memo()->viewport()->rect().contains(memo()->cursorRect(end));
      });
    }));
    Screenshot("ocxprobe-receipts");
  });
}

// Ostrel's dialog, run modally as the program runs it.
class OstrelUnderXTest : public DemosUnderXTest {
 protected:
  void Run(const std::function<void(XPerson&)>& person) {
    CZynDez dez(std::move(control_));
    COstrelDlg dialog(dez, dialogs_);
    dialog_ = &dialog;
    testing_support::WithPerson(
        *desktop_, person, [&] { dialog.exec(); }, [&] { dialog.done(0); });
  }
  template <typename Widget = QWidget>
  Widget* Control(int id) {
    return dialog_->findChild<Widget*>(QString::number(id));
  }

  COstrelDlg* dialog_ = nullptr;
};

TEST_F(OstrelUnderXTest, SignatureSaleFinishesByClickingYesInAFixedFrame) {
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(kOstrel));
    Fill(
        person, kOstrel, [&] { return Control(IDC_TXN_AMOUNT); }, "10800");
    Fill(
        person, kOstrel, [&] { return Control(IDC_CASHOUT_AMOUNT); }, "0");
    ClickWidget(person, kOstrel, [&] { return Control(IDC_DEZ); });
    ASSERT_TRUE(person.AwaitWindow(kPrompt));
    ASSERT_TRUE(AwaitPromptButton("BtnYes"));
    ExpectAFixedFrameThatStaysOnScreen(person);
    Screenshot("ostrel-signature-prompt");
    ClickWidget(person, kPrompt, [&] { return PromptButton("BtnYes"); });
    EXPECT_TRUE(AwaitText(Control<QLineEdit>(IDC_RESPONSE_CODE), "08"));
    EXPECT_TRUE(person.AwaitNoWindow(kPrompt));
    Screenshot("ostrel-signature-approved");
  });
}

TEST_F(OstrelUnderXTest, ControlPanelComesToTheFrontAndCloses) {
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(kOstrel));
    ClickWidget(person, kOstrel, [&] { return Control(IDC_CONTROL_PANEL); });
    ASSERT_TRUE(person.AwaitWindow(platform::PayControlPanelWindow::kTitle));
    EXPECT_TRUE(WaitUntil([&] {
      return person.ActiveWindow() == person.Window(platform::PayControlPanelWindow::kTitle);
    }));
    Screenshot("ostrel-control-panel");
    ClickWidget(person, platform::PayControlPanelWindow::kTitle, [&]() -> QWidget* {
      platform::PayControlPanelWindow* panel = screen_.Panel();
      auto* buttons = panel != nullptr ? panel->findChild<QDialogButtonBox*>() : nullptr;
      return buttons != nullptr ? buttons->button(QDialogButtonBox::Close) : nullptr;
    });
    EXPECT_TRUE(person.AwaitNoWindow(platform::PayControlPanelWindow::kTitle));
  });
}

}  // namespace
