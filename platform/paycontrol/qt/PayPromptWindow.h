#pragma once

// The simulated control's own dialog: the PIN pad's two display lines and a button for each key
// the prompt takes, placed where the control's dialog properties say, in a fixed dialog frame
// that cannot be minimised (PromptDialog). It is modal while it shows, so that it takes the mouse
// and the keys whatever modal window its program runs. Closed by its frame or Escape it answers
// as its Cancel key would (No where it takes no Cancel), so the operation never waits for a
// prompt no longer shown. Thread: the GUI thread.

#include <QRect>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paycontrol/PayControlScreen.h"
#include "platform/paycontrol/PromptKeys.h"
#include "platform/widgets/PromptDialog.h"

class QLabel;
class QPushButton;

namespace platform {

// Where a window of `size` goes in `area` by a DialogPosition name ("TopLeft" ... "BottomRight",
// any case; the centre for any other), moved by (x, y).
QPoint PromptPlace(const QRect& area, QSize size, std::string_view position, int x, int y);

class PayPromptWindow final : public PromptDialog {
 public:
  PayPromptWindow();

  // Shows the prompt's lines and buttons, titled and placed as it says; `onKey` gets the key of
  // each button pressed.
  void ShowPrompt(const PayPrompt& prompt, PayControlScreen::KeyHandler onKey);

  void reject() override;

 private:
  // Sends the key to the handler of the prompt shown.
  void Answer(const char* key);

  QLabel* lines_[2];
  std::vector<std::pair<QPushButton*, const PromptKey*>> buttons_;
  PayControlScreen::KeyHandler onKey_;
  std::string flags_;
};

}  // namespace platform
