#pragma once

// The custom prompt dialog: the PIN pad's two display lines with the buttons its prompt allows,
// answering "0" (Cancel, OK, Auth), "1" (Yes) or "2" (No) for the payment control, in a fixed
// dialog frame that cannot be minimised (PromptDialog). Closed by its frame it answers as its
// Cancel key would (No where the prompt takes no Cancel).
//
// The client program's animations are files no player is at hand for here: the dialog keeps
// which one a prompt asks for and shows its picture in their place.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paycontrol/PromptKeys.h"
#include "platform/widgets/PromptDialog.h"

class QLabel;
class QPushButton;

// Thread: the GUI thread.
class TKestrovaDialog final : public platform::PromptDialog {
 public:
  // `animationFolder`: the client program's folder of animations with its final "/"; empty
  // when unknown.
  explicit TKestrovaDialog(std::string animationFolder, QWidget* parent = nullptr);

  // The animation folder of the installed client program ("INSTALL_DIR" with "AVI/"); empty
  // when the value cannot be read.
  static std::string ClientAnimationFolder();

  // Line 1 is characters 1-20 of the text, line 2 characters 21-40, each trimmed. The flags,
  // padded with "0" to 9 characters, show Cancel (1st "1"), Yes (2nd), No (3rd), Auth (4th) and
  // OK (6th); the 9th is the animation letter.
  void ShowPrompt(std::string_view text, std::string_view flags);
  // Picks the animation of the letter ("0" PROCESS to "6" FINISHED) when its file exists.
  void SetAnimation(char letter);

  // The answer of the last button or key.
  const std::string& PressedKey() const { return pressedKey_; }
  bool ShowAVI() const { return showAvi_; }
  void SetShowAVI(bool show);
  // Raised after each answer.
  std::function<void()> OnKestrovaKeyPress;

  // The animation file the last prompt asked for; empty when none.
  const std::string& AnimationFile() const { return animationFile_; }
  QLabel& Line(int number) const { return number == 1 ? *line1_ : *line2_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when the key is one of the dialog's answers or Enter or Escape.
  bool KeyPressed(int key);
  void Answer(const char* key);
  bool Shown(const QPushButton* button) const;

  std::string animationFolder_;
  std::string animationFile_;
  std::string pressedKey_;
  std::string flags_;  // of the prompt shown
  bool showAvi_ = true;
  QLabel* line1_;
  QLabel* line2_;
  QLabel* defaultImage_;
  // Each button with the key it stands for.
  std::vector<std::pair<QPushButton*, const platform::PromptKey*>> buttons_;
  QPushButton* btnCancel_;
  QPushButton* btnYes_;
  QPushButton* btnNo_;
  QPushButton* btnOk_;
};
