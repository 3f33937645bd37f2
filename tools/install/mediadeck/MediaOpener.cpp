/*
 * Carries out the opener's requests: each one ends by starting a program through the shell,
 * handing a URL to the desktop, or showing an error box through the dialogs. OpenMediaFile does
 * most of the work. It checks that the file exists, then its extension decides between starting it
 * as a program and opening it as a document. A document whose type has no usable program falls
 * back to the medium's PDF viewer through a second OpenMediaFile call. Desktop opens report
 * failure through a callback that may run later, so their box can come after the call has already
 * returned true.
 */
#include "tools/install/mediadeck/MediaOpener.h"

#include <QFileInfo>
#include <QUrl>

#include "platform/widgets/AnsiQString.h"
#include "tools/install/mediadeck/ReleaseMedium.h"

namespace {

constexpr char kErrorCaption[] = "Error";

}  // namespace

MediaOpener::MediaOpener(QString root, platform::DesktopShell& shell, platform::Dialogs& dialogs,
                         const MediaDeckSettings& settings)
    : root_(std::move(root)), shell_(shell), dialogs_(dialogs), settings_(settings) {}

QString MediaOpener::CannotFindText(const QString& file) { return "Cannot find file: \n\n" + file; }

QString MediaOpener::NoAssociationText(const QString& file) {
  return "Unable to find application association for " + file;
}

QString MediaOpener::NoPdfViewerText() const {
  return "You need to install a PDF Viewer to open this file.\n\nAdobe Acrobat Reader (30MB) " +
         settings_.adobeReaderDownload + "\nFoxit PDF Viewer (1.5MB) " +
         settings_.foxitReaderDownload;
}

QString MediaOpener::CannotOpenText(const QString& file, const QString& reason) {
  return "Cannot open file: \n\n" + file + "\n\n" + reason;
}

// window_ may be nullptr, and then the box has no parent.
void MediaOpener::ShowError(const QString& text) {
  dialogs_.Message(window_, platform::MessageIcon::Error, kErrorCaption, text);
}

bool MediaOpener::OpenMediaFile(const QString& file, const QStringList& parameters,
                                bool showErrors) {
  const QFileInfo info(file);
  if (!info.exists()) {
    if (showErrors) ShowError(CannotFindText(file));
    return false;
  }
  // The dot is added and the suffix lower-cased, so "GUIDE1.PDF" gives ".pdf". A file with no
  // suffix gives an empty extension and is treated as a program.
  const QString extension = info.suffix().isEmpty() ? QString() : "." + info.suffix().toLower();
  const bool isProgram = extension.isEmpty() || extension == ".exe";
  if (!isProgram) {
    const QString program = shell_.AssociatedProgram(file);
    // A program that is registered but no longer exists counts as no program.
    if (program.isEmpty() || !QFileInfo::exists(program)) {
      // With errors off, even the PDF viewer fallback is skipped.
      if (!showErrors) return false;
      if (extension != ".pdf") {
        ShowError(NoAssociationText(file));
      } else if (const QString viewer = MediumPath(root_, kPdfViewer); QFileInfo::exists(viewer)) {
        // Arguments travel as a list: the path needs no quotation marks.
        OpenMediaFile(viewer, {"-NoRegister", file}, true);
      } else {
        ShowError(NoPdfViewerText());
      }
      // The result is false even when the medium's viewer did start.
      return false;
    }
  }
  if (!isProgram) {
    // The result is true as soon as the file is handed over, because the desktop's failure comes
    // later through the callback.
    OpenWithDesktop(file, QUrl::fromLocalFile(file), showErrors);
    return true;
  }
  QString reason;
  // The working folder is the program's own folder. `reason` receives the shell's message when the
  // start fails.
  const bool started = shell_.Start(file, parameters, info.absolutePath(), reason);
  if (!started && showErrors) ShowError(CannotOpenText(file, reason));
  return started;
}

bool MediaOpener::OpenQuickRefGuide(std::string_view fileName) {
  // A name that would leave the guides folder never reaches the file system. Its box joins the
  // folder and the name with "/".
  if (!IsConfinedMediumName(fileName)) {
    ShowError(
        CannotFindText(MediumPath(root_, kQuickRefFolder) + "/" + platform::ToQString(fileName)));
    return false;
  }
  // The path is joined in Windows form, and MediumPath maps it onto the medium's real folder.
  const std::string path = std::string(kQuickRefFolder) + "\\" + std::string(fileName);
  return OpenMediaFile(MediumPath(root_, path), {}, true);
}

bool MediaOpener::OpenMediaFolder(std::string_view windowsPath) {
  const QString folder = MediumPath(root_, windowsPath);
  // isDir makes a plain file with the folder's name count as missing.
  if (!QFileInfo(folder).isDir()) {
    ShowError(CannotFindText(folder));
    return false;
  }
  OpenWithDesktop(folder, QUrl::fromLocalFile(folder), true);
  return true;
}

void MediaOpener::OpenAddress(const QString& address) {
  OpenWithDesktop(address, QUrl(address), true);
}

void MediaOpener::OpenWithDesktop(const QString& shown, const QUrl& target, bool showErrors) {
  // The callback captures `this`, so the opener must still exist when the shell calls it. An empty
  // failure text means the open succeeded.
  shell_.Open(target, [this, shown, showErrors](const QString& failure) {
    if (!failure.isEmpty() && showErrors) ShowError(CannotOpenText(shown, failure));
  });
}
