#pragma once

// The small window a reload or a long command shows while it works: a line of text over a meter,
// and for a command that can be stopped a Stop button.
//
// Thread: the window thread.

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog {
 public:
  explicit TProgressForm(QWidget* owner);

  void SetText(const QString& text);
  // The meter at `percent` (0 .. 100).
  void SetPercent(int percent);
  int Percent() const;
  // Shows the Stop button, which calls `onStop` once, as do Escape and closing the window (the
  // window then stays until the work has ended, unless the application is quitting); nullptr
  // hides it again.
  void OfferStop(std::function<void()> onStop);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Stop();

  QLabel* label_;
  QProgressBar* meter_;
  QPushButton* btnStop_;
  std::function<void()> onStop_;
};
