#pragma once

// The window manager's close request for a window that a modal window blocks (the user clicked
// the blocked window's close button): Qt drops it unseen, so that the click does nothing and says
// nothing. The watch hears of it first and tells its owner, who may end the program or say why
// the window stays. On a platform other than X11 (offscreen) it hears nothing.
//
// Thread: the window thread; made, used and freed there.

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class QWidget;

namespace platform {

class BlockedCloseWatch final : public QAbstractNativeEventFilter {
 public:
  // `window` (a top-level widget) outlives the watch; `onClose` is called on the window thread,
  // from the handling of the request, once for each request while a modal window is up.
  BlockedCloseWatch(QWidget& window, std::function<void()> onClose);
  ~BlockedCloseWatch() override;
  BlockedCloseWatch(const BlockedCloseWatch&) = delete;
  BlockedCloseWatch& operator=(const BlockedCloseWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget& window_;
  std::function<void()> onClose_;
  // The atoms of the request; 0 off X11.
  uint32_t wmProtocols_ = 0;
  uint32_t wmDeleteWindow_ = 0;
};

}  // namespace platform
