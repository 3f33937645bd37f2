#include "tools/logviewer/ui/ProgressForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      label_(new QLabel(QStringLiteral("Loading File...."), this)),
      meter_(new QProgressBar(this)) {
  setFixedSize(401, 62);
  QFont font = label_->font();
  font.setPixelSize(16);
  label_->setFont(font);
  meter_->setRange(0, 100);
  meter_->setValue(0);
  meter_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: lime; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->addWidget(label_);
  layout->addWidget(meter_);
}

void TProgressForm::SetText(const QString& text) { label_->setText(text); }

void TProgressForm::SetPercent(int percent) { meter_->setValue(percent); }

int TProgressForm::Percent() const { return meter_->value(); }
