// Screenshots of the main window on a Pellix-Client log of 100,000 lines: the standard view after
// a click, the breakdown panel on a bank message, the start statistics, the grouped view and
// every named view of the transaction list; of the window while a large log loads; and of the
// scratch pad holding more than it saves. Saved as
// PNG files into screenshots/tracelens/ of the build folder. QUILL_SCREENSHOT_LOG_MB sets the
// size of the large log (16 MB unless set; a few hundred for a look by hand).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <filesystem>
#include <set>

#include "testing/LogGenerator.h"
#include "testing/ViewerFixture.h"
#include "testing/WaitUntil.h"
#include "tools/logviewer/ui/BreakdownPanel.h"
#include "tools/logviewer/ui/MainForm.h"
#include "tools/logviewer/ui/ProgressForm.h"
#include "tools/logviewer/ui/ScratchPadForm.h"
#include "tools/logviewer/ui/StandardViewModel.h"
#include "tools/logviewer/ui/StartStatsForm.h"
#include "tools/logviewer/ui/TxnListModel.h"

namespace {

class ScreenshotTest : public testing_support::ViewerFixture {
 protected:
  static std::filesystem::path Folder() {
    return std::filesystem::path(QUILL_BUILD_DIR) / "screenshots" / "tracelens";
  }

