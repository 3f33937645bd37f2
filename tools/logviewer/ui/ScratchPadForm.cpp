#include "tools/logviewer/ui/ScratchPadForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "common/StrUtils.h"
#include "platform/widgets/AnsiQString.h"

namespace {

constexpr std::string_view kPadKey = "Software\\Kestrova\\DebugViewer";
constexpr qint64 kSaveIntervalMs = 1000;

std::string PadName(int index) { return "ScratchPad" + std::to_string(index + 1) + "Memo"; }

// Pads are stored with CR LF line breaks, as Windows memos keep them; the memo holds LF.
QString StoredToMemo(const std::string& stored) {
  return platform::ToQString(StringReplaceAll(stored, "\r\n", "\n"));
}

// The memo's text as stored, up to `limit` bytes; `cut` tells whether there is more. Only the
// lines up to the limit are read, so a memo of any size costs what its saved part does.
std::string StoredText(const QPlainTextEdit& memo, size_t limit, bool& cut) {
  std::string text;
  cut = false;
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
    if (block != memo.document()->begin()) {
      if (text.size() + 2 > limit) {
        cut = true;
        break;
      }
      text += "\r\n";
    }
    const std::string line = StringReplaceAll(
        platform::FromQString(block.text().replace(QChar::LineSeparator, QLatin1Char('\n'))), "\n",
        "\r\n");
    if (text.size() + line.size() > limit) {
      // A line break is not cut in two.
      size_t room = limit - text.size();
      if (room > 0 && line[room - 1] == '\r' && line[room] == '\n') --room;
      text.append(line, 0, room);
      cut = true;
      break;
    }
    text += line;
  }
  return text;
}

}  // namespace

TRVScratchPadForm::TRVScratchPadForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      lblPadState_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Scratch Pad"));
  resize(640, 480);
  auto* tabs = new QTabWidget(this);
  for (int index = 0; index < kScratchPadCount; ++index) {
    auto* memo = new QPlainTextEdit(tabs);
    memo->setObjectName(QString::fromStdString(PadName(index)));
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
  lblPadState_->setObjectName(QStringLiteral("LblPadState"));
  lblPadState_->setWordWrap(true);
  lblPadState_->setContentsMargins(4, 2, 4, 2);
  lblPadState_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs, 1);
  layout->addWidget(lblPadState_);
  ScratchPadTimerTimer();
  connect(&scratchPadTimer_, &QTimer::timeout, this, &TRVScratchPadForm::ScratchPadTimerTimer);
  scratchPadTimer_.start(1000);
  saveTimer_.setSingleShot(true);
  connect(&saveTimer_, &QTimer::timeout, this, &TRVScratchPadForm::SaveChangedPads);
}

TRVScratchPadForm::~TRVScratchPadForm() {
  SaveChangedPads();
  // The memos go after this object's members.
  for (QPlainTextEdit* memo : memos_) memo->disconnect(this);
}

void TRVScratchPadForm::LoadPad(int index, const std::string& stored) {
  if (stored == stored_[index] || changed_[index]) return;
  stored_[index] = stored;
  cut_[index] = false;
  loading_ = true;
  memos_[index]->setPlainText(StoredToMemo(stored));
  loading_ = false;
}

void TRVScratchPadForm::ScratchPadTimerTimer() {
  platform::Registry registry(platform::Hive::CurrentUser);
  const std::optional<platform::HiveStamp> now = registry.Stamp();
  if (now && seen_ && *now == *seen_) return;
  std::optional<platform::RegKeyValues> values;
  platform::HiveStamp read;
  // A hive that cannot be read leaves the pads as they are: blanked, their texts would be lost.
  readError_.clear();
  if (!registry.ReadKey(kPadKey, values, read)) {
    readError_ = registry.LastError();
  } else {
    seen_ = read;
    for (int index = 0; index < kScratchPadCount; ++index) {
      const platform::RegValue* value = values ? values->Find(PadName(index)) : nullptr;
      const std::optional<std::string> text = value ? platform::RegValueText(*value) : std::nullopt;
      LoadPad(index, text.value_or(""));
    }
  }
  ShowPadState();
}

void TRVScratchPadForm::SavePad(QPlainTextEdit* memo) {
  const auto at = std::find(memos_.begin(), memos_.end(), memo);
  if (at == memos_.end()) return;
  changed_[at - memos_.begin()] = true;
  if (saveTimer_.isActive()) return;
  const qint64 since = sinceSave_.isValid() ? sinceSave_.elapsed() : kSaveIntervalMs;
  saveTimer_.start(static_cast<int>(std::max<qint64>(0, kSaveIntervalMs - since)));
}

void TRVScratchPadForm::SaveChangedPads() {
  saveTimer_.stop();
  std::vector<platform::RegNamedValue> values;
  std::vector<int> saved;
  for (int index = 0; index < kScratchPadCount; ++index) {
    if (!std::exchange(changed_[index], false)) continue;
    bool cut = false;
    std::string text = StoredText(*memos_[index], kScratchPadSaveLimit, cut);
    cut_[index] = cut;
    if (text == stored_[index]) continue;
    values.push_back({PadName(index), platform::RegValue::Text(std::move(text))});
    saved.push_back(index);
  }
  if (!values.empty()) {
    sinceSave_.start();
    platform::Registry registry(platform::Hive::CurrentUser);
    platform::HiveWriteStamps stamps;
    if (registry.WriteValues(kPadKey, values, platform::KeyOpen::CreateIfMissing, &stamps)) {
      saveError_.clear();
      for (size_t at = 0; at < saved.size(); ++at)
        stored_[saved[at]] = std::move(values[at].value.data);
      // Unless another viewer wrote meanwhile, the hive holds what this one knows of it.
      if (seen_ && *seen_ == stamps.replaced) seen_ = stamps.written;
    } else {
      // Tried again at the pad's next change.
      saveError_ = registry.LastError();
    }
  }
  ShowPadState();
}

QString TRVScratchPadForm::PadState() const {
  QStringList said;
  for (int index = 0; index < kScratchPadCount; ++index)
    if (cut_[index])
      said << QStringLiteral(
                  "Pad%1 holds more than %2 MB: only its first %2 MB is saved, the rest "
                  "stays here unsaved.")
                  .arg(index + 1)
                  .arg(kScratchPadSaveLimit >> 20);
  if (!saveError_.empty())
    said << QStringLiteral("The pads could not be saved: ") + platform::ToQString(saveError_);
  if (!readError_.empty())
    said << QStringLiteral("The pads could not be read: ") + platform::ToQString(readError_);
  return said.join(QLatin1Char('\n'));
}

void TRVScratchPadForm::ShowPadState() {
  const QString state = PadState();
  lblPadState_->setText(state);
  lblPadState_->setVisible(!state.isEmpty());
}
