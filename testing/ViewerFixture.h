#pragma once

// A log viewer main window for widget tests: offscreen, its registry in a temporary folder, its
// dialogs answered by a script, and every notification it shows recorded. Test support only.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QStyle>
#include <memory>
#include <string>
#include <vector>

#include "common/Utils.h"
#include "platform/widgets/AnsiQString.h"
#include "testing/ListInput.h"
#include "testing/QtTestApp.h"
#include "testing/RecordingDialogs.h"
#include "testing/TempFolder.h"
#include "tools/logviewer/ui/MainForm.h"

namespace testing_support {

class ViewerFixture : public testing::Test {
 protected:
  void SetUp() override {
    QtTestApp();
    setenv("QUILLANE_REGISTRY_DIR", folder_.Path().c_str(), 1);
    // Reports are written into the user's own folder of the viewer.
    setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    SetCommandLine({});
  }
  void TearDown() override {
    viewer_.reset();
    unsetenv("QUILLANE_REGISTRY_DIR");
    unsetenv("XDG_CONFIG_HOME");
  }

  // The program's arguments after its name.
  static void SetCommandLine(const std::vector<std::string>& arguments) {
    static std::vector<std::string> kept;
    static std::vector<const char*> argv;
    kept = arguments;
    kept.insert(kept.begin(), "tracelens");
    argv.clear();
    for (const std::string& argument : kept) argv.push_back(argument.c_str());
    InitCommandLine(static_cast<int>(argv.size()), argv.data());
  }

  // Makes and shows the window, letting it run its start.
  TDebugViewer& Open() {
    viewer_ = std::make_unique<TDebugViewer>(dialogs_);
    viewer_->show();
    Settle();
    return *viewer_;
  }
  // Lets the window handle what has been posted to it.
  static void Settle() {
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  }
  // The notifications shown, as "Title - Text", from the memo.
  std::vector<std::string> Notifications() const {
    std::vector<std::string> shown;
    const QStringList lines = viewer_->NotificationMemo()->toPlainText().split('\n');
    for (const QString& line : lines) {
      const int colon = line.indexOf(QStringLiteral(": "));
      if (!line.startsWith('-') && colon > 0)
        shown.push_back(platform::FromQString(line.mid(colon + 2)));
    }
    return shown;
  }
  // The texts of the error boxes shown, in order; any other box fails the test.
  std::vector<std::string> ErrorBoxes() const {
    std::vector<std::string> texts;
    for (const RecordingDialogs::Shown& box : dialogs_.shown) {
      EXPECT_EQ(box.icon, platform::MessageIcon::Error) << box.text.toStdString();
      texts.push_back(platform::FromQString(box.text));
    }
    return texts;
  }
  std::string WriteLog(const std::string& name, const std::string& text) {
    return folder_.Write(name, text);
  }

  TempFolder folder_{"tracelens-test"};
  RecordingDialogs dialogs_;
  std::unique_ptr<TDebugViewer> viewer_;
};

// The width a cell of the view needs to show the text whole: the text and the cell's margins.
inline int CellTextWidth(const QAbstractItemView& view, const QString& text) {
  return view.fontMetrics().horizontalAdvance(text) +
         2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
}

}  // namespace testing_support
