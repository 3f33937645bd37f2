// Screenshots of the main window on a Pellix-Client log of 100,000 lines: the standard view, the
// breakdown panel on a bank message, the grouped view and every named view of the transaction
// list, saved as PNG files into screenshots/tracelens/ of the build folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTableView>
#include <QTreeView>
#include <filesystem>
#include <set>

#include "testing/LogGenerator.h"
#include "testing/ViewerFixture.h"
#include "tools/logviewer/ui/BreakdownPanel.h"
#include "tools/logviewer/ui/MainForm.h"
#include "tools/logviewer/ui/StandardViewModel.h"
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
    const QDeadlineTimer deadline(5000);
    while (Sliding() && !deadline.hasExpired())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_FALSE(Sliding()) << name;
    const QImage image = viewer_->grab().toImage();
    ASSERT_FALSE(image.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
      for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 5u) << name;
    const std::filesystem::path file = Folder() / (name + ".png");
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG")) << file;
  }

  bool Sliding() const {
    const TSlideState state = viewer_->Slide().State();
    return state == TSlideState::Rising || state == TSlideState::Sinking;
  }
};

TEST_F(ScreenshotTest, MainWindowOnAHundredThousandLines) {
  std::filesystem::create_directories(Folder());
  const std::string log = folder_.File("EFTPOS_20260201.log");
  testing_support::GenerateLog(testing_support::TGeneratedLog::PellixClient, INT64_MAX, log,
                               100'000);
  SetCommandLine({log});
  TDebugViewer& viewer = Open();
  viewer.resize(1100, 831);
  ASSERT_GE(viewer.FileList.GetItem(viewer.FileList.Count() - 1).LineNumber, 99'999);
  ASSERT_GT(viewer.FileList.TxnList.Count(), 100);

  viewer.SetViewMode(0);
  TLogViews& views = *viewer.Views();
  views.StandardView()->setCurrentIndex(views.StandardModel()->index(41, 0));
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

  viewer.SetViewMode(1);
  ASSERT_TRUE(views.SelectTxnId(3));
  views.ShowTxnLines(3);
  Save("grouped-view");

  for (const TTxnView& view : StandardTxnViews()) {
    views.SetTxnView(view.Name);
    Save("txn-list-" + view.Name);
  }
}

}  // namespace
