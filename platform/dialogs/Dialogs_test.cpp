#include "platform/dialogs/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include "testing/QtTestApp.h"
#include "testing/TempFolder.h"

namespace {

TEST(QtFileFilter, DescriptionsJoinedTheQtWay) {
  struct Case {
    QString filter;
    QString expected;
  };
  const Case cases[] = {
      {"Log Files (*.log)|*.log|Text Files (*.txt)|*.txt|All Files (*.*)|*.*",
       "Log Files (*.log);;Text Files (*.txt);;All Files (*.*)"},
      {"Text (*.txt)|*.txt", "Text (*.txt)"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::QtFileFilter(c.filter), c.expected) << c.filter.toStdString();
}

// The desktop's save dialog, answered by the test as a user who takes what it offers.
TEST(QtDialogs, ASaveDialogStartsWithTheDefaultName) {
  testing_support::QtTestApp();
  testing_support::TempFolder folder("dialogs-test");
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.Path())));
  QString offered;
  const auto answer = [&](bool take) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      if (take) {
        offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        static_cast<QDialog*>(dialog)->accept();
      } else {
        ADD_FAILURE() << "the dialog took nothing";
        static_cast<QDialog*>(dialog)->reject();
      }
    }
  };
  QTimer::singleShot(0, [&] { answer(true); });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] { answer(false); });
  giveUp.start(5000);
  platform::QtDialogs dialogs;
  const std::string chosen =
      dialogs.SaveFileName(nullptr, QStringLiteral("Save Jnl File"),
                           QStringLiteral("Jnl Files (*.ejl)|*.ejl|All Files (*.*)|*.*"),
                           QStringLiteral("ejl"), QStringLiteral("DEZ.ejl"));
  QDir::setCurrent(previous);
  EXPECT_EQ(offered.toStdString(), "DEZ.ejl");
  EXPECT_EQ(chosen, folder.File("DEZ.ejl"));
}

}  // namespace
