#pragma once

// The simulated control's own dialog: the PIN pad's two display lines and a button for each key
// the prompt takes, placed where the control's dialog properties say. Thread: the GUI thread.

#include <QDialog>
#include <QRect>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paycontrol/PayControlScreen.h"
#include "platform/paycontrol/PromptKeys.h"

class QLabel;
class QPushButton;

namespace platform {

// Where a window of `size` goes in `area` by a DialogPosition name ("TopLeft" ... "BottomRight",
// any case; the centre for any other), moved by (x, y).
QPoint PromptPlace(const QRect& area, QSize size, std::string_view position, int x, int y);

class PayPromptWindow final : public QDialog {
 public:
  PayPromptWindow();

  // Shows the prompt's lines and buttons, titled and placed as it says; `onKey` gets the key of
  // each button pressed.
  void ShowPrompt(const PayPrompt& prompt, PayControlScreen::KeyHandler onKey);

 private:
  QLabel* lines_[2];
  std::vector<std::pair<QPushButton*, const PromptKey*>> buttons_;
  PayControlScreen::KeyHandler onKey_;
};

}  // namespace platform
