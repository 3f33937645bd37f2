#pragma once

// A desktop that records what it is asked to open or start, answers file-type associations
// from a table, and succeeds unless told to refuse. Test support only.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "platform/shell/DesktopShell.h"
#include "testing/QtPrinters.h"

namespace testing_support {

class RecordingShell final : public platform::DesktopShell {
 public:
  struct Started {
    QString program;
    QStringList arguments;
    QString workingFolder;
  };

  // Ends at once, as told by `refusal`; with `endLater` the test ends it by `openEnds`.
  void Open(const QUrl& target, OpenEnded ended) override {
    opened.push_back(target);
    if (endLater) {
      openEnds.push_back(std::move(ended));
    } else {
      ended(refusal);
    }
  }
  bool Start(const QString& program, const QStringList& arguments, const QString& workingFolder,
             QString& reason) override {
    started.push_back({program, arguments, workingFolder});
    if (refusal.isEmpty()) return true;
    reason = refusal;
    return false;
  }
  // By the file's extension in lower case, with its dot (".pdf").
  QString AssociatedProgram(const QString& file) override {
    const qsizetype dot = file.lastIndexOf('.');
    return dot < 0 ? QString() : associations.value(file.mid(dot).toLower());
  }

  QMap<QString, QString> associations;
  QString refusal;  // when set, every open and start fails with this reason
  bool endLater = false;
  std::vector<OpenEnded> openEnds;  // of the opens left to end later
  std::vector<QUrl> opened;
  std::vector<Started> started;
};

}  // namespace testing_support
