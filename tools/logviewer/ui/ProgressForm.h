#pragma once

// The small window a reload shows while it works: a line of text over a meter.
//
// Thread: the window thread.

#include <QDialog>

class QLabel;
class QProgressBar;

class TProgressForm : public QDialog {
 public:
  explicit TProgressForm(QWidget* owner);

  void SetText(const QString& text);
  // The meter at `percent` (0 .. 100).
  void SetPercent(int percent);
  int Percent() const;

 private:
  QLabel* label_;
  QProgressBar* meter_;
};
