// The log viewer as a person at the screen uses it: its windows on a desktop with a window
// manager (a 1024 by 768 screen), the pointer and the keys sent through the X server, the windows
// found by their titles.

#include <gtest/gtest.h>
#include <sched.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Utils.h"
#include "platform/widgets/AnsiQString.h"
#include "testing/RecordingDialogs.h"
#include "testing/StandardViewRows.h"
#include "testing/TempFolder.h"
#include "testing/ViewerLogs.h"
#include "testing/WaitUntil.h"
#include "testing/XSessionApp.h"
#include "tools/logviewer/ui/BreakdownPanel.h"
#include "tools/logviewer/ui/DebugFilterForm2.h"
#include "tools/logviewer/ui/MainForm.h"
#include "tools/logviewer/ui/SearchForm.h"
#include "tools/logviewer/ui/StandardViewModel.h"
#include "tools/logviewer/ui/xdesktop/ViewerDesktopTest.h"

namespace {

using testing_support::OnGuiThread;
using testing_support::WaitUntil;
using testing_support::XPerson;

constexpr char kSearchTitle[] = "Search";

class ViewerUnderXTest : public ViewerDesktopTest {
 protected:
  void SetUp() override {
    ViewerDesktopTest::SetUp();
    if (IsSkipped()) return;
    viewer_ = std::make_unique<TDebugViewer>(dialogs_);
    viewer_->setWindowTitle(QStringLiteral("tracelens"));
  }
  void TearDown() override {
    viewer_.reset();
    ViewerDesktopTest::TearDown();
  }

  // Loads the log as the Reload button does.
  void Load(const std::string& text) {
    viewer_->FileNameBox()->setEditText(
        platform::ToQString(folder_.Write("EFTPOS_under_x.log", text)));
    viewer_->BtnReloadClick();
  }
  // Shows the viewer and runs the program's loop while `person` uses it: until the program ends
  // (its window closed), or the person is done.
  void Run(const std::function<void(XPerson&)>& person) {
    testing_support::WithPerson(
        *desktop_, person,
        [&] {
          viewer_->show();
          QApplication::exec();
          ended_ = true;
        },
        // Once the program has ended, nothing is left to stop.
        [this] {
          if (!ended_) QCoreApplication::exit(0);
        });
  }
  // The main window's title as the window manager shows it. The GUI thread, before Run.
  std::string Title() const { return platform::FromQString(viewer_->windowTitle()); }
  // Opens the search window and types `text` and Enter into its search box.
  void Search(XPerson& person, std::string_view text) {
    TRVSearch* search = viewer_->Search();
    OnGuiThread([&] { search->ShowSearch(viewer_->Views()->StandardView()); });
    ASSERT_TRUE(person.AwaitWindow(kSearchTitle));
    ASSERT_TRUE(WaitUntil(
        [&] { return OnGuiThread([&] { return search->SearchBox()->lineEdit()->hasFocus(); }); }));
    person.Type(text);
    person.Key("Return");
  }
  std::vector<std::string> Results() const {
    std::vector<std::string> lines;
    const QAbstractItemModel& model = *viewer_->Search()->Results()->model();
    for (int row = 0; row < model.rowCount(); ++row)
      lines.push_back(platform::FromQString(model.data(model.index(row, 0)).toString()));
    return lines;
  }

  testing_support::RecordingDialogs dialogs_;
  std::unique_ptr<TDebugViewer> viewer_;
  std::atomic<bool> ended_{false};
};

// Closed from the taskbar while a log is read (the progress window in front), the window goes at
// once: the read is stopped and the program ends.
TEST_F(ViewerUnderXTest, ClosingTheWindowDuringALoadStopsItAndEndsTheProgram) {
  std::atomic<bool> reading{false};
  std::atomic<bool> stopped{false};
  // A read that lasts until the load is stopped (or the guard has passed).
  viewer_->FileList.ReadFile = [&](const std::string&) {
    reading = true;
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, viewer_->FileList.StopToken, testing_support::kHangGuard,
                   [] { return false; });
    stopped = viewer_->FileList.StopToken.stop_requested();
    return std::make_unique<TLogText>(std::string());
  };
  viewer_->FileNameBox()->setEditText(
      platform::ToQString(folder_.Write("EFTPOS_slow.log", "never read\r\n")));
  QTimer::singleShot(0, viewer_.get(), [&] { viewer_->BtnReloadClick(); });
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow("tracelens"));
    ASSERT_TRUE(WaitUntil([&] { return reading.load(); }));
    ASSERT_TRUE(person.CloseFromTaskbar("tracelens"));
    EXPECT_TRUE(WaitUntil([&] { return ended_.load(); }));
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(viewer_->FileList.Count(), 0);
  EXPECT_FALSE(viewer_->isVisible());
}

