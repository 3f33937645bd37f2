#pragma once

// Opens what the launcher's buttons and links name: documents with the desktop's program for
// their type, programs started with an argument list, folders and web addresses with the
// desktop's handler. Every failure the user should know of is shown in an error box.
// Thread: the GUI thread only.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <string_view>

#include "platform/dialogs/Dialogs.h"
#include "platform/shell/DesktopShell.h"
#include "tools/install/mediadeck/MediaDeckSettings.h"

class QWidget;

class MediaOpener {
 public:
  // `root` is the medium's root folder; the references must outlive the opener.
  MediaOpener(QString root, platform::DesktopShell& shell, platform::Dialogs& dialogs,
              const MediaDeckSettings& settings);
  MediaOpener(const MediaOpener&) = delete;
  MediaOpener& operator=(const MediaOpener&) = delete;

  // Boxes are shown over this window (may stay nullptr).
  void SetParentWindow(QWidget* window) { window_ = window; }
  const QString& Root() const { return root_; }
  const MediaDeckSettings& Settings() const { return settings_; }

  // A missing file: "Cannot find file" (when errors are shown), false. A document whose type
  // has no program on this desktop: "Unable to find application association for", or for a PDF
  // the medium's viewer started with "-NoRegister" and the file, or the box naming two PDF
  // viewers to install; false in each case. Otherwise a program (no extension or ".exe") is
  // started with `parameters` in its own folder, true when it started, else an error box with the
  // file and the reason; a document is handed to the desktop (true), and should the desktop fail
  // to open it, the error box comes then.
  bool OpenMediaFile(const QString& file, const QStringList& parameters, bool showErrors);
  // A link's file from "qrg.dat", below "Documents\Quick Reference Guides\": a name that
  // would leave that folder gets the "Cannot find file" box.
  bool OpenQuickRefGuide(std::string_view fileName);
  // A folder of the medium (a Windows path below the root), opened with the desktop's handler;
  // false, with the "Cannot find file" box, when it is missing.
  bool OpenMediaFolder(std::string_view windowsPath);
  // A web address, opened with the desktop's handler.
  void OpenAddress(const QString& address);

  // An error box over the window.
  void ShowError(const QString& text);

  // The texts of the boxes.
  static QString CannotFindText(const QString& file);
  static QString NoAssociationText(const QString& file);
  QString NoPdfViewerText() const;
  static QString CannotOpenText(const QString& file, const QString& reason);

 private:
  // Hands the target to the desktop; a failure it reports gets the "Cannot open file" box naming
  // `shown`, when errors are shown.
  void OpenWithDesktop(const QString& shown, const QUrl& target, bool showErrors);

  QString root_;
  platform::DesktopShell& shell_;
  platform::Dialogs& dialogs_;
  const MediaDeckSettings& settings_;
  QWidget* window_ = nullptr;
};
