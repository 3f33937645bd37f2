#pragma once

// Screenshots of windows (or of the whole screen) saved by tests as PNG files into
// screenshots/<program>/ of the build folder, for people to look at. The test target defines
// QUILL_SCREENSHOT_DIR. Test support only.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace testing_support {

// Grabs the widget as it is drawn now into "<program>/<name>.png".
inline void SaveScreenshot(QWidget& widget, const QString& program, const QString& name) {
  const QString folder = QStringLiteral(QUILL_SCREENSHOT_DIR) + "/" + program;
  ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
  const QString path = folder + "/" + name + ".png";
  EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

// The whole screen as it is drawn now, every window in its place, into "<program>/<name>.png".
inline void SaveScreenScreenshot(const QString& program, const QString& name) {
  const QString folder = QStringLiteral(QUILL_SCREENSHOT_DIR) + "/" + program;
  ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
  const QString path = folder + "/" + name + ".png";
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->grabWindow(0).save(path, "PNG")) << path.toStdString();
}

}  // namespace testing_support