// Closed from the taskbar while a search runs, the window goes at once: the search is stopped,
// lists nothing, and the program ends.
TEST_F(ViewerUnderXTest, ClosingTheWindowDuringASearchStopsItAndEndsTheProgram) {
  const std::string line = testing_support::ClientLine("101459", "Clientidle: waiting") + "\r\n";
  std::string text;
  while (text.size() <= (24u << 20)) text += line;
  Load(text);
  // Every row holds the text searched for, so each row adds a result line; on one core that
  // lasts long enough to be closed midway.
  cpu_set_t cores;
  ASSERT_EQ(sched_getaffinity(0, sizeof(cores), &cores), 0);
  cpu_set_t oneCore;
  CPU_ZERO(&oneCore);
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &cores)) {
      CPU_SET(core, &oneCore);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(oneCore), &oneCore), 0);
  int furthest = 0;
  QObject::connect(viewer_->Search()->Meter(), &QProgressBar::valueChanged,
                   [&](int percent) { furthest = std::max(furthest, percent); });
  const std::string title = Title();
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(title));
    Search(person, "waiting");
    ASSERT_TRUE(WaitUntil(
        [&] { return OnGuiThread([&] { return viewer_->Search()->Meter()->isVisible(); }); }));
    ASSERT_TRUE(person.CloseFromTaskbar(title));
    EXPECT_TRUE(WaitUntil([&] { return ended_.load(); }));
  });
  sched_setaffinity(0, sizeof(cores), &cores);
  EXPECT_TRUE(Results().empty());
  EXPECT_LT(furthest, 100);
  EXPECT_FALSE(viewer_->isVisible());
}

// Counts the times a widget is shown.
class ShowCount final : public QObject {
 public:
  explicit ShowCount(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++count;
    return false;
  }
};

TEST_F(ViewerUnderXTest, EnterInTheSearchBoxSearchesOnce) {
  Load(testing_support::JoinLines(testing_support::EftposLogLines()));
  // The meter shows for each search.
  const ShowCount searches(*viewer_->Search()->Meter());
  const std::string title = Title();
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(title));
    Search(person, "idle");
    EXPECT_TRUE(WaitUntil([&] {
      return OnGuiThread(
          [&] { return !Results().empty() && !viewer_->Search()->Meter()->isVisible(); });
    }));
  });
  EXPECT_EQ(Results().size(), 2u);
  EXPECT_EQ(searches.count, 1);
}

// The Debug Filter driven by keys alone: the arrow keys move among the modules, each showing
// its functions, Tab goes to them and Space ticks one; "Close and Apply" then shows the lines of
// the module and function ticked.
TEST_F(ViewerUnderXTest, TheDebugFilterDrivenByKeysTicksTheModuleShown) {
  Load(testing_support::JoinLines(testing_support::EftposLogLines()));
  const std::vector<std::string> all = testing_support::StandardViewRows(*viewer_);
  dialogs_.runs.push_back([](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; });
  TDebugFilter2* editor = viewer_->DebugFilter();
  QListWidget* modules = editor->ModuleList();
  QListWidget* functions = editor->FunctionList();
  // What the Functions list shows, and the module the Modules list has selected.
  const auto shown = [&] {
    return OnGuiThread([&] {
      std::vector<std::string> names;
      for (int row = 0; row < functions->count(); ++row)
        names.push_back(platform::FromQString(functions->item(row)->text()));
      return std::pair(modules->currentRow(), names);
    });
  };
  const auto functionsOf = [&](int row) {
    return OnGuiThread([&] {
      std::vector<std::string> names;
      for (const TDebugFilterFunction& function : editor->Modules.GetItem(row).Functions)
        names.push_back(function.Name);
      return names;
    });
  };
  const std::string title = Title();
  std::string ticked;
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(title));
    OnGuiThread(
        [&] { QTimer::singleShot(0, viewer_.get(), [&] { viewer_->BtnEditFilterClick(); }); });
    ASSERT_TRUE(person.AwaitWindow("Debug Filter"));
    ASSERT_TRUE(WaitUntil([&] { return OnGuiThread([&] { return modules->hasFocus(); }); }));
    // Client, PINpad: down, up and down again, each move showing the module moved to.
    for (const std::pair<const char*, int>& move :
         {std::pair("Down", 1), std::pair("Up", 0), std::pair("Down", 1)}) {
      person.Key(move.first);
      ASSERT_TRUE(WaitUntil([&] { return shown().first == move.second; })) << move.first;
      EXPECT_EQ(shown().second, functionsOf(move.second)) << move.first;
    }
    person.Key("Tab");
    ASSERT_TRUE(WaitUntil([&] {
      return OnGuiThread([&] { return functions->hasFocus() && functions->currentRow() >= 0; });
    }));
    person.Key("space");
    EXPECT_TRUE(WaitUntil([&] {
      return OnGuiThread([&] {
        const QListWidgetItem* item = functions->currentItem();
        if (item == nullptr || item->checkState() != Qt::Checked) return false;
        ticked = platform::FromQString(modules->currentItem()->text() + '/' + item->text());
        return true;
      });
    }));
    ASSERT_TRUE(testing_support::ClickWidget(person, "Debug Filter", [&]() -> QWidget* {
      for (QPushButton* button : editor->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Close and Apply")) return button;
      return nullptr;
    }));
    EXPECT_TRUE(person.AwaitNoWindow("Debug Filter"));
  });
  EXPECT_EQ(ticked.rfind("PINpad/", 0), 0u) << ticked;
  const std::vector<std::string> expected(std::count(all.begin(), all.end(), ticked), ticked);
  EXPECT_FALSE(expected.empty());
  EXPECT_TRUE(viewer_->IsFilterOn());
  EXPECT_EQ(testing_support::StandardViewRows(*viewer_), expected);
}

