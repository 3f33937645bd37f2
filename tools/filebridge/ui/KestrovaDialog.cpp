/*
 * Builds a fixed-size prompt dialog with two text lines, a picture and up to five answer buttons
 * whose visibility the prompt's flags set. ShowPrompt fills the lines, shows the buttons the flags
 * allow and picks an animation file; until it runs, every button is hidden. Every answer goes
 * through Answer, which stores it and raises OnKestrovaKeyPress. An answer may come from a click,
 * from a key on the dialog or on a focused button through the event filter, or from a close by the
 * frame.
 */
#include "tools/filebridge/ui/KestrovaDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <iterator>

#include "common/Utils.h"
#include "common/UtilsRegistry.h"
#include "platform/paycontrol/PromptKeys.h"
#include "platform/widgets/AnsiQString.h"
#include "tools/filebridge/ui/Artwork.h"

namespace {

constexpr std::string_view kClientKey =
    "\\Software\\WexcombeSoftwareDesign\\PellixCLIENT\\CLIENT\\";
// The buttons' places, in the order of platform::kPromptKeys (Cancel, Yes, No, Auth, OK): OK and
// Auth share Cancel's place.
constexpr int kButtonLefts[] = {320, 34, 177, 320, 320};
// Keeps the places and the prompt keys in step, so adding a key without a place stops the build.
static_assert(std::size(kButtonLefts) == std::size(platform::kPromptKeys));

// The animation letter's place in the flags; shorter flags are read as padded with "0".
constexpr size_t kAnimationFlag = 8;

struct TAnimation {
  char letter;
  const char* file;
};
constexpr TAnimation kAnimations[] = {
    {'0', "PROCESS.AVI"}, {'1', "VERIFY.AVI"}, {'2', "QUESTION.AVI"}, {'3', "CARD.AVI"},
    {'4', "ACCOUNT.AVI"}, {'5', "PIN.AVI"},    {'6', "FINISHED.AVI"},
};

QLabel* DisplayLine(QWidget* parent, const char* name, int top) {
  auto* line = new QLabel(parent);
  line->setObjectName(name);
  line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  line->setAlignment(Qt::AlignCenter);
  QFont font("Courier New");
  font.setBold(true);
  font.setPixelSize(19);
  line->setFont(font);
  line->setGeometry(96, top, 378, 34);
  return line;
}

// With lefts 34, 177 and 320 and width 128, the three places stand 15 pixels apart and the last
// ends at 448, inside the 482-wide dialog.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, int left) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  QFont font("Courier New");
  font.setPixelSize(16);
  button->setFont(font);
  button->setGeometry(left, 148, 128, 44);
  // Enter answers by the dialog's rule, never by the focused button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TKestrovaDialog::TKestrovaDialog(std::string animationFolder, QWidget* parent)
    : PromptDialog(parent), animationFolder_(std::move(animationFolder)) {
  setObjectName("KestrovaDialog");
  setWindowTitle("Kestrova");
  setFixedSize(482, 208);
  // On the screen, not over its owner, whose backdrop may not be up yet.
  move(screen()->geometry().center() - rect().center());
  line1_ = DisplayLine(this, "LblDisplayLine1", 20);
  line2_ = DisplayLine(this, "LblDisplayLine2", 70);
  defaultImage_ = new QLabel(this);
  defaultImage_->setObjectName("DefaultImage");
  defaultImage_->setPixmap(PromptPicture());
  defaultImage_->setGeometry(12, 20, 76, 84);
  // Each button keeps a pointer to its entry in platform::kPromptKeys and captures that entry's
  // answer text, so the table must outlive the dialog.
  for (size_t i = 0; i < std::size(platform::kPromptKeys); ++i) {
    const platform::PromptKey& key = platform::kPromptKeys[i];
    const int left = kButtonLefts[i];
    QPushButton* button = Button(this, key.name, key.caption, left);
    const char* answer = key.key;
    connect(button, &QPushButton::clicked, this, [this, answer] { Answer(answer); });
    // The filter lets keys pressed on a focused button reach KeyPressed before the button acts on
    // them.
    button->installEventFilter(this);
    button->hide();
    buttons_.push_back({button, &key});
  }
  // These are looked up by the names the loop took from kPromptKeys, and Shown dereferences them,
  // so each name must be there. Auth gets no pointer, so keys never answer for it; it answers only
  // when clicked.
  btnCancel_ = findChild<QPushButton*>("BtnCancel");
  btnYes_ = findChild<QPushButton*>("BtnYes");
  btnNo_ = findChild<QPushButton*>("BtnNo");
  btnOk_ = findChild<QPushButton*>("BtnOk");
  setFocusPolicy(Qt::StrongFocus);
}

std::string TKestrovaDialog::ClientAnimationFolder() {
  const std::string folder =
      ReadRegString(platform::Hive::LocalMachine, kClientKey, "INSTALL_DIR", "");
  return folder.empty() ? std::string() : AddTrailingDelimiter(folder) + "AVI/";
}

void TKestrovaDialog::ShowPrompt(std::string_view text, std::string_view flags) {
  flags_ = flags;
  line1_->setText(platform::ToQString(platform::PromptLine(text, 1)));
  line2_->setText(platform::ToQString(platform::PromptLine(text, 2)));
  for (const auto& [button, key] : buttons_) button->setVisible(platform::PromptTakes(flags, *key));
  // Flags "000000005" are longer than 8, so letter '5' picks PIN.AVI; flags "011" are shorter and
  // give '0', PROCESS.AVI.
  SetAnimation(flags.size() > kAnimationFlag ? flags[kAnimationFlag] : '0');
}

void TKestrovaDialog::SetAnimation(char letter) {
  defaultImage_->setVisible(showAvi_);
  if (animationFolder_.empty()) return;
  for (const auto& animation : kAnimations) {
    if (animation.letter != letter) continue;
    const std::string file = animationFolder_ + animation.file;
    std::error_code error;
    // The error_code overload reports a filesystem error as "not a file" instead of throwing;
    // either way animationFile_ keeps its earlier value.
    if (std::filesystem::is_regular_file(file, error)) animationFile_ = file;
  }
}

void TKestrovaDialog::SetShowAVI(bool show) {
  showAvi_ = show;
  defaultImage_->setVisible(show);
}

void TKestrovaDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is always consumed here, so the base handler never rejects the dialog for it and the
  // dialog stays open after answering.
  if (!KeyPressed(event->key())) PromptDialog::keyPressEvent(event);
}

