// filebridge as a person at the till meets it: its windows on a desktop with a window manager,
// the pointer and the keys sent through the X server, the windows found by their titles.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/paycontrol/qt/PayPromptWindow.h"
#include "testing/FileBridgeSite.h"
#include "testing/Screenshots.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "testing/XSessionApp.h"
#include "tools/filebridge/Defs.h"
#include "tools/filebridge/FileBridgeEngine.h"
#include "tools/filebridge/ui/FileBridgeProgram.h"
#include "tools/filebridge/ui/KestrovaDialog.h"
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
constexpr char kCustomPrompt[] = "Kestrova";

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
    // The monitor's first scan, after its clean-up at start, removes it.
    const std::string firstScan = site_.Exchange().Write("first-scan.dun", "");
    testing_support::WithPerson(
        *desktop_,
        [&](XPerson& someone) {
          AwaitStarted(firstScan);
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
  // Requests written before the program has cleaned its folder up would be deleted unanswered;
  // the settings window and its tray come once the start is done.
  static void AwaitStarted(const std::string& firstScan) {
    WaitUntil([&] {
      return !std::filesystem::exists(firstScan) &&
             OnGuiThread([] { return TopLevel<TMainForm>() != nullptr; });
    });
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
  // The tray icon's window (Qt's own, embedded in the tray) and its middle on the screen, once it
  // shows there; no window where the desktop has no tray.
  struct TrayIcon {
    platform::WindowId window = 0;
    QPoint at;
  };
  static TrayIcon AwaitTrayIcon(XPerson& person) {
    if (!OnGuiThread([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) return {};
    TrayIcon icon;
    const bool shown = WaitUntil([&] {
      icon = OnGuiThread([] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys") {
            return TrayIcon{platform::WindowId(widget->winId()),
                            TopLevel<TMainForm>()->Tray().Icon().geometry().center()};
          }
        }
        return TrayIcon{};
      });
      return person.Shows(icon.window, icon.at.x(), icon.at.y());
    });
    return shown ? icon : TrayIcon{};
  }
  // The person right-clicks the tray icon and chooses the menu's entry.
  static void ChooseFromTray(XPerson& person, const TrayIcon& tray, const QString& entry) {
    ASSERT_TRUE(person.ClickOn(tray.window, tray.at.x(), tray.at.y(), 3));
    QPoint at(-1, -1);
    ASSERT_TRUE(WaitUntil([&] {
      at = OnGuiThread([&] {
        QMenu& menu = TopLevel<TMainForm>()->PopupMenu();
        for (QAction* action : menu.actions()) {
          if (menu.isVisible() && action->text() == entry) {
            return menu.mapToGlobal(menu.actionGeometry(action).center());
          }
        }
        return QPoint(-1, -1);
      });
      return at.x() >= 0;
    }));
    person.Click(at.x(), at.y());
  }
  // The custom prompt dialog's button, while it shows.
  static QWidget* CustomPromptButton(const char* name) {
    return testing_support::ShownButton(TopLevel<TKestrovaDialog>(), name);
  }
  // The button of the control's own dialog, while it shows.
  static QWidget* PromptButton(const char* name) {
    return testing_support::ShownButton(TopLevel<platform::PayPromptWindow>(), name);
  }
  // Whether the button comes to show, in the window the window manager knows by that title (a
  // prompt shown anew may be a window of its own).
  static bool AwaitButtonIn(XPerson& person, std::string_view title, QWidget* (*find)()) {
    return WaitUntil([&] {
      const platform::WindowId window = OnGuiThread([&] {
        const QWidget* button = find();
        return button != nullptr ? platform::WindowId(button->window()->winId())
                                 : platform::WindowId(0);
      });
      return window != 0 && person.Window(title) == window;
    });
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

// With the custom dialog on but no backdrop for sales, no custom prompt can show: the control's
// own dialog asks for the signature, and clicking Yes approves the sale.
TEST_F(FileBridgeUnderXTest, CustomDialogWithoutABackdropLeavesTheSaleToTheControlsDialog) {
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("BackgroundFormMode", "0"));
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("CustomDialog", "1"));
  const int code = Run([&](XPerson& person) {
    site_.Request("sale", "Method=1\r\nTxnType=P\r\nAmtPurchase=1508\r\n");
    ASSERT_TRUE(person.AwaitWindow(kPrompt));
    ASSERT_TRUE(
        WaitUntil([&] { return OnGuiThread([] { return PromptButton("BtnYes") != nullptr; }); }));
    ClickWidget(person, kPrompt, [] { return PromptButton("BtnYes"); });
    EXPECT_NE(site_.Await("sale.evt").find("ResponseCode=08\r\n"), std::string::npos);
    EXPECT_TRUE(person.AwaitNoWindow(kPrompt));
    site_.Request("stop", "Method=15\r\n");
    EXPECT_TRUE(WaitUntil([&] { return ended_.load(); }));
  });
  EXPECT_EQ(code, 0);
}

// However the settings window was left (minimised among others), the tray's double click and its
// "Open Form" bring it back shown and in front.
TEST_F(FileBridgeUnderXTest, TrayBringsTheMinimisedFormBack) {
  const int code = Run([&](XPerson& person) {
    const TrayIcon tray = AwaitTrayIcon(person);
    if (tray.window == 0) GTEST_SKIP() << "no tray on this desktop";
    const auto shownInFront = [&] {
      const platform::WindowId form = person.Window(Caption());
      return form != 0 && !person.Minimised(form) && person.ActiveWindow() == form &&
             OnGuiThread([] { return TopLevel<TMainForm>()->isActiveWindow(); });
    };
    ASSERT_TRUE(person.DoubleClickOn(tray.window, tray.at.x(), tray.at.y()));
    ASSERT_TRUE(WaitUntil(shownInFront));
    ASSERT_TRUE(person.Minimise(Caption()));
    ASSERT_TRUE(WaitUntil([&] { return person.Minimised(person.Window(Caption())); }));
    ASSERT_TRUE(person.DoubleClickOn(tray.window, tray.at.x(), tray.at.y()));
    EXPECT_TRUE(WaitUntil(shownInFront));

    ASSERT_TRUE(person.Minimise(Caption()));
    ASSERT_TRUE(WaitUntil([&] { return person.Minimised(person.Window(Caption())); }));
    ASSERT_NO_FATAL_FAILURE(ChooseFromTray(person, tray, "Open Form"));
    EXPECT_TRUE(WaitUntil(shownInFront));
    OnGuiThread([] { Screenshot("filebridge-form-back-from-tray"); });
  });
  EXPECT_EQ(code, kStillRunning);
}

// The custom prompt on the backdrop has a fixed dialog frame: it asks for neither minimise nor
// maximise, the window manager offers no maximise, and minimised all the same (from a taskbar,
// or by a window manager that offers it regardless) it comes straight back, so the sale never
// waits unseen.
TEST_F(FileBridgeUnderXTest, CustomPromptHasAFixedFrameAndStaysOnScreen) {
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("BackgroundFormMode", "2"));
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("CustomDialog", "1"));
  const int code = Run([&](XPerson& person) {
    site_.Request("sale", "Method=1\r\nTxnType=P\r\nAmtPurchase=1508\r\n");
    ASSERT_TRUE(person.AwaitWindow(kCustomPrompt));
    ASSERT_TRUE(WaitUntil(
        [&] { return OnGuiThread([] { return CustomPromptButton("BtnYes") != nullptr; }); }));
    testing_support::ExpectAFixedFrameThatStaysOnScreen(
        person, kCustomPrompt, [] { return TopLevel<TKestrovaDialog>()->isActiveWindow(); });
    ClickWidget(person, kCustomPrompt, [] { return CustomPromptButton("BtnYes"); });
    EXPECT_NE(site_.Await("sale.evt").find("ResponseCode=08\r\n"), std::string::npos);
    EXPECT_TRUE(person.AwaitNoWindow(kCustomPrompt));
  });
  EXPECT_EQ(code, kStillRunning);
}

