#include "platform/widgets/PromptDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "testing/QtTestApp.h"

namespace {

// However it was minimised, a prompt that shows comes straight back; a hidden one stays hidden.
TEST(PromptDialog, AMinimisedPromptComesBack) {
  testing_support::QtTestApp();
  platform::PromptDialog shown, hidden;
  shown.show();
  for (platform::PromptDialog* dialog : {&shown, &hidden}) {
    dialog->setWindowState(dialog->windowState() | Qt::WindowMinimized);
  }
  QElapsedTimer waited;
  waited.start();
  while (shown.isMinimized() && waited.elapsed() < 30'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(shown.isMinimized());
  EXPECT_TRUE(shown.isVisible());
  EXPECT_FALSE(hidden.isVisible());
}

}  // namespace