void TKestrovaDialog::reject() {
  // The close answer is sent before the base reject hides the dialog; when PromptCloseKey gives
  // none, nothing is answered.
  if (const platform::PromptKey* key = platform::PromptCloseKey(flags_)) Answer(key->key);
  PromptDialog::reject();
}

bool TKestrovaDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    return KeyPressed(static_cast<QKeyEvent*>(event)->key());
  }
  return PromptDialog::eventFilter(watched, event);
}

bool TKestrovaDialog::KeyPressed(int key) {
  // Return and Enter are consumed even when nothing answers, so they never click the focused
  // button.
  const bool okOrCancel = Shown(btnOk_) || Shown(btnCancel_);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (okOrCancel) Answer("0");
      return true;
    // Escape stands for Cancel (or OK) and for No: each one shown answers, in that order.
    case Qt::Key_Escape:
      // Flags "111" show Cancel and No, so one Escape answers "0" then "2" and raises the callback
      // twice.
      if (okOrCancel) Answer("0");
      if (Shown(btnNo_)) Answer("2");
      return true;
    case Qt::Key_Y:
      if (!Shown(btnYes_)) return false;
      Answer("1");
      return true;
    case Qt::Key_N:
      if (!Shown(btnNo_)) return false;
      Answer("2");
      return true;
    default:
      return false;
  }
}

void TKestrovaDialog::Answer(const char* key) {
  pressedKey_ = key;
  if (OnKestrovaKeyPress) OnKestrovaKeyPress();
}

// isHidden reflects the button's own hide or show, so it holds even while the dialog itself is not
// on screen.
bool TKestrovaDialog::Shown(const QPushButton* button) const { return !button->isHidden(); }