// Asked from the tray while the custom prompt (always on top) waits, "Shutdown?" comes above it,
// and its Yes ends the program.
TEST_F(FileBridgeUnderXTest, ShutdownQuestionComesAboveTheCustomPrompt) {
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("BackgroundFormMode", "2"));
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("CustomDialog", "1"));
  const int code = Run([&](XPerson& person) {
    const TrayIcon tray = AwaitTrayIcon(person);
    if (tray.window == 0) GTEST_SKIP() << "no tray on this desktop";
    site_.Request("sale", "Method=1\r\nTxnType=P\r\nAmtPurchase=1508\r\n");
    ASSERT_TRUE(person.AwaitWindow(kCustomPrompt));
    ASSERT_NO_FATAL_FAILURE(ChooseFromTray(person, tray, "Shutdown"));
    ASSERT_TRUE(person.AwaitWindow("Shutdown?"));
    EXPECT_TRUE(WaitUntil([&] {
      return person.StackedAbove(person.Window("Shutdown?"), person.Window(kCustomPrompt));
    }));
    OnGuiThread([] { Screenshot("filebridge-shutdown-over-custom-prompt"); });
    ClickWidget(person, "Shutdown?", [] {
      auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
      return box != nullptr ? box->button(QMessageBox::Yes) : nullptr;
    });
    EXPECT_TRUE(WaitUntil([&] { return ended_.load(); }));
  });
  EXPECT_EQ(code, 0);
}

