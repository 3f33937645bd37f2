#pragma once

// The simulated control's control panel: its settings and its settlement totals, until the user
// closes it. Modal while it shows, so that it takes the mouse and the keys whatever modal window
// its program runs. Thread: the GUI thread.

#include <QDialog>
#include <functional>

#include "platform/paycontrol/PayControlScreen.h"

class QFormLayout;

namespace platform {

class PayControlPanelWindow final : public QDialog {
 public:
  // The title other programs find the control panel by.
  static constexpr const char* kTitle = "EFTPOS Control Panel";

  PayControlPanelWindow();

  // Shows the panel; `onClosed` runs once, when it is closed (by its button or its frame).
  void ShowPanel(const PayControlPanel& panel, std::function<void()> onClosed);

 private:
  QFormLayout* settings_;
  QFormLayout* totals_;
  std::function<void()> onClosed_;
};

}  // namespace platform
