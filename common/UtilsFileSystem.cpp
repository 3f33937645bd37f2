/*
 * Wraps POSIX file calls in helpers that report failure by their result. They cover wildcard
 * matching and sorted folder listings, whole-file reads and writes, file size and time, extension
 * changes, a no-replace rename, and a list of files to delete after the machine restarts. Every
 * write goes through OpenForWriting, which creates missing parent folders, and WriteFile, which
 * takes an exclusive flock only for appends. The reboot list pairs each file with the Linux boot
 * identifier of the boot that marked it. Marking and cleanup both hold a separate lock file, so a
 * cleanup never drops a mark appended while it rewrites the list.
 */
#include "common/UtilsFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Folders.h"
#include "platform/files/ReplaceFile.h"

namespace {

bool MatchFrom(std::string_view name, std::string_view mask) {
  // Iterative wildcard match: on a mismatch, let the last "*" swallow one more character.
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  // For "aXbXc" against "a*b*c", the first "*" starts by taking nothing, fails on "X" against "b",
  // then takes "X" and goes on. The second "*" does the same before "c".
  while (n < name.size()) {
    // A '?' takes exactly one character, never none. ASCII letters are compared lower-cased.
    if (m < mask.size() && (mask[m] == '?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars match an empty rest, so "" matches "*", while "a" never matches the empty mask.
  return m == mask.size();
}

int AttributesOf(const std::string& path, std::string_view name) {
  struct stat info {};
  int attributes = 0;
  // stat follows symbolic links. When it fails, only the hidden test below can set a bit.
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) attributes |= faDirectory;
    // Read-only means no write bit for owner, group or others, whoever runs the program.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= faReadOnly;
  }
  // The length test spares ".", and ".." is spared by name.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= faHidden;
  return attributes;
}

// Opens for writing, creating the folders of the name and the file when missing.
int OpenForWriting(const std::string& fileName, int extraFlags) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags;
  platform::FileSystem& files = platform::FileSystem::Current();
  int fd = files.Open(fileName.c_str(), flags, 0644);
  // Only a missing folder triggers the retry. The error from create_directories is ignored because
  // the second open reports the outcome. The 0644 mode is still reduced by the umask.
  if (fd < 0 && errno == ENOENT) {
    std::error_code ignored;
    const auto parent = std::filesystem::path(fileName).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    fd = files.Open(fileName.c_str(), flags, 0644);
  }
  return fd;
}

bool WriteFile(const std::string& fileName, std::string_view first, std::string_view second,
               int extraFlags) {
  platform::UniqueFd fd(OpenForWriting(fileName, extraFlags));
  if (!fd.valid()) return false;
  // Appenders lock other appenders out so that two texts never interleave.
  const bool locked = (extraFlags & O_APPEND) == 0 || flock(fd.get(), LOCK_EX) == 0;
  const bool written =
      locked && platform::WriteAll(fd.get(), first) && platform::WriteAll(fd.get(), second);
  // Close runs first, even after a failed write, and its result counts, so an error reported at
  // close fails the call.
  return fd.Close() && written;
}

constexpr const char* kRebootList = "DeleteAtRestart.lst";

std::string RebootListName() { return platform::ProgramFolder() + kRebootList; }

// Taken by the marking and by the start-up rewrite, which replaces the list by rename and so
// cannot lock the list itself.
platform::FileLock LockRebootList() { return platform::FileLock(RebootListName() + ".lock"); }

std::string BootId() {
  std::string id;
  // The kernel gives each boot a new identifier. An unreadable file leaves it empty, which both
  // callers treat as failure.
  LoadFileToStr("/proc/sys/kernel/random/boot_id", id);
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (MatchFrom(name, mask)) return true;
  // "abc" against "abc.*" fails the plain match, has no dot, and then matches "abc".
  return mask.ends_with(".*") && name.find('.') == std::string_view::npos &&
         MatchFrom(name, mask.substr(0, mask.size() - 2));
}

int ListFiles(std::string_view folder, std::string_view mask, int mode,
              std::vector<std::string>& list, int attributeMask) {
  list.clear();
  const std::string prefix = folder.empty() ? std::string() : AddTrailingDelimiter(folder);
  // An empty folder lists the current one with bare names. Any other folder gets exactly one
  // trailing "/" before each name.
  DIR* dir = opendir(folder.empty() ? "." : prefix.c_str());
  if (dir == nullptr) return kListPathNotFound;
  // Only attributes left out of the mask are excluded, and read-only and archive are never
  // filtered. With mask 0, hidden entries and folders, "." and ".." included, are dropped.
  const int excluded = (faHidden | faSysFile | faVolumeID | faDirectory) & ~attributeMask;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!MatchesMask(name, mask)) continue;
    if ((AttributesOf(prefix + std::string(name), name) & excluded) != 0) continue;
    names.emplace_back(name);
  }
  closedir(dir);
  // The result depends on matches before the mode applies, so mode 2, or mode 0 with only "." and
  // "..", returns kListNoMoreFiles with an empty list.
  if (names.empty()) return kListFileNotFound;
  // readdir order is arbitrary. Sorting by byte value puts "C.log" before "a.txt".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const bool dots = name == "." || name == "..";
    if (mode == 1 || (mode == 0 && !dots)) list.push_back(prefix + name);
  }
  return kListNoMoreFiles;
}

