#pragma once

// The release medium as the launcher sees it: the files and folders below its root (the
// program's own folder), named by the medium's Windows paths, which stay data and are mapped to
// local files without regard to case, and the quick-reference-guide list "qrg.dat".

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Medium paths, relative to the root.
inline constexpr std::string_view kQuickRefListFile = "qrg.dat";
inline constexpr std::string_view kReleaseTitleFile = "release.dat";
inline constexpr std::string_view kReleaseNotesFile = "release_notes.rtf";
inline constexpr std::string_view kGeneralInfoFile = "general_info.rtf";
inline constexpr std::string_view kDocumentsFolder = "Documents\\";
inline constexpr std::string_view kQuickRefFolder = "Documents\\Quick Reference Guides";
inline constexpr std::string_view kSuiteSetup = "Software\\Installer\\Kestrova Setup.exe";
inline constexpr std::string_view kServerSetup = "Software\\VyrSRVLite\\VyrSRVLiteSetup.exe";
inline constexpr std::string_view kPdfViewer = "Software\\PDFViewer\\FoxitReader.exe";

// The window has nine guide links; the list table keeps room for 13 as the form did.
inline constexpr int kQuickRefLinks = 9;
inline constexpr int kQuickRefFiles = 13;

// One line of "qrg.dat": "caption:file name", split at the first ":".
struct QuickRefGuide {
  std::string caption;
  std::string fileName;
};

// The lines of the list in order; a line without ":" gives none (no link). A line with ":" and
// nothing after it still gives its caption.
std::vector<std::optional<QuickRefGuide>> ParseQuickRefGuides(std::string_view text);

// True when a guide's file name stays inside the guides' folder: not empty, not absolute, no
// drive, no ".." part.
bool IsConfinedMediumName(std::string_view name);

// The local path of a medium path below `root` (a folder, with or without a trailing "/"): each
// "\"- or "/"-separated part is the entry of that name, found without case when no entry has
// it exactly; parts that find nothing are kept as written, so the path names where the file
// would be. Bytes of the medium path are Windows-1252.
QString MediumPath(const QString& root, std::string_view windowsPath);
