#pragma once

// The backdrop as the main form runs it: the POS window minimised (after Alt+Enter takes it out
// of full screen) and the backdrop window over the desktop while an operation runs, the POS
// window given back afterwards, the taskbar hidden meanwhile when so set, and a timer that puts
// the backdrop up again while the POS keeps coming back to the front.
//
// The backdrop's steps let the loop run (the POS handles its keys meanwhile), but the control's
// events are held back until it is up: a receipt that waits for its removal must not keep it
// half up, its prompt unseen. A prompt or a hide that comes otherwise while it goes up is
// carried out once it is up, so whatever the order of calls the backdrop is down once the
// operation is done.
//
// A taskbar this backdrop hid is always shown again: when the backdrop goes, also after a
// failure half-way, and at the latest when the backdrop object ends with the program.

#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/paycontrol/PayControl.h"
#include "tools/filebridge/Backdrop.h"
#include "tools/filebridge/EventHold.h"
#include "tools/filebridge/Settings.h"
#include "tools/filebridge/ui/BackgroundForm.h"

// Thread: the GUI thread. Settings, control, its events and desktop must outlive it.
class TFormBackdrop final : public TBackdrop {
 public:
  static constexpr int kShowBgInterval = 2000;  // ms

  // `controlEvents`: the way the control's events come, held while the backdrop goes up.
  TFormBackdrop(const TFileBridgeSettings& settings, platform::PayControl& control,
                TEventHold& controlEvents, platform::Desktop& desktop);
  ~TFormBackdrop() override;
  TFormBackdrop(const TFormBackdrop&) = delete;
  TFormBackdrop& operator=(const TFormBackdrop&) = delete;

  // Mode 2 covers every kind, mode 1 the control-panel kind only, mode 0 none.
  static bool ShowBgFormActionValid(int32_t mode, TBackdropKind kind);

  void ShowBackgroundForm(bool show, TBackdropKind kind, bool controlPanelOperation) override;
  // Also while it is being put up.
  bool Exists() const override { return form_ != nullptr || puttingUp_; }
  void ShowPrompt(std::string_view text, std::string_view flags) override;
  bool ShowsCustomPrompt() const override {
    return form_ != nullptr && form_->Properties().CustomDialog;
  }

  // The POS window back in front while the backdrop should be up: puts the backdrop up again;
  // otherwise stops the timer.
  void ShowBgTimerTimer();
  // The prompt dialog's answer to the control.
  void DialogKeyPressed();

  TBackgroundForm* Form() { return form_.get(); }
  bool ShowBgTimerActive() const { return showBgTimer_.isActive(); }
  platform::WindowId ReturnFocusHWND() const { return returnFocus_; }

 private:
  // The POS window out of the way, then the backdrop up (created when missing) and in front.
  void PutUp(bool pauses);
  // What came while the backdrop went up: the hide, else the last prompt.
  void CatchUp();
  void Release();
  void HideTaskbar();
  void ShowTaskbar();
  void Pause();
  void TraceForeground();
  void PostAltEnter(platform::WindowId window);

  const TFileBridgeSettings& settings_;
  platform::PayControl& control_;
  TEventHold& controlEvents_;
  platform::Desktop& desktop_;
  std::unique_ptr<TBackgroundForm> form_;
  QTimer showBgTimer_;
  platform::WindowId returnFocus_ = 0;
  bool controlPanelOperation_ = false;
  int32_t shownMode_ = 0;                 // the backdrop mode the backdrop was shown in
  platform::WindowId hiddenTaskbar_ = 0;  // the taskbar this backdrop hid, until shown again
  bool puttingUp_ = false;
  std::optional<TBackdropKind> hideWhilePuttingUp_;
  struct TPrompt {
    std::string text, flags;
  };
  std::optional<TPrompt> promptWhilePuttingUp_;
};