int ListFilesAnyAttr(std::string_view folder, std::string_view mask, int mode,
                     std::vector<std::string>& list) {
  return ListFiles(folder, mask, mode, list, faAnyFile);
}

int ListAllEntries(std::string_view folder, std::string_view mask, std::vector<std::string>& list) {
  return ListFiles(folder, mask, 1, list, faAnyFile);
}

bool WriteTextFile(std::string_view text, const std::string& fileName, bool addLineBreak) {
  return WriteFile(fileName, text, addLineBreak ? "\r\n" : "", O_APPEND);
}

bool SaveTextFile(std::string_view text, const std::string& fileName) {
  return WriteFile(fileName, text, {}, O_TRUNC);
}

bool AppendStrToFile(std::string_view text, const std::string& fileName) {
  return WriteFile(fileName, text, {}, O_APPEND);
}

bool LoadFileToStr(const std::string& fileName, std::string& text) {
  text.clear();
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // If fstat fails, the loop never runs and the result is false with an empty text.
  bool whole = fstat(fd, &info) == 0;
  // Read to the end, not just the stated size: files of /proc state none.
  text.resize(static_cast<size_t>(info.st_size) + 1);
  size_t got = 0;
  while (whole) {
    // The buffer starts one byte past the stated size, so a complete read still has room to see
    // end of file without growing. A /proc file stating 0 starts at 1 byte and doubles to 2, 4, 8.
    if (got == text.size()) text.resize(text.size() * 2);
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  close(fd);
  // A file that shrank below its stated size while being read also gives false.
  return whole && got >= static_cast<size_t>(info.st_size);
}

bool DeleteFileAtReboot(const std::string& fileName) {
  const std::string boot = BootId();
  std::error_code error;
  const std::string path = std::filesystem::absolute(fileName, error).string();
  // The absolute path makes the mark independent of the current folder. A newline would break the
  // one-line-per-entry format, and without a boot identifier a mark could not be dated.
  if (boot.empty() || error || path.find('\n') != std::string::npos) return false;
  // Holding the list lock keeps this append out of a rewrite in progress. AppendStrToFile
  // additionally flocks the list file.
  const platform::FileLock lock = LockRebootList();
  return lock.Locked() && AppendStrToFile(boot + "\t" + path + "\n", RebootListName());
}

int DeleteFilesMarkedForReboot() {
  const std::string boot = BootId();
  const std::string listName = RebootListName();
  std::string list;
  // A missing list returns 0 without creating the lock file.
  if (boot.empty() || GetFileSizeOrError(listName) < 0) return 0;
  const platform::FileLock lock = LockRebootList();
  if (!lock.Locked() || !LoadFileToStr(listName, list)) return 0;
  int deleted = 0;
  std::string kept;
  size_t start = 0;
  // Each line reads "boot<TAB>path". A line without a tab is dropped.
  for (size_t end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view entry(list.data() + start, end - start);
    const size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) continue;
    // Marks from the present boot are kept for a later run. Another boot's file is unlinked, and
    // its line is not kept whether or not the unlink succeeded.
    if (entry.substr(0, tab) == boot) {
      kept.append(entry).append("\n");
    } else if (unlink(std::string(entry.substr(tab + 1)).c_str()) == 0) {
      ++deleted;
    }
  }
  // Through a copy and a rename, so a failure or a crash leaves the old list whole.
  std::string ignored;
  // The lock is still held, so markers waiting on it append to the replaced list. The
  // replacement's result is not used.
  platform::ReplaceFile(listName, kept, ignored);
  return deleted;
}

int64_t GetFileSizeOrError(const std::string& fileName) {
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

TDateTime GetFileDateTime(const std::string& fileName) {
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) {
    throw std::system_error(errno, std::generic_category(), fileName);
  }
  std::tm local{};
  // localtime_r applies the local zone and daylight saving. If it fails, the result is 0.
  if (localtime_r(&info.st_mtim.tv_sec, &local) == nullptr) return 0;
  TDateTime result = 0;
  // tm_sec can be 60 for a leap second, so it is capped at 59. Nanoseconds truncate to
  // milliseconds: 250'000'000 gives 250.
  if (!platform::TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                                   static_cast<int>(info.st_mtim.tv_nsec / 1'000'000), result)) {
    return 0;
  }
  return result;
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
  // With no '/', rfind gives npos, and adding 1 wraps to 0.
  const size_t nameStart = path.rfind('/') + 1;  // 0 when there is no folder
  const size_t dot = path.rfind('.');
  // A dot before nameStart belongs to a folder: in "/in.d/pos1" the dot at 3 precedes 6, so the
  // extension is appended.
  const size_t end = dot != std::string_view::npos && dot >= nameStart ? dot : path.size();
  return std::string(path.substr(0, end)) + std::string(extension);
}

bool RenameFileNoReplace(const std::string& oldName, const std::string& newName) {
  if (renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL or ENOSYS means the file system or kernel lacks the flag. Any other error, EEXIST
  // included, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  struct stat info {};
  // Folders cannot be hard-linked, so they stop here. lstat looks at a symbolic link itself.
  if (lstat(oldName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  if (link(oldName.c_str(), newName.c_str()) != 0) return false;
  // If unlink fails, both names remain and the result is false.
  return unlink(oldName.c_str()) == 0;
}