// With the control's own dialog over the backdrop, a prompt closed by its frame (Alt+F4 to the
// window manager) answers the POS declined and leaves nothing on the screen, nor for the next sale.
TEST_F(FileBridgeUnderXTest, PromptClosedByItsFrameAnswersThePosDeclined) {
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("BackgroundFormMode", "2"));
  const int code = Run([&](XPerson& person) {
    site_.Request("sale1", "Method=1\r\nTxnType=P\r\nTxnRef=S1\r\nAmtPurchase=208\r\n");
    ASSERT_TRUE(person.AwaitWindow(kPrompt));
    ASSERT_TRUE(
        WaitUntil([&] { return OnGuiThread([&] { return PromptButton("BtnNo") != nullptr; }); }));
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

// Two signature sales 3 s apart, the second sent while the first one's prompt is up: it waits
// until the first has been answered, then shows a prompt of its own, and each Yes answers its
// own sale "08". With the custom dialog on the backdrop, and with the control's own dialog.
TEST_F(FileBridgeUnderXTest, SaleSentDuringAPromptWaitsAndGetsItsOwnPrompt) {
  struct Case {
    const char* customDialog;
    const char* title;
    QWidget* (*yes)();
    const char* name;
  };
  const Case cases[] = {
      {"1", kCustomPrompt, [] { return CustomPromptButton("BtnYes"); }, "custom"},
      {"0", kPrompt, [] { return PromptButton("BtnYes"); }, "control"},
  };
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("BackgroundFormMode", "2"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing_support::FileBridgeSite::Set("CustomDialog", c.customDialog));
    ended_ = false;
    const std::string first = std::string(c.name) + "1";
    const std::string second = std::string(c.name) + "2";
    const auto expectApproved = [](const std::string& answer, const char* ref) {
      EXPECT_NE(answer.find("TxnRef=" + std::string(ref) + "\r\n"), std::string::npos);
      EXPECT_NE(answer.find("ResponseCode=08\r\n"), std::string::npos);
    };
    const int code = Run([&](XPerson& person) {
      const auto sent = std::chrono::steady_clock::now();
      site_.Request(first, "Method=1\r\nTxnType=P\r\nTxnRef=E1\r\nAmtPurchase=1508\r\n");
      ASSERT_TRUE(AwaitButtonIn(person, c.title, c.yes));
      // The POS's pace: the next sale 3 s after the first.
      std::this_thread::sleep_until(sent + std::chrono::seconds(3));
      site_.Request(second, "Method=1\r\nTxnType=P\r\nTxnRef=E2\r\nAmtPurchase=2508\r\n");
      ASSERT_TRUE(WaitUntil(
          [&] { return !std::filesystem::exists(site_.Exchange().File(second + ".req")); }));
      OnGuiThread(
          [&] { Screenshot(("filebridge-second-sale-waits-" + std::string(c.name)).c_str()); });
      ASSERT_TRUE(ClickWidget(person, c.title, c.yes));
      expectApproved(site_.Await(first + ".evt"), "E1");

      ASSERT_TRUE(AwaitButtonIn(person, c.title, c.yes));
      EXPECT_FALSE(std::filesystem::exists(site_.Exchange().File(second + ".evt")));
      OnGuiThread(
          [&] { Screenshot(("filebridge-second-sale-prompt-" + std::string(c.name)).c_str()); });
      ASSERT_TRUE(ClickWidget(person, c.title, c.yes));
      expectApproved(site_.Await(second + ".evt"), "E2");
      EXPECT_TRUE(person.AwaitNoWindow(c.title));
      EXPECT_TRUE(person.AwaitNoWindow(kBackdrop));
      EXPECT_TRUE(WaitUntil(
          [&] { return !std::filesystem::exists(site_.Exchange().File(second + ".pro")); }));
      site_.Request("stop", "Method=15\r\n");
      EXPECT_TRUE(WaitUntil([&] { return ended_.load(); }));
    });
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
