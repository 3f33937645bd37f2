#include "tools/logviewer/ui/ProgressForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

TProgressForm::TProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      label_(new QLabel(QStringLiteral("Loading File...."), this)),
      meter_(new QProgressBar(this)),
      btnStop_(new QPushButton(QStringLiteral("Stop"), this)) {
  setObjectName(QStringLiteral("ProgressForm"));
  setWindowTitle(QStringLiteral("Progress"));
  setFixedSize(401, 62);
  QFont font = label_->font();
  font.setPixelSize(16);
  label_->setFont(font);
  meter_->setRange(0, 100);
  meter_->setValue(0);
  meter_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: lime; }"));
  btnStop_->setObjectName(QStringLiteral("BtnStop"));
  btnStop_->setAutoDefault(false);
  btnStop_->hide();
  connect(btnStop_, &QPushButton::clicked, this, &TProgressForm::Stop);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(meter_, 1);
  bottom->addWidget(btnStop_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->addWidget(label_);
  layout->addLayout(bottom);
}

void TProgressForm::SetText(const QString& text) { label_->setText(text); }

void TProgressForm::SetPercent(int percent) { meter_->setValue(percent); }

int TProgressForm::Percent() const { return meter_->value(); }

void TProgressForm::OfferStop(std::function<void()> onStop) {
  onStop_ = std::move(onStop);
  btnStop_->setEnabled(true);
  btnStop_->setVisible(static_cast<bool>(onStop_));
}

void TProgressForm::Stop() {
  if (!onStop_) return;
  // Said once; the work ends at its next step.
  std::exchange(onStop_, nullptr)();
  btnStop_->setEnabled(false);
  SetText(QStringLiteral("Stopping......"));
}

void TProgressForm::reject() {
  if (btnStop_->isVisible())
    Stop();
  else
    QDialog::reject();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  if (!btnStop_->isVisible()) {
    QDialog::closeEvent(event);
    return;
  }
  Stop();
  // Closed by the user, the window stays until the work has ended. Closed by the program (the
  // application quitting closes every window), it goes, or the quit would be refused: the work
  // is stopped and waited for as the quit ends the command's loop.
  if (event->spontaneous())
    event->ignore();
  else
    event->accept();
}
