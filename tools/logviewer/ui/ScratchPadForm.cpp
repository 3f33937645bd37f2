#include "tools/logviewer/ui/ScratchPadForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/ui/ScratchPadMemo.h"

namespace {

constexpr qint64 kSaveIntervalMs = 1000;
// The characters of a pad read from the hive set into its memo in one pass of the event loop.
constexpr qsizetype kLoadPiece = 1 << 16;

}  // namespace

TRVScratchPadForm::TRVScratchPadForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      lblPadState_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Scratch Pad"));
  resize(640, 480);
  auto* tabs = new QTabWidget(this);
  for (int index = 0; index < kScratchPadCount; ++index) {
    auto* memo = new TScratchPadMemo(tabs);
    memo->setObjectName(QString::fromStdString(ScratchPadName(index)));
    // Until the hive has been read: a text typed before would replace the saved one.
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(memo->document(), &QTextDocument::contentsChange, this,
            [this, index](int position, int removed, int added) {
              MemoChanged(index, position, removed, added);
            });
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
  // The answers come through this window's event loop, as calls that go with the window.
  store_ = std::make_unique<TScratchPadStore>(
      [this](TScratchPadStore::TSaved saved) {
        QMetaObject::invokeMethod(
            this, [this, saved = std::move(saved)]() mutable { PadsSaved(std::move(saved)); },
            Qt::QueuedConnection);
      },
      [this](TScratchPadStore::TLook look) {
        QMetaObject::invokeMethod(
            this, [this, look = std::move(look)]() mutable { PadsLooked(std::move(look)); },
            Qt::QueuedConnection);
      });
  ScratchPadTimerTimer();
  connect(&scratchPadTimer_, &QTimer::timeout, this, &TRVScratchPadForm::ScratchPadTimerTimer);
  scratchPadTimer_.start(1000);
  saveTimer_.setSingleShot(true);
  connect(&saveTimer_, &QTimer::timeout, this, &TRVScratchPadForm::SaveChangedPads);
}

TRVScratchPadForm::~TRVScratchPadForm() {
  SaveChangedPads();
  // Writes what was handed over before the window goes; its answers are not taken any more.
  store_.reset();
  // The memos go after this object's members.
  for (QPlainTextEdit* memo : memos_) {
    memo->document()->disconnect(this);
    memo->disconnect(this);
  }
}

void TRVScratchPadForm::MemoChanged(int index, int position, int removed, int added) {
  std::u16string& chars = chars_[index];
  QTextDocument* document = memos_[index]->document();
  const qsizetype count = document->characterCount() - 1;  // without its closing separator
  // A change of the whole document counts its closing separator too.
  const auto at = std::min<qsizetype>(position, static_cast<qsizetype>(chars.size()));
  QTextCursor cursor(document);
  cursor.setPosition(static_cast<int>(std::min(at, count)));
  cursor.setPosition(static_cast<int>(std::min(at + added, count)), QTextCursor::KeepAnchor);
  chars.replace(at, std::min<qsizetype>(removed, chars.size() - at),
                cursor.selectedText().toStdU16String());
  if (static_cast<qsizetype>(chars.size()) != count) {
    // A change Qt reported otherwise than it made: the characters are read anew.
    cursor.setPosition(0);
    cursor.setPosition(static_cast<int>(count), QTextCursor::KeepAnchor);
    chars = cursor.selectedText().toStdU16String();
  }
}

void TRVScratchPadForm::StartLoad(int index, const std::u16string& memo) {
  if (changed_[index] || saving_[index] != 0) return;
  // Only what differs is set: a pad another viewer types into differs in a few characters.
  const std::u16string& chars = chars_[index];
  const size_t prefix =
      std::mismatch(chars.begin(), chars.end(), memo.begin(), memo.end()).first - chars.begin();
  if (prefix == chars.size() && prefix == memo.size()) return;
  size_t suffix = 0;
  while (suffix < std::min(chars.size(), memo.size()) - prefix &&
         chars[chars.size() - 1 - suffix] == memo[memo.size() - 1 - suffix])
    ++suffix;
  load_ = TPadLoad{.index = index,
                   .text = memo.substr(prefix, memo.size() - suffix - prefix),
                   .position = static_cast<qsizetype>(prefix),
                   .removed = static_cast<qsizetype>(chars.size() - suffix - prefix),
                   .whole = prefix == 0 && suffix == 0};
  cut_[index] = false;
  // Set in pieces: no key goes in between, and the setting is not undone, as with a text set whole.
  memos_[index]->setReadOnly(true);
  memos_[index]->document()->setUndoRedoEnabled(false);
}

