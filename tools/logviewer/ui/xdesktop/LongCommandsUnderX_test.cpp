// The viewer's long commands as a person at the screen meets them: its windows on a desktop with
// a window manager, the pointer sent through the X server, so that the progress window's
// modality takes part.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "common/Utils.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/widgets/AnsiQString.h"
#include "testing/LogGenerator.h"
#include "testing/RecordingDialogs.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "testing/XSessionApp.h"
#include "tools/logviewer/printing/RecordingPrintDevice.h"
#include "tools/logviewer/ui/ExportCommands.h"
#include "tools/logviewer/ui/LogViews.h"
#include "tools/logviewer/ui/MainForm.h"
#include "tools/logviewer/ui/ProgressForm.h"
#include "tools/logviewer/ui/xdesktop/ViewerDesktopTest.h"

namespace {

using testing_support::ClickWidget;
using testing_support::OnGuiThread;
using testing_support::WaitUntil;
using testing_support::XPerson;

constexpr char kProgress[] = "Progress";

// A printer that holds the job at one report until the test lets it go on. The job's worker
// thread prints; the test's threads ask.
class THeldPrintDevice : public TRecordingPrintDevice {
 public:
  explicit THeldPrintDevice(int holdAt) : holdAt_(holdAt) {}

  int PrintRtf(std::string_view rtf, const TPrintRect& area) override {
    const int pages = TRecordingPrintDevice::PrintRtf(rtf, area);
    std::unique_lock lock(mutex_);
    if (++printed_ == holdAt_) {
      held_ = true;
      changed_.notify_all();
      // The limit only guards against a hang.
      changed_.wait_for(lock, testing_support::kHangGuard, [&] { return released_; });
    }
    return pages;
  }
  bool AwaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing_support::kHangGuard, [&] { return held_; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int Printed() {
    const std::lock_guard lock(mutex_);
    return printed_;
  }

 private:
  const int holdAt_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int printed_ = 0;
  bool held_ = false;
  bool released_ = false;
};

using LongCommandsUnderXTest = ViewerDesktopTest;

// A client log of about 1 MB in `folder`.
std::string GeneratedLog(const testing_support::TempFolder& folder) {
  const std::string log = folder.File("EFTPOS_generated.log");
  testing_support::GenerateLog(testing_support::TGeneratedLog::PellixClient, 1'000'000, log);
  return log;
}

// Opens `log` in `viewer`, printing to `device`; the main window's title.
std::string OpenLog(TDebugViewer& viewer, THeldPrintDevice& device, const std::string& log) {
  viewer.Exports().SetPrintDevice(&device);
  viewer.FileNameBox()->setEditText(platform::ToQString(log));
  viewer.HandleFileNameChanged();
  return platform::FromQString(viewer.windowTitle());
}

// "Print Report On All" chosen from the window thread's loop, as its menu entry is.
void StartPrintAll(TDebugViewer& viewer) {
  OnGuiThread([&] { QTimer::singleShot(0, &viewer, [&] { viewer.Exports().PrintAllReports(); }); });
}

// The viewer run as the program runs it, its loop on this thread, while `person` acts; `ended`
// once the loop has ended by itself, as the program then does. At the end the printer is let go
// and a loop still running is ended.
void RunProgram(testing_support::XSession& desktop, TDebugViewer& viewer, THeldPrintDevice& device,
                std::atomic<bool>& ended, const std::function<void(XPerson&)>& person) {
  testing_support::WithPerson(
      desktop, person,
      [&] {
        viewer.show();
        QApplication::exec();
        ended = true;
      },
      [&] {
        device.Release();
        if (!ended) QCoreApplication::exit(0);
      });
}

TEST_F(LongCommandsUnderXTest, StopTakesTheClickThatTheWindowsBehindDoNot) {
  const std::string log = GeneratedLog(folder_);
  testing_support::RecordingDialogs dialogs;
  dialogs.answers = {true};
  TDebugViewer viewer(dialogs);
  THeldPrintDevice device(3);
  const std::string title = OpenLog(viewer, device, log);
  const int reports = viewer.FileList.TxnList.Count();
  ASSERT_GT(reports, 3);
  ASSERT_TRUE(viewer.Views()->SelectTxnId(1));

  testing_support::WithPerson(
      *desktop_,
      [&](XPerson& person) {
        ASSERT_TRUE(person.AwaitWindow(title));
        StartPrintAll(viewer);
        ASSERT_TRUE(device.AwaitHeld());
        ASSERT_TRUE(person.AwaitWindow(kProgress));
        // A click on another row of the transaction list while the command runs goes nowhere.
        ClickWidget(person, title, [&] { return viewer.Views()->TxnListView()->viewport(); });
        const auto stop = [&] {
          return viewer.ProgressForm()->findChild<QPushButton*>(QStringLiteral("BtnStop"));
        };
        ClickWidget(person, kProgress, stop);
        EXPECT_TRUE(WaitUntil([&] {
          return OnGuiThread([&] { return stop() != nullptr && !stop()->isEnabled(); });
        })) << "the Stop button never took the click";
        device.Release();
        EXPECT_TRUE(person.AwaitNoWindow(kProgress));
      },
      [&] {
        viewer.show();
        QApplication::exec();
      },
      [] { QCoreApplication::exit(0); });

  // The clicks came in order: the list's, had it been taken, before the Stop button's.
  EXPECT_EQ(viewer.Views()->CurrentTxnId(), 1);
  EXPECT_EQ(device.Printed(), 3);
  EXPECT_EQ(device.JobsEnded, 1);
  const std::string said = platform::FromQString(viewer.NotificationMemo()->toPlainText());
  EXPECT_NE(said.find("Information - Printing stopped: 3 of " + std::to_string(reports) +
                      " reports went to the printer"),
            std::string::npos)
      << said;
}

// The question of "Print Report On All" answered with Enter and the main window closed just
// after, both handled in one pass of the window thread's loop (as when it was busy meanwhile, a
// large log's views to paint): the question has gone when the close comes, so the window closes,
// and the program ends, the print that the answer started stopped at once. The quit that Qt posts
// when the last window has closed is cancelled by the next window shown, here the print's
// progress window: the print then ran to its end and the program on, without a window.
TEST_F(LongCommandsUnderXTest, ClosedAsTheQuestionIsAnsweredTheProgramEnds) {
  const std::string log = GeneratedLog(folder_);
  platform::QtDialogs dialogs;
  TDebugViewer viewer(dialogs);
  THeldPrintDevice device(1);
  const std::string title = OpenLog(viewer, device, log);
  ASSERT_GT(viewer.FileList.TxnList.Count(), 1);
  std::atomic<bool> ended{false};

  RunProgram(*desktop_, viewer, device, ended, [&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(title));
    StartPrintAll(viewer);
    ASSERT_TRUE(person.AwaitWindow("Print"));
    ASSERT_TRUE(WaitUntil([&] { return person.ActiveWindow() == person.Window("Print"); }));
    // The window thread busy while the answer and the close come.
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool done = false;
    QMetaObject::invokeMethod(qApp, [&] {
      std::unique_lock lock(mutex);
      busy = true;
      changed.notify_all();
      changed.wait_for(lock, testing_support::kHangGuard, [&] { return done; });
    });
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, testing_support::kHangGuard, [&] { return busy; }));
    }
    person.Key("Return");
    const bool closed = person.SendCloseRequest(title);
    {
      const std::lock_guard lock(mutex);
      done = true;
      changed.notify_all();
    }
    ASSERT_TRUE(closed);
    // Stopped by the quit, the print goes no further than the report under way.
    device.Release();
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); })) << "the program runs on";
  });

  EXPECT_FALSE(viewer.isVisible());
  EXPECT_LE(device.Printed(), 1) << "the print went on after the quit";
}

