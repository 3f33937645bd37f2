#include "platform/paycontrol/qt/QtEventPoster.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

void QtEventPoster::Post(Task task) {
  QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

void ProcessPendingEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

}  // namespace platform
