#pragma once

// The modal messages, questions and file dialogs of the window programs, behind an interface so
// that tests answer and record them instead of a user. Thread: the GUI thread only.
//
// File and folder names are the local file system's bytes, as the programs keep every path.

#include <QString>
#include <string>

class QDialog;
class QWidget;

namespace platform {

enum class MessageIcon { Error, Warning, Information };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal message box with the icon and one OK button, over `parent` (may be nullptr);
  // returns when it is closed.
  virtual void Message(QWidget* parent, MessageIcon icon, const QString& caption,
                       const QString& text) = 0;
  // A question answered Yes (true) or No.
  virtual bool Ask(QWidget* parent, const QString& caption, const QString& question) = 0;
  // The file chosen to open; empty when cancelled. `filter` is written as description and mask
  // pairs: "Log Files (*.log)|*.log|All Files (*.*)|*.*".
  virtual std::string OpenFileName(QWidget* parent, const QString& filter) = 0;
  // The file chosen to write; empty when cancelled. The dialog starts with `defaultName`
  // chosen when one is given. A name typed without an extension gets `defaultExtension` (no
  // dot) when one is given.
  virtual std::string SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& defaultExtension, const QString& defaultName) = 0;
  // The folder chosen, starting at `start`; empty when cancelled.
  virtual std::string FolderName(QWidget* parent, const std::string& start) = 0;
  // Shows a window of the program modally; true when it was closed with OK.
  virtual bool Run(QDialog& dialog) = 0;
};

// The desktop's message boxes and file dialogs (Qt's own).
class QtDialogs final : public Dialogs {
 public:
  void Message(QWidget* parent, MessageIcon icon, const QString& caption,
               const QString& text) override;
  bool Ask(QWidget* parent, const QString& caption, const QString& question) override;
  std::string OpenFileName(QWidget* parent, const QString& filter) override;
  std::string SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                           const QString& defaultExtension, const QString& defaultName) override;
  std::string FolderName(QWidget* parent, const std::string& start) override;
  bool Run(QDialog& dialog) override;
};

// A filter of description and mask pairs as Qt writes it: "Log Files (*.log)|*.log|All Files
// (*.*)|*.*" becomes "Log Files (*.log);;All Files (*.*)" (the descriptions carry the masks).
QString QtFileFilter(const QString& filter);

}  // namespace platform