// The application quitting while a long command shows its progress window (the session ending,
// say): the quit closes every window, and the progress window's close stops the command rather
// than refusing the quit, so the program ends.
TEST_F(LongCommandsUnderXTest, AQuitWhileACommandRunsStopsItAndEndsTheProgram) {
  const std::string log = GeneratedLog(folder_);
  testing_support::RecordingDialogs dialogs;
  dialogs.answers = {true};
  TDebugViewer viewer(dialogs);
  THeldPrintDevice device(2);
  const std::string title = OpenLog(viewer, device, log);
  ASSERT_GT(viewer.FileList.TxnList.Count(), 2);
  std::atomic<bool> ended{false};

  RunProgram(*desktop_, viewer, device, ended, [&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(title));
    StartPrintAll(viewer);
    ASSERT_TRUE(device.AwaitHeld());
    ASSERT_TRUE(person.AwaitWindow(kProgress));
    OnGuiThread([] { QCoreApplication::quit(); });
    device.Release();
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); })) << "the program runs on";
  });

  EXPECT_EQ(device.Printed(), 2) << "the print stopped at the quit";
  EXPECT_EQ(device.JobsEnded, 1);
}

// The main window closed from the taskbar while a modal window blocks it, whether the question
// of "Print Report On All" or the progress window of the print it started: the program ends, the
// print stopped, as a close during a load or a search ends it. Qt drops the window manager's
// close of a window that a modal window blocks, so the click did nothing and said nothing.
TEST_F(LongCommandsUnderXTest, ClosedWhileACommandsModalWindowShowsTheProgramEnds) {
  const std::string log = GeneratedLog(folder_);
  struct Case {
    const char* blocking;
    int printed;  // reports printed before the close
  };
  for (const Case c : {Case{"Print", 0}, Case{kProgress, 1}}) {
    SCOPED_TRACE(c.blocking);
    platform::QtDialogs dialogs;
    TDebugViewer viewer(dialogs);
    THeldPrintDevice device(1);
    const std::string title = OpenLog(viewer, device, log);
    std::atomic<bool> ended{false};

    RunProgram(*desktop_, viewer, device, ended, [&](XPerson& person) {
      ASSERT_TRUE(person.AwaitWindow(title));
      StartPrintAll(viewer);
      ASSERT_TRUE(person.AwaitWindow("Print"));
      if (c.printed > 0) {
        ASSERT_TRUE(WaitUntil([&] { return person.ActiveWindow() == person.Window("Print"); }));
        person.Key("Return");
        ASSERT_TRUE(device.AwaitHeld());
        ASSERT_TRUE(person.AwaitWindow(kProgress));
      }
      ASSERT_TRUE(person.CloseFromTaskbar(title));
      EXPECT_TRUE(person.AwaitNoWindow(c.blocking)) << "the close did nothing";
      device.Release();
      EXPECT_TRUE(WaitUntil([&] { return ended.load(); })) << "the program runs on";
    });

    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(device.Printed(), c.printed) << "the print went on after the close";
  }
}

}  // namespace
