#pragma once

// The backdrop as the dispatcher drives it: shown while an operation runs when the backdrop mode
// allows its kind, with a prompt dialog mirroring the PIN pad. The window part implements it;
// TNoBackdrop stands in until then and where no display exists.

#include <string_view>

// The kinds of operation the backdrop mode tells apart.
enum class TBackdropKind { Transaction, ControlPanel };

class TBackdrop {
 public:
  virtual ~TBackdrop() = default;
  // Shows (when the mode allows the kind) or hides and releases the backdrop.
  // `controlPanelOperation`: the running operation is of the control-panel kind.
  virtual void ShowBackgroundForm(bool show, TBackdropKind kind, bool controlPanelOperation) = 0;
  // True while a backdrop exists.
  virtual bool Exists() const = 0;
  // The custom prompt with the display text and its button flags.
  virtual void ShowPrompt(std::string_view text, std::string_view flags) = 0;
  // True while a backdrop exists whose custom prompt dialog shows the control's prompts.
  virtual bool ShowsCustomPrompt() const = 0;
};

class TNoBackdrop final : public TBackdrop {
 public:
  void ShowBackgroundForm(bool, TBackdropKind, bool) override {}
  bool Exists() const override { return false; }
  void ShowPrompt(std::string_view, std::string_view) override {}
  bool ShowsCustomPrompt() const override { return false; }
};
