#pragma once

// The one QApplication of a test program whose windows show on a desktop of its own (XSession)
// through the xcb platform, and the way a person at that desktop (a thread of the test) reaches
// the GUI thread while the program's loop runs there. Test support only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <QPoint>
#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "testing/WaitUntil.h"
#include "testing/XSession.h"

namespace testing_support {

// The desktop and the application on it, made on first use and ended after the last test (the
// application first: it talks to the desktop's server); nullptr when no desktop runs.
inline XSession* XSessionDesktop() {
  class Desktop final : public ::testing::Environment {
   public:
    void TearDown() override {
      delete qApp;
      session_.reset();
    }
    XSession* Session() { return session_.get(); }

   private:
    std::unique_ptr<XSession> session_ = std::make_unique<XSession>();
  };
  static Desktop* desktop = [] {
    auto* made = new Desktop;
    ::testing::AddGlobalTestEnvironment(made);  // gtest owns it
    if (!made->Session()->Running()) return made;
    setenv("DISPLAY", made->Session()->Name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "x-desktop-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return made;
  }();
  XSession* session = desktop->Session();
  return session != nullptr && session->Running() ? session : nullptr;
}

// Runs `call` on the GUI thread and returns what it returns. Any thread but the GUI thread's,
// while the GUI thread runs an event loop.
template <typename Call>
auto OnGuiThread(Call call) {
  using Result = std::invoke_result_t<Call>;
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection, &result);
    return result;
  }
}

// The button of that object name in `window` while it shows; nullptr before, or without the
// window. The GUI thread.
inline QWidget* ShownButton(const QWidget* window, const char* name) {
  auto* button = window != nullptr ? window->findChild<QPushButton*>(name) : nullptr;
  return button != nullptr && button->isVisible() ? button : nullptr;
}

// A person clicks the widget (found on the GUI thread) at the point `where` gives in its own
// coordinates (run on the GUI thread), in the window of that title wherever the window manager put
// it, once the window shows there and has settled (the program and the window manager agree where
// it is: a window just shown or restored may still move). False, clicking nothing, when that never
// comes. Any thread but the GUI thread's.
inline bool ClickWidgetAt(XPerson& person, std::string_view title,
                          const std::function<QWidget*()>& find,
                          const std::function<QPoint(const QWidget& widget)>& where) {
  const platform::WindowId window = person.Window(title);
  QPoint at;
  const bool settled = WaitUntil([&] {
    const auto [offset, seen] = OnGuiThread([&] {
      const QWidget* widget = find();
      const QPoint point = widget != nullptr ? where(*widget) : QPoint();
      return widget != nullptr
                 ? std::pair(widget->mapTo(widget->window(), point), widget->mapToGlobal(point))
                 : std::pair(QPoint(), QPoint(-1, -1));
    });
    const auto [left, top] = person.Origin(window);
    at = QPoint(left, top) + offset;
    return seen.x() >= 0 && at == seen;
  });
  return settled && person.ClickOn(window, at.x(), at.y());
}

// A person clicks the widget in its middle (see ClickWidgetAt).
inline bool ClickWidget(XPerson& person, std::string_view title,
                        const std::function<QWidget*()>& find) {
  return ClickWidgetAt(person, title, find,
                       [](const QWidget& widget) { return widget.rect().center(); });
}

// A prompt an operation waits for, in the window of that title, has a fixed dialog frame: it asks
// for neither minimise nor maximise, the window manager offers no maximise, and minimised all the
// same (from a taskbar, or by a window manager that offers it regardless) it comes straight back
// in front, `takesInput` (run on the GUI thread) telling that it takes input again. Any thread
// but the GUI thread's.
inline void ExpectAFixedFrameThatStaysOnScreen(XPerson& person, std::string_view title,
                                               const std::function<bool()>& takesInput) {
  const platform::WindowId prompt = person.Window(title);
  const XPerson::FrameRequest frame = person.AskedFrame(prompt);
  EXPECT_FALSE(frame.minimise);
  EXPECT_FALSE(frame.maximise);
  EXPECT_TRUE(frame.fixedSize);
  EXPECT_FALSE(person.Offers(prompt, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_TRUE(person.Offers(prompt, "_NET_WM_ACTION_CLOSE"));
  ASSERT_TRUE(person.Minimise(title));
  EXPECT_TRUE(WaitUntil([&] {
    const platform::WindowId shown = person.Window(title);
    return shown != 0 && !person.Minimised(shown) && person.ActiveWindow() == shown &&
           OnGuiThread(takesInput);
  }));
}

// Runs `person` on a thread of its own with an XPerson at the desktop while `program` runs the
// program's loop on this (the GUI) thread; once the person is done (or gave up), `stop` is posted
// to the GUI thread to end that loop, and runs there even when the loop has ended already.
// Returns once both have finished.
inline void WithPerson(XSession& session, const std::function<void(XPerson&)>& person,
                       const std::function<void()>& program, const std::function<void()>& stop) {
  std::thread at([&] {
    {
      XPerson someone(session.Name());
      person(someone);
    }
    QMetaObject::invokeMethod(qApp, stop, Qt::QueuedConnection);
  });
  program();
  at.join();
  QCoreApplication::sendPostedEvents();
}

}  // namespace testing_support
