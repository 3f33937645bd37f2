#pragma once

// What the simulated control shows of itself in a window program, as the real control shows its
// transaction dialog and its control panel. A window library implements it
// (qt/QtPayControlScreen.h); without one the control shows nothing and needs no one at the screen.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The dialog's content and place, from the control's properties.
struct PayPrompt {
  std::string text;      // the display: two lines of 20 characters (DataField)
  std::string flags;     // the keys the prompt takes (PromptKeys.h; ZynReservedString1)
  std::string title;     // DialogTitle
  std::string position;  // DialogPosition: "TopLeft" ... "BottomRight", "Center"
  int32_t x = 0;         // DialogX, DialogY: moved by so many pixels from that position
  int32_t y = 0;
};

// The control panel's content: its settings and its settlement totals, each a name and a value.
struct PayPanelLine {
  std::string name, value;
  friend bool operator==(const PayPanelLine&, const PayPanelLine&) = default;
};
struct PayControlPanel {
  std::vector<PayPanelLine> settings;
  std::vector<PayPanelLine> totals;
};

// Thread: the control's.
class PayControlScreen {
 public:
  using KeyHandler = std::function<void(const std::string& key)>;

  virtual ~PayControlScreen() = default;
  // Whether the control shows its windows now; while not, it works as without a screen.
  virtual bool Enabled() const = 0;
  // Shows the dialog with this prompt, or shows it the new one; `onKey` gets the key of each
  // button pressed.
  virtual void ShowPrompt(const PayPrompt& prompt, KeyHandler onKey) = 0;
  virtual void HidePrompt() = 0;
  // The dialog, when it shows, to the front.
  virtual void FocusPrompt() = 0;
  // Shows the control panel; `onClosed` runs once, when the user has closed it.
  virtual void ShowControlPanel(const PayControlPanel& panel, std::function<void()> onClosed) = 0;
};

}  // namespace platform
