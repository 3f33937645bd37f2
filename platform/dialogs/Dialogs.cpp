#include "platform/dialogs/Dialogs.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace platform {

namespace {

std::string LocalName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// Runs the box modally. Over a window that stays on top the box stays on top too: the window
// manager would otherwise keep it beneath that window and the program's other such windows.
int RunBox(QMessageBox& box, const QWidget* parent) {
  if (parent != nullptr && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  }
  return box.exec();
}

}  // namespace

void QtDialogs::Message(QWidget* parent, MessageIcon icon, const QString& caption,
                        const QString& text) {
  static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Critical, QMessageBox::Warning,
                                                 QMessageBox::Information};
  QMessageBox box(kIcons[static_cast<int>(icon)], caption, text, QMessageBox::Ok, parent);
  RunBox(box, parent);
}

bool QtDialogs::Ask(QWidget* parent, const QString& caption, const QString& question) {
  QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No,
                  parent);
  return RunBox(box, parent) == QMessageBox::Yes;
}

std::string QtDialogs::OpenFileName(QWidget* parent, const QString& filter) {
  return LocalName(
      QFileDialog::getOpenFileName(parent, QString(), QString(), QtFileFilter(filter)));
}

std::string QtDialogs::SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& defaultExtension, const QString& defaultName) {
  QFileDialog dialog(parent, title, QString(), QtFileFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(defaultExtension);
  if (!defaultName.isEmpty()) dialog.selectFile(defaultName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return LocalName(dialog.selectedFiles().first());
}

std::string QtDialogs::FolderName(QWidget* parent, const std::string& start) {
  return LocalName(
      QFileDialog::getExistingDirectory(parent, QString(), QFile::decodeName(start.c_str())));
}

bool QtDialogs::Run(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList descriptions;
  for (qsizetype index = 0; index < parts.size(); index += 2)
    if (!parts[index].isEmpty()) descriptions.append(parts[index]);
  return descriptions.join(QStringLiteral(";;"));
}

}  // namespace platform
