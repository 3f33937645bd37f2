#pragma once

// A dialog that asks for an answer an operation waits for (a payment prompt): a fixed dialog
// frame, a title and a close button, its size fixed, staying on top, so the window manager offers
// neither minimise nor maximise. Minimised all the same (from a taskbar, or by a window manager
// that offers it regardless) it comes straight back, so the question never waits unseen.
// Thread: the GUI thread.

#include <QDialog>

class QEvent;

namespace platform {

class PromptDialog : public QDialog {
 public:
  explicit PromptDialog(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;
};

}  // namespace platform
