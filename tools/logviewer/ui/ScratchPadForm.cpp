#include "tools/logviewer/ui/ScratchPadForm.h"

#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/StrUtils.h"
#include "common/UtilsRegistry.h"
#include "platform/widgets/AnsiQString.h"

namespace {

constexpr std::string_view kPadKey = "Software\\Kestrova\\DebugViewer";

// Pads are stored with CR LF line breaks, as Windows memos keep them; the memo holds LF.
QString StoredToMemo(const std::string& stored) {
  return platform::ToQString(StringReplaceAll(stored, "\r\n", "\n"));
}

std::string MemoToStored(const QString& text) {
  return StringReplaceAll(platform::FromQString(text), "\n", "\r\n");
}

}  // namespace

TRVScratchPadForm::TRVScratchPadForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Scratch Pad"));
  resize(640, 480);
  auto* tabs = new QTabWidget(this);
  for (int index = 0; index < kScratchPadCount; ++index) {
    auto* memo = new QPlainTextEdit(tabs);
    memo->setObjectName(QStringLiteral("ScratchPad%1Memo").arg(index + 1));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
      // A text just read from the registry is there already.
      if (!loading_) SavePad(memo);
    });
    tabs->addTab(memo, QStringLiteral("Pad%1").arg(index + 1));
    memos_[index] = memo;
  }
  // Typing goes to the pad in view at once, without a click into it first.
  tabs->setFocusPolicy(Qt::NoFocus);
  tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
  connect(tabs, &QTabWidget::currentChanged, this,
          [this](int index) { memos_[index]->setFocus(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs);
  ScratchPadTimerTimer();
  connect(&scratchPadTimer_, &QTimer::timeout, this, &TRVScratchPadForm::ScratchPadTimerTimer);
  scratchPadTimer_.start(1000);
}

void TRVScratchPadForm::LoadPad(QPlainTextEdit* memo) {
  const QString stored = StoredToMemo(ReadRegString(platform::Hive::CurrentUser, kPadKey,
                                                    platform::FromQString(memo->objectName()), ""));
  if (stored == memo->toPlainText()) return;
  loading_ = true;
  memo->setPlainText(stored);
  loading_ = false;
}

void TRVScratchPadForm::SavePad(QPlainTextEdit* memo) {
  WriteRegString(platform::Hive::CurrentUser, kPadKey, platform::FromQString(memo->objectName()),
                 MemoToStored(memo->toPlainText()));
}

void TRVScratchPadForm::ScratchPadTimerTimer() {
  for (QPlainTextEdit* memo : memos_) LoadPad(memo);
}
