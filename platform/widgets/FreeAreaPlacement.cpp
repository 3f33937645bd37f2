#include "platform/widgets/FreeAreaPlacement.h"

#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace platform {
namespace {

// Shrinks the window as far as the free area needs, `margins` (its frame) included, and centres
// the frame there.
void Centre(QWidget& window, const QRect& room, const QMargins& margins) {
  window.resize(window.size().boundedTo(room.size().shrunkBy(margins)));
  const QRect whole(QPoint(), window.size().grownBy(margins));
  // A window's position is its frame's.
  window.move(room.center() - whole.center());
}

// A frame the free area does not hold is fitted into it.
void FitFrame(QWidget& window) {
  const QScreen* screen = window.screen();
  const QRect frame = window.frameGeometry();
  if (screen == nullptr || screen->availableGeometry().contains(frame)) return;
  const QRect inner = window.geometry();
  Centre(window, screen->availableGeometry(),
         QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                  frame.right() - inner.right(), frame.bottom() - inner.bottom()));
}

// Watches the window until the window manager has framed it, fits it, and goes.
class FrameWatch final : public QObject {
 public:
  explicit FrameWatch(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Paint:
        break;
      default:
        return false;
    }
    if (window_.frameGeometry() == window_.geometry()) return false;
    window_.removeEventFilter(this);
    // Once the event has been handled: the window is not resized while it paints.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!(window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            FitFrame(window_);
          deleteLater();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

void PlaceInFreeArea(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  Centre(window, screen->availableGeometry(), QMargins());
  new FrameWatch(window);
}

}  // namespace platform
