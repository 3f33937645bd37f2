#pragma once

// Opening documents, folders and web addresses with the desktop's handler, and starting
// programs, behind an interface so that tests record what a window would open. Programs are
// always started with an argument list, never through a shell. Thread: the GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QUrl;

namespace platform {

class DesktopShell {
 public:
  // How an open ended: empty when the target was opened, else the reason it was not.
  using OpenEnded = std::function<void(const QString& failure)>;

  virtual ~DesktopShell() = default;
  // Opens the document, folder or address with the desktop's handler for its type, without
  // waiting: `ended` runs once the desktop's opener has ended (at once when it cannot start,
  // else later from the event loop), never after the shell is gone.
  virtual void Open(const QUrl& target, OpenEnded ended) = 0;
  // Starts the program with the arguments in `workingFolder`, without waiting. False with the
  // reason when it cannot start (not found, not executable, made for another system).
  virtual bool Start(const QString& program, const QStringList& arguments,
                     const QString& workingFolder, QString& reason) = 0;
  // The program the desktop opens files of this file's type with; empty when none is
  // registered.
  virtual QString AssociatedProgram(const QString& file) = 0;
};

// The desktop's own handlers: its opener "xdg-open", QProcess, and the XDG default application of
// the file's MIME type ("xdg-mime query default"). The opener is watched to its end (on some
// desktops it runs as long as the program it started), so its failure is known.
class SystemShell final : public DesktopShell {
 public:
  SystemShell() = default;
  // Openers still running are ended without their callbacks; what they started runs on.
  ~SystemShell() override;
  SystemShell(const SystemShell&) = delete;
  SystemShell& operator=(const SystemShell&) = delete;

  void Open(const QUrl& target, OpenEnded ended) override;
  bool Start(const QString& program, const QStringList& arguments, const QString& workingFolder,
             QString& reason) override;
  QString AssociatedProgram(const QString& file) override;

 private:
  QObject openers_;  // the running openers' parent
};

// The reason for an exit code of the desktop's opener, as "xdg-open" gives them (1 a wrong call,
// 2 a missing file, 3 no program for it, 4 its program failed); empty for 0.
QString OpenerFailure(int exitCode);

// The program of a desktop entry's "Exec=" line in its "[Desktop Entry]" group: the first word,
// unquoted; empty when there is none. Field codes ("%f") and the other words are left out.
QString DesktopEntryProgram(const QString& entryText);

}  // namespace platform