bool TRVScratchPadForm::LoadPiece() {
  TPadLoad& load = *load_;
  QTextCursor cursor(memos_[load.index]->document());
  cursor.setPosition(static_cast<int>(load.position + load.done));
  const qsizetype piece =
      std::min<qsizetype>(kLoadPiece, static_cast<qsizetype>(load.text.size()) - load.done);
  loading_ = true;
  if (load.done == 0 && load.removed > 0) {
    cursor.setPosition(static_cast<int>(load.position + load.removed), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  if (piece > 0) cursor.insertText(QString::fromUtf16(load.text.data() + load.done, piece));
  loading_ = false;
  load.done += piece;
  return load.done < static_cast<qsizetype>(load.text.size());
}

void TRVScratchPadForm::EndLoad() {
  QPlainTextEdit* memo = memos_[load_->index];
  // A text set whole is read from its start; a changed one keeps the place in it.
  if (load_->whole) memo->moveCursor(QTextCursor::Start);
  memo->document()->setUndoRedoEnabled(true);
  memo->setReadOnly(!loaded_);
  load_.reset();
}

void TRVScratchPadForm::ScratchPadTimerTimer() {
  if (looking_) return;
  looking_ = true;
  store_->Refresh();
}

void TRVScratchPadForm::PadsLooked(TScratchPadStore::TLook look) {
  // A hive that cannot be read leaves the pads as they are: blanked, their texts would be lost.
  if (look.read) {
    readError_.clear();
    for (int index = 0; index < kScratchPadCount; ++index)
      if (look.pads[index]) incoming_[index] = std::move(look.pads[index]);
  } else if (!look.error.empty()) {
    readError_ = std::move(look.error);
  }
  LoadNextPad();
}

void TRVScratchPadForm::LoadNextPad() {
  for (int index = 0; index < kScratchPadCount && !load_; ++index) {
    const std::optional<std::u16string> memo = std::exchange(incoming_[index], std::nullopt);
    if (memo) StartLoad(index, *memo);
  }
  if (load_) {
    // A change of the memo's own (a program's: a person cannot type into it meanwhile) wins.
    if (changed_[load_->index] || !LoadPiece()) EndLoad();
    // A piece a pass of the event loop: a whole pad takes more than a pass may.
    QMetaObject::invokeMethod(this, &TRVScratchPadForm::LoadNextPad, Qt::QueuedConnection);
    return;
  }
  looking_ = false;
  if (!std::exchange(loaded_, true))
    for (QPlainTextEdit* memo : memos_) memo->setReadOnly(false);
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
  std::vector<TScratchPadStore::TPad> pads;
  for (int index = 0; index < kScratchPadCount; ++index)
    if (std::exchange(changed_[index], false))
      pads.push_back({index, chars_[index].substr(0, kScratchPadSaveChars)});
  if (pads.empty()) return;
  sinceSave_.start();
  std::vector<int> indexes;
  for (const auto& pad : pads) indexes.push_back(pad.index);
  lastSave_ = store_->Save(std::move(pads));
  for (const int index : indexes) saving_[index] = lastSave_;
}

void TRVScratchPadForm::PadsSaved(TScratchPadStore::TSaved saved) {
  lastSaved_ = saved.last;
  for (int index = 0; index < kScratchPadCount; ++index) {
    if (saved.cut[index]) cut_[index] = *saved.cut[index];
    if (saving_[index] == 0 || saving_[index] > saved.last) continue;
    saving_[index] = 0;
    // Tried again at the next save, and kept from what the hive holds meanwhile.
    if (!saved.error.empty()) changed_[index] = true;
  }
  saveError_ = std::move(saved.error);
  ShowPadState();
}

bool TRVScratchPadForm::Settled() const {
  // A change starts the save timer; a pad whose save failed waits for the next change.
  return !looking_ && lastSaved_ == lastSave_ && !saveTimer_.isActive();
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
