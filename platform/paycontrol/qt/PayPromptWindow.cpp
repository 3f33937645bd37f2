#include "platform/paycontrol/qt/PayPromptWindow.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "platform/widgets/AnsiQString.h"

namespace platform {
namespace {

// Horizontal and vertical place of each DialogPosition: 0 start, 1 middle, 2 end.
struct TPlace {
  std::string_view name;
  int column, row;
};
constexpr TPlace kPlaces[] = {
    {"TopLeft", 0, 0},    {"TopCenter", 1, 0},    {"TopRight", 2, 0},
    {"MidLeft", 0, 1},    {"Center", 1, 1},       {"MidRight", 2, 1},
    {"BottomLeft", 0, 2}, {"BottomCenter", 1, 2}, {"BottomRight", 2, 2},
};

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

QFont DisplayFont() {
  QFont font("Courier New");
  font.setBold(true);
  font.setPixelSize(19);
  return font;
}

}  // namespace

QPoint PromptPlace(const QRect& area, QSize size, std::string_view position, int x, int y) {
  const auto* found = std::ranges::find_if(
      kPlaces, [position](const TPlace& place) { return SameName(place.name, position); });
  const TPlace place = found == std::end(kPlaces) ? kPlaces[4] : *found;
  const int left = area.left() + place.column * (area.width() - size.width()) / 2;
  const int top = area.top() + place.row * (area.height() - size.height()) / 2;
  return {left + x, top + y};
}

PayPromptWindow::PayPromptWindow() {
  setObjectName("PayPromptWindow");
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  // Each prompt's lines and buttons decide its size, which the user cannot change.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(8);
  for (int i = 0; i < 2; ++i) {
    lines_[i] = new QLabel(this);
    lines_[i]->setObjectName(QString("LblDisplayLine%1").arg(i + 1));
    lines_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lines_[i]->setAlignment(Qt::AlignCenter);
    lines_[i]->setFont(DisplayFont());
    lines_[i]->setMinimumWidth(lines_[i]->fontMetrics().horizontalAdvance(QString(22, 'W')));
    lines_[i]->setMinimumHeight(lines_[i]->fontMetrics().height() + 12);
    layout->addWidget(lines_[i]);
  }
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  for (const PromptKey& key : kPromptKeys) {
    auto* button = new QPushButton(key.caption, this);
    button->setObjectName(key.name);
    button->setAutoDefault(false);
    const PromptKey* pressed = &key;
    connect(button, &QPushButton::clicked, this, [this, pressed] { Answer(pressed->key); });
    row->addWidget(button);
    buttons_.push_back({button, &key});
  }
}

void PayPromptWindow::ShowPrompt(const PayPrompt& prompt, PayControlScreen::KeyHandler onKey) {
  onKey_ = std::move(onKey);
  flags_ = prompt.flags;
  setWindowTitle(ToQString(prompt.title));
  for (int i = 0; i < 2; ++i) lines_[i]->setText(ToQString(PromptLine(prompt.text, i + 1)));
  for (const auto& [button, key] : buttons_) button->setVisible(PromptTakes(prompt.flags, *key));
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(PromptPlace(screen->availableGeometry(), frameGeometry().size(), prompt.position, prompt.x,
                     prompt.y));
  }
  show();
  raise();
  activateWindow();
}

void PayPromptWindow::reject() {
  // Answered, the prompt stays until the control hides it, as when its button is clicked. Hidden
  // here, the control's next display would show it again at once: the program then hands the
  // focus its main window gets back to that prompt, and keeps it there once the prompt goes.
  if (const PromptKey* key = PromptCloseKey(flags_)) {
    Answer(key->key);
    return;
  }
  PromptDialog::reject();
}

void PayPromptWindow::Answer(const char* key) {
  // A copy: the handler may show the next prompt, which replaces it.
  const PayControlScreen::KeyHandler onKey = onKey_;
  if (onKey) onKey(key);
}

}  // namespace platform