  // Saves the window as `name`.png and checks that it holds a picture, not a blank. A
  // notification panel on its way up or down is pictured once it has come to rest.
  void Save(const std::string& name) {
    Settle();
    const QDeadlineTimer deadline{std::chrono::milliseconds(testing_support::kHangGuard)};
    while (Sliding() && !deadline.hasExpired())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_FALSE(Sliding()) << name;
    SaveImage(name, viewer_->grab().toImage());
  }
  static void SaveImage(const std::string& name, const QImage& image) {
    ASSERT_FALSE(image.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
      for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 5u) << name;
    std::filesystem::create_directories(Folder());
    const std::filesystem::path file = Folder() / (name + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG")) << file;
  }

  bool Sliding() const {
    const TSlideState state = viewer_->Slide().State();
    return state == TSlideState::Rising || state == TSlideState::Sinking;
  }
};

TEST_F(ScreenshotTest, MainWindowOnAHundredThousandLines) {
  const std::string log = folder_.File("EFTPOS_20260201.log");
  testing_support::GenerateLog(testing_support::TGeneratedLog::PellixClient, INT64_MAX, log,
                               100'000);
  SetCommandLine({log});
  TDebugViewer& viewer = Open();
  viewer.resize(1100, 831);
  ASSERT_GE(viewer.FileList.GetItem(viewer.FileList.Count() - 1).LineNumber, 99'999);
  ASSERT_GT(viewer.FileList.TxnList.Count(), 100);

  // The purchases carry what their responses say.
  int declined = 0;
  int wrong = 0;
  for (int index = 0; index < viewer.FileList.TxnList.Count(); ++index) {
    const TTxnListItem& txn = viewer.FileList.TxnList.GetItem(index);
    const bool approved = txn.ResponseCode == "00" && txn.ResponseText.starts_with("APPROVED ");
    const bool refused =
        txn.ResponseCode == "51" && txn.ResponseText.starts_with("INSUFFICIENT FUNDS");
    declined += refused;
    wrong += !(approved || refused) || txn.Stan < 0 || txn.TerminalId != "LANE0001" ||
             txn.MerchantId != "STORE0000000001" || txn.CardDescription != "VISA";
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(declined, 0);

  viewer.SetViewMode(0);
  TLogViews& views = *viewer.Views();
  Settle();
  // A click on the Debug text of a line.
  QTableView& standard = *views.StandardView();
  testing_support::ClickCell(standard,
                             views.StandardModel()->index(41, TStandardViewModel::ColDebug));
  standard.scrollTo(standard.currentIndex());
  Save("standard-view");

  // The breakdown panel on the first bank message, which unpacks without a fault.
  for (int row = 0; row < views.StandardModel()->rowCount(); ++row)
    if (views.StandardModel()->ItemAt(row)->Kind == TLineKind::MsgToBank) {
      const QModelIndex index = views.StandardModel()->index(row, 0);
      views.StandardView()->setCurrentIndex(index);
      emit views.StandardView()->clicked(index);
      break;
    }
  Save("breakdown-bank-message");
  EXPECT_EQ(platform::FromQString(viewer.BottomPanel()->BreakdownTitle()->text()),
            R"(Message Breakdown: AS2805(200), SHA:"10000001", HostID:"20000001")");
  EXPECT_TRUE(Notifications().empty()) << Notifications().front();

  viewer.findChild<QPushButton*>(QStringLiteral("BtnViewStartupStats"))->click();
  TPellixClientStartStatsForm& stats = *viewer.StartStats();
  ASSERT_EQ(stats.StatsView()->rowCount(), 1);
  stats.resize(1050, 634);
  Settle();
  SaveImage("start-stats", stats.grab().toImage());
  stats.hide();

  // The grouped view on the first declined purchase.
  viewer.SetViewMode(1);
  int firstDeclined = 0;
  for (int index = 0; index < viewer.FileList.TxnList.Count() && firstDeclined == 0; ++index)
    if (viewer.FileList.TxnList.GetItem(index).ResponseCode == "51")
      firstDeclined = viewer.FileList.TxnList.GetItem(index).TxnNumber;
  ASSERT_TRUE(views.SelectTxnId(firstDeclined));
  views.ShowTxnLines(firstDeclined);
  Save("grouped-view");

  // The transaction list widened, as the user drags its splitter, to show more of its columns.
  viewer.findChild<QSplitter*>(QStringLiteral("PanelCenterGrouped"))->setSizes({1000, 100});
  for (const TTxnView& view : StandardTxnViews()) {
    views.SetTxnView(view.Name);
    Save("txn-list-" + view.Name);
  }
}

TEST_F(ScreenshotTest, TheMeterAdvancesWhileALargeLogLoads) {
  const char* megabytes = getenv("QUILL_SCREENSHOT_LOG_MB");
  const int64_t bytes = (megabytes ? std::atoll(megabytes) : 16) * 1'000'000;
  const std::string log = folder_.File("EFTPOS_large.log");
  testing_support::GenerateLog(testing_support::TGeneratedLog::PellixClient, bytes, log);
  TDebugViewer& viewer = Open();
  viewer.resize(1100, 831);
  Settle();
  // The window with the progress window over it, as the meter reaches 30, 60 and 90.
  std::vector<int> pictured;
  TProgressForm& progress = *viewer.ProgressForm();
  QObject::connect(
      progress.findChild<QProgressBar*>(), &QProgressBar::valueChanged, [&](int percent) {
        if (percent != 30 && percent != 60 && percent != 90) return;
        QPixmap shot = viewer.grab();
        QPainter painter(&shot);
        painter.drawPixmap(progress.mapToGlobal(QPoint(0, 0)) - viewer.mapToGlobal(QPoint(0, 0)),
                           progress.grab());
        painter.end();
        SaveImage("loading-" + std::to_string(percent), shot.toImage());
        pictured.push_back(percent);
      });
  viewer.FileNameBox()->setEditText(platform::ToQString(log));
  viewer.BtnReloadClick();
  EXPECT_EQ(pictured, (std::vector<int>{30, 60, 90}));
  EXPECT_GT(viewer.FileList.TxnList.Count(), 0);
  EXPECT_FALSE(progress.isVisible());
}

TEST_F(ScreenshotTest, TheScratchPadSaysWhatItDoesNotSave) {
  Open();
  TRVScratchPadForm& pads = *viewer_->ScratchPad();
  QString text;
  for (int line = 0; text.size() <= static_cast<qsizetype>(kScratchPadSaveLimit); ++line)
    text += QStringLiteral("line %1 of a trace pasted into the pad\n").arg(line);
  pads.Pad(0)->setPlainText(text);
  pads.show();
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    QApplication::processEvents();
    return !pads.PadState().isEmpty();
  }));
  Settle();
  SaveImage("scratch-pad-saved-in-part", pads.grab().toImage());
}

}  // namespace
