#pragma once

// The simulated control's windows in a Qt program: its dialog and its control panel.

#include <functional>
#include <memory>

#include "platform/paycontrol/PayControlScreen.h"

namespace platform {

class PayPromptWindow;
class PayControlPanelWindow;

// Thread: the GUI thread. The windows are made when first shown and go with the screen.
class QtPayControlScreen final : public PayControlScreen {
 public:
  // `enabled` says whether the windows show now; empty: always.
  explicit QtPayControlScreen(std::function<bool()> enabled = nullptr);
  ~QtPayControlScreen() override;

  bool Enabled() const override { return !enabled_ || enabled_(); }
  void ShowPrompt(const PayPrompt& prompt, KeyHandler onKey) override;
  void HidePrompt() override;
  void FocusPrompt() override;
  void ShowControlPanel(const PayControlPanel& panel, std::function<void()> onClosed) override;

  // The windows, once made; nullptr before.
  PayPromptWindow* Prompt() const { return prompt_.get(); }
  PayControlPanelWindow* Panel() const { return panel_.get(); }

 private:
  std::function<bool()> enabled_;
  std::unique_ptr<PayPromptWindow> prompt_;
  std::unique_ptr<PayControlPanelWindow> panel_;
};

}  // namespace platform
