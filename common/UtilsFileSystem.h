#pragma once

// Thin file and folder routines the programs share. They report failure by their result and
// never raise, except GetFileDateTime for a missing file. Folder listings are sorted by name;
// file masks ("*", "?") match without regard to the case of ASCII letters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime/DateTime.h"

// Entry attributes of a listing. A file listed always; an entry with the hidden, system or
// folder attribute only when that attribute is in the mask. A name beginning with "." is hidden,
// a file nobody may write is read-only.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

// Results of ListFiles: the listing ran to its end; nothing matched; the folder cannot be read.
inline constexpr int kListNoMoreFiles = 18;
inline constexpr int kListFileNotFound = 2;
inline constexpr int kListPathNotFound = 3;

// True when the name matches the mask ignoring case. A mask ending in ".*" also matches the name
// without an extension ("*.*" matches every name).
bool MatchesMask(std::string_view name, std::string_view mask);

// Clears the list and adds folder + "/" + name for every entry of the folder matching the mask
// and the attribute mask, sorted by name. Mode 0 leaves out "." and "..", mode 1 keeps them,
// any other mode adds nothing. Returns kListNoMoreFiles after a listing that found entries,
// kListFileNotFound when none matched, kListPathNotFound when the folder cannot be read.
int ListFiles(std::string_view folder, std::string_view mask, int mode,
              std::vector<std::string>& list, int attributeMask);
int ListFilesAnyAttr(std::string_view folder, std::string_view mask, int mode,
                     std::vector<std::string>& list);
// Mode 1, every attribute.
int ListAllEntries(std::string_view folder, std::string_view mask, std::vector<std::string>& list);

// Appends the text (and CR LF when asked) to the file, creating its folders and the file when
// missing. False on any error; a half-written text is not rolled back.
bool WriteTextFile(std::string_view text, const std::string& fileName, bool addLineBreak);
// Creates or overwrites the file with exactly the text, creating its folders first.
bool SaveTextFile(std::string_view text, const std::string& fileName);
// Appends the text with other writers locked out, creating folders and file when missing.
bool AppendStrToFile(std::string_view text, const std::string& fileName);
// Reads the whole file; true only when all of it was read. `text` holds what was read.
bool LoadFileToStr(const std::string& fileName, std::string& text);

// Marks the file to be deleted at the next restart of the machine: its full name goes into the
// list "DeleteAtRestart.lst" in the program folder with this boot's identifier. False when it
// cannot be marked.
bool DeleteFileAtReboot(const std::string& fileName);
// Deletes the files marked during an earlier boot and drops them from the list; a program calls
// it at start. Returns how many were deleted.
int DeleteFilesMarkedForReboot();

// Size in bytes, -1 when it cannot be read.
int64_t GetFileSizeOrError(const std::string& fileName);
// The local last-write time; 0 when it cannot be expressed. Throws std::system_error when the
// file cannot be found.
TDateTime GetFileDateTime(const std::string& fileName);

// The path with `extension` in place of its file name's last extension, the part from the name's
// last "." on (a name that is only an extension, ".req", has nothing before it); added to a name
// without one.
std::string ChangeFileExt(std::string_view path, std::string_view extension);

// Renames without ever replacing: false when the new name exists or the rename fails.
bool RenameFileNoReplace(const std::string& oldName, const std::string& newName);
