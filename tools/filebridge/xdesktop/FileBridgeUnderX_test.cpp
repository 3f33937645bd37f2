// filebridge as a person at the till meets it: its windows on a desktop with a window manager,
// the pointer and the keys sent through the X server, the windows found by their titles.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <filesystem>
#include <string>

#include "platform/paycontrol/qt/PayPromptWindow.h"
#include "testing/FileBridgeSite.h"
#include "testing/Screenshots.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "testing/XSessionApp.h"
#include "tools/filebridge/Defs.h"
#include "tools/filebridge/FileBridgeEngine.h"
#include "tools/filebridge/ui/FileBridgeProgram.h"
#include "tools/filebridge/ui/MainForm.h"

namespace {

using testing_support::ClickWidget;
using testing_support::OnGuiThread;
using testing_support::TempFolder;
using testing_support::WaitUntil;
using testing_support::XPerson;

constexpr int kStillRunning = 99;
constexpr char kPrompt[] = "EFTPOS";
constexpr char kBackdrop[] = "filebridgeBackgroundForm";

class FileBridgeUnderXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = testing_support::XSessionDesktop();
    if (desktop_ == nullptr) GTEST_SKIP() << "Xvfb or openbox is not installed";
    ASSERT_NO_FATAL_FAILURE(site_.Open());
  }
  // Runs the program on this thread while the person acts; its exit code, or kStillRunning when
  // it did not end by itself.
  int Run(const std::function<void(XPerson&)>& person) {
    int code = -1;
    testing_support::WithPerson(
        *desktop_,
        [&](XPerson& someone) {
          AwaitStarted();
          person(someone);
        },
        [&] {
          code = RunFileBridge(-1);
          ended_ = true;
        },
        [] { QCoreApplication::exit(kStillRunning); });
    return code;
  }
  std::string Trace() const { return TempFolder::Read(TFileBridgeEngine::TraceFileName()); }
  // Requests written before the program has cleaned its folder up would be deleted unanswered.
  void AwaitStarted() const {
    WaitUntil([&] { return Trace().find("File delete") != std::string::npos; });
  }

  template <typename Window>
  static Window* TopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = dynamic_cast<Window*>(widget)) return window;
    }
    return nullptr;
  }
  static void Screenshot(const char* name) {
    testing_support::SaveScreenScreenshot("xdesktop", name);
  }

  // Asks for the shutdown as `ask` does with the settings window open, answers Yes, and expects
  // the program to end with 0 whatever windows are open.
  void EndsOnYes(const std::function<void(XPerson&)>& ask, const char* screenshot) {
    const int code = Run([&](XPerson& person) {
      // What the tray's double click does; this desktop has no tray.
      OnGuiThread([] { TopLevel<TMainForm>()->OpenForm(); });
      ASSERT_TRUE(person.AwaitWindow(Caption()));
      ask(person);
      ASSERT_TRUE(person.AwaitWindow("Shutdown?"));
      OnGuiThread([] { Screenshot("filebridge-shutdown-question"); });
      ClickWidget(person, "Shutdown?", [] {
        auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr ? box->button(QMessageBox::Yes) : nullptr;
      });
      EXPECT_TRUE(WaitUntil([&] { return ended_.load(); }));
    });
    Screenshot(screenshot);
    EXPECT_EQ(code, 0);
    EXPECT_NE(Trace().find("********* Service Stopped. **********"), std::string::npos);
  }
  // The settings window's caption.
  static std::string Caption() {
    return std::string(kTitle) + " - " + TFileBridgeEngine::ProgramVersion();
  }

  testing_support::XSession* desktop_ = nullptr;
  testing_support::FileBridgeSite site_;
  std::atomic<bool> ended_ = false;
};

// Asked from its settings window or its tray, the program ends whatever windows are open.
TEST_F(FileBridgeUnderXTest, ExitAnsweredYesEndsItWithItsFormOpen) {
  EndsOnYes(
      [&](XPerson& person) {
        ClickWidget(person, Caption(),
                    [] { return TopLevel<TMainForm>()->findChild<QWidget*>("BtnExit"); });
      },
      "filebridge-after-exit");
}

TEST_F(FileBridgeUnderXTest, TrayShutdownAnsweredYesEndsItWithItsFormOpen) {
  EndsOnYes(
      [&](XPerson& person) {
        // The menu the tray icon's right click opens, then its "Shutdown" clicked.
        const QPoint at = OnGuiThread([] {
          QMenu& menu = TopLevel<TMainForm>()->PopupMenu();
          menu.popup(QPoint(900, 20));
          for (QAction* action : menu.actions()) {
            if (action->text() == "Shutdown") {
              return menu.mapToGlobal(menu.actionGeometry(action).center());
            }
          }
          return QPoint(-1, -1);
        });
        person.Click(at.x(), at.y());
      },
      "filebridge-after-tray-shutdown");
}

// With the control's own dialog over the backdrop, a prompt closed by its frame (Alt+F4 to the
// window manager) answers the POS declined and leaves nothing on the screen, nor for the next sale.
TEST_F(FileBridgeUnderXTest, PromptClosedByItsFrameAnswersThePosDeclined) {
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("BackgroundFormMode", "2"));
  const auto promptButton = [](const char* name) -> QWidget* {
    auto* prompt = TopLevel<platform::PayPromptWindow>();
    auto* button = prompt != nullptr ? prompt->findChild<QPushButton*>(name) : nullptr;
    return button != nullptr && button->isVisible() ? button : nullptr;
  };
  const int code = Run([&](XPerson& person) {
    site_.Request("sale1", "Method=1\r\nTxnType=P\r\nTxnRef=S1\r\nAmtPurchase=208\r\n");
    ASSERT_TRUE(person.AwaitWindow(kPrompt));
    ASSERT_TRUE(
        WaitUntil([&] { return OnGuiThread([&] { return promptButton("BtnNo") != nullptr; }); }));
    OnGuiThread([] { Screenshot("filebridge-signature-prompt"); });
    ASSERT_TRUE(person.CloseByFrame(kPrompt));
    EXPECT_NE(site_.Await("sale1.evt").find("ResponseCode=SD\r\n"), std::string::npos);
    EXPECT_TRUE(person.AwaitNoWindow(kPrompt));
    EXPECT_TRUE(person.AwaitNoWindow(kBackdrop));
    OnGuiThread([] { Screenshot("filebridge-after-closed-prompt"); });

    site_.Request("sale2", "Method=1\r\nTxnType=P\r\nTxnRef=S2\r\nAmtPurchase=100\r\n");
    EXPECT_NE(site_.Await("sale2.evt").find("ResponseCode=00\r\n"), std::string::npos);
    EXPECT_TRUE(person.AwaitNoWindow(kPrompt));
    EXPECT_TRUE(person.AwaitNoWindow(kBackdrop));

    site_.Request("stop", "Method=15\r\n");
    EXPECT_TRUE(WaitUntil([&] { return ended_.load(); }));
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