// The standard view driven by keys: a click on the first line breaks it down, and each arrow, End,
// Home and page key then moves to a line that the breakdown panel explains, as a click on it would.
TEST_F(ViewerUnderXTest, TheBreakdownFollowsTheStandardViewMovedByKeys) {
  Load(testing_support::JoinLines(testing_support::EftposLogLines()));
  TLogViews& views = *viewer_->Views();
  QTableView* view = views.StandardView();
  const int last = view->model()->rowCount() - 1;
  // The current row, and whether the panel shows its line's data.
  const auto shown = [&] {
    return OnGuiThread([&] {
      const int row = view->currentIndex().row();
      const TDebugFileListItemBase* line = views.StandardModel()->ItemAt(row);
      const TBreakdownPanel& panel = *viewer_->BottomPanel();
      return std::pair(row, line != nullptr && panel.Memo(TBreakdownMemo::Raw)->toPlainText() ==
                                                   platform::ToQString(line->Data()));
    });
  };
  const std::string title = Title();
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow(title));
    // An EFTPOS log opens grouped.
    ASSERT_TRUE(testing_support::ClickWidget(person, title, [&] {
      return testing_support::ShownButton(viewer_.get(), "BtnViewModeNormal");
    }));
    ASSERT_TRUE(testing_support::ClickWidgetAt(
        person, title, [&]() -> QWidget* { return view->isVisible() ? view->viewport() : nullptr; },
        [&](const QWidget&) {
          return view->visualRect(view->model()->index(0, TStandardViewModel::ColID)).center();
        }));
    ASSERT_TRUE(WaitUntil([&] { return shown() == std::pair(0, true); }));
    for (const std::pair<const char*, int>& move :
         {std::pair("Down", 1), std::pair("Down", 2), std::pair("Up", 1), std::pair("End", last),
          std::pair("Home", 0), std::pair("Next", last), std::pair("Prior", 0)}) {
      person.Key(move.first);
      EXPECT_TRUE(WaitUntil([&] { return shown() == std::pair(move.second, true); })) << move.first;
    }
    // Line 1 is the PIN pad's purchase request: its fields are listed under its name.
    person.Key("Down");
    ASSERT_TRUE(WaitUntil([&] { return shown() == std::pair(1, true); }));
    EXPECT_EQ(OnGuiThread([&] { return viewer_->BottomPanel()->BreakdownTitle()->text(); }),
              QStringLiteral("Message Breakdown: DEZ TRANSACTION REQUEST"));
  });
}

// The form is larger than the screen: the window takes the screen's free area, its title bar,
// borders and the breakdown panel's tabs inside it.
TEST_F(ViewerUnderXTest, TheWholeFrameLiesInTheScreensFreeArea) {
  Run([&](XPerson& person) {
    ASSERT_TRUE(person.AwaitWindow("tracelens"));
    const std::optional<testing_support::ScreenRect> area = person.WorkArea();
    ASSERT_TRUE(area);
    std::optional<testing_support::ScreenRect> frame;
    EXPECT_TRUE(WaitUntil([&] {
      frame = person.Frame(person.Window("tracelens"));
      return frame && area->Contains(*frame);
    }));
    ASSERT_TRUE(frame);
    // The form is larger both ways: the frame takes the whole area.
    EXPECT_EQ(frame->width, area->width);
    EXPECT_EQ(frame->height, area->height);
  });
}

}  // namespace
