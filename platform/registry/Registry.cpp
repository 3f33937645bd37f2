/*
 * Keeps one registry hive as a text file and answers every read and change straight from that
 * file. Reads take a shared flock on a separate lock file, parse the whole file into a RegHive and
 * answer from it. Changes go through Modify: it checks that the folder and file can be written,
 * takes the exclusive lock, rereads the hive, applies an edit and replaces the file whole.
 * HiveStamp records device, inode, size and modification time so callers can tell whether the file
 * was replaced. Each Registry keeps its latest message in lastError_, which reads and Modify clear
 * before they start.
 */
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files/FileSystem.h"
#include "platform/files/Folders.h"
#include "platform/files/ReplaceFile.h"

namespace platform {
namespace {

// Builds messages such as "cannot open <path>: No such file or directory"; it must run before any
// other call can change errno.
std::string ErrnoText(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Folds the modification time into nanoseconds: 12 s and 5 ns give 12000000005. Device and inode
// take part, so a file put in place by rename can differ from the old one even when its size and
// time are equal.
HiveStamp StampOf(const struct stat& st) {
  return HiveStamp{st.st_dev, st.st_ino, st.st_size,
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// An unset variable and one set to "" both come back empty, so DefaultFolder treats the two alike.
std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// An flock held on the lock file beside the hive for the object's life. The hive itself is
// replaced by rename, so the lock lives on a file that is never replaced.
class HiveLock {
 public:
  // O_CREAT lets the first caller create the lock file with mode 0600, like the hive; O_CLOEXEC
  // keeps the descriptor, and with it the lock, out of programs this process starts.
  HiveLock(const std::string& lockPath, bool exclusive) {
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A reader in a folder it may not write still reads: the rename keeps each read whole.
    if (fd_ < 0 && !exclusive) return;
    // A writer that cannot open the lock file records the error, and Modify then fails before
    // reading anything.
    if (fd_ < 0) {
      error_ = ErrnoText("cannot open the lock file", lockPath);
      return;
    }
    // flock blocks until the lock is granted. A signal that interrupts the wait gives EINTR, and
    // the loop waits again rather than going on unlocked. Any other error leaves error_ set with
    // the descriptor still open, so the destructor still closes it.
    while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        error_ = ErrnoText("cannot lock", lockPath);
        return;
      }
    }
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  // Bound to scope: Read holds the lock for one read, and Modify for its whole read, edit and
  // replace.
  ~HiveLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  // Empty on success, and also when a shared lock's file could not be opened, because that reader
  // goes on without a lock.
  const std::string& Error() const { return error_; }

 private:
  // Stays -1 when open fails, which the destructor checks before closing.
  int fd_ = -1;
  std::string error_;
};

}  // namespace

// Reads DefaultFolder() now, so later changes to the environment do not move this object's files.
Registry::Registry(Hive hive) : Registry(hive, DefaultFolder()) {}

Registry::Registry(Hive hive, std::string folder) : hive_(hive), folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  path_ = folder_ + (hive_ == Hive::LocalMachine ? "/HKLM.reg" : "/HKCU.reg");
  lockPath_ = path_ + ".lock";
}

// A set, non-empty QUILLANE_REGISTRY_DIR wins; otherwise "registry" is appended to the user's
// config folder. The folder is not created here; IsWritable makes it before the first write.
std::string Registry::DefaultFolder() {
  std::string folder = EnvOrEmpty("QUILLANE_REGISTRY_DIR");
  if (!folder.empty()) return folder;
  return UserConfigFolder() + "registry";
}

// The long name heads the sections in the file, as in [HKEY_LOCAL_MACHINE\Software]. Every read
// and Modify starts from this hive, so a missing file reads as an empty hive.
RegHive Registry::EmptyHive() const {
  return hive_ == Hive::LocalMachine ? RegHive("HKEY_LOCAL_MACHINE", "HKLM")
                                     : RegHive("HKEY_CURRENT_USER", "HKCU");
}

// Returns false so callers can write either return Fail(...) or cond || Fail(...).
bool Registry::Fail(std::string message) {
  lastError_ = std::move(message);
  return false;
}

// Takes no lock: writes replace the hive by rename, so stat sees either the old file or the new
// one.
std::optional<HiveStamp> Registry::Stamp() {
  lastError_.clear();
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) return StampOf(st);
  // A missing file, or a path that runs through something other than a folder, is a hive never
  // written. It gives the empty stamp, not a failure.
  if (errno == ENOENT || errno == ENOTDIR) return HiveStamp{};
  Fail(ErrnoText("cannot reach", path_));
  return std::nullopt;
}

// The shared lock keeps this read from overlapping a writer's read-modify-write; any number of
// readers may hold it together.
bool Registry::Read(RegHive& hive, HiveStamp* stamp) {
  HiveLock lock(lockPath_, false);
  return ReadLocked(hive, stamp);
}

bool Registry::ReadLocked(RegHive& hive, HiveStamp* stamp) {
  lastError_.clear();
  UniqueFd fd = OpenFile(path_, O_RDONLY);
  if (!fd.valid()) {
    if (stamp != nullptr) *stamp = HiveStamp{};
    // A missing file gives true, with the hive left as passed in and the empty stamp. The test
    // relies on errno as OpenFile left it, so nothing may run between the two.
    return errno == ENOENT || errno == ENOTDIR || Fail(ErrnoText("cannot open", path_));
  }
  struct stat st {};
  // fstat on the open descriptor, so the size and stamp belong to the very file being read.
  if (fstat(fd.get(), &st) != 0) return Fail(ErrnoText("cannot read", path_));
  if (stamp != nullptr) *stamp = StampOf(st);
  // The size is checked before any memory is allocated. kMaxHiveSize is 64 << 20, or 67108864
  // bytes, so a larger file is refused without reserving room for it.
  if (static_cast<uint64_t>(st.st_size) > kMaxHiveSize)
    return Fail(path_ + " is too large to be a hive");
  // Not cleared first: a hive of full scratch pads is tens of megabytes, all read over.
  const auto size = static_cast<size_t>(st.st_size);
  const auto text = std::make_unique_for_overwrite<char[]>(size);
  size_t got = 0;
  // Reads go through FileSystem::Current() so the file system can be swapped. A short read loops
  // on; end of file before size bytes stops the loop, and only the bytes that arrived are parsed.
  while (got < size) {
    const ssize_t n = FileSystem::Current().Read(fd.get(), text.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrnoText("cannot read", path_));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  std::vector<std::string> problems;
  // Parse lists the lines it could not read in problems and keeps the rest of the hive.
  hive.Parse(std::string_view(text.get(), got), problems);
  // Only the first problem is kept, with a count of the rest: three problems give "<path> <first>
  // (and 2 more)". The read still returns true.
  if (!problems.empty()) {
    lastError_ = path_ + " " + problems.front();
    if (problems.size() > 1)
      lastError_ += " (and " + std::to_string(problems.size() - 1) + " more)";
  }
  return true;
}

// Runs before the exclusive lock is taken, because the lock file is created beside the hive and
// needs the folder that MakeFolders makes here.
bool Registry::IsWritable() {
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    // The owner's write bit is checked as well as access(), since access grants W_OK to root
    // whatever the mode; a hive at 0400 is therefore read-only for any user.
    if ((st.st_mode & S_IWUSR) == 0 || access(path_.c_str(), W_OK) != 0) {
      return Fail(path_ + " is read-only");
    }
  } else if (errno != ENOENT) {
    // ENOENT is no failure, because the first write creates the file; any other stat error is.
    return Fail(ErrnoText("cannot reach", path_));
  }
  if (!MakeFolders(folder_)) return Fail(ErrnoText("cannot create the folder", folder_));
  if (access(folder_.c_str(), W_OK) != 0) return Fail(ErrnoText("cannot write in", folder_));
  return true;
}

// Called only from Modify, with the exclusive lock held.
bool Registry::WriteFile(const std::string& text) {
  // Under the hive's lock no other writer is mid-write: a copy left now is a dead writer's.
  RemoveStaleCopies(path_);
  std::string error;
  // ReplaceFile reports a failure in error, which Fail passes on as LastError.
  return ReplaceFile(path_, text, error) || Fail(error);
}

// The order matters. Writability and the folder come before the lock, and the lock before the
// read. The read happens under that same lock, so no other writer can replace the file between
// this read and this write. Reading before locking could overwrite another process's change.
template <typename Edit>
bool Registry::Modify(Edit edit, HiveWriteStamps* stamps) {
  lastError_.clear();
  if (!IsWritable()) return false;
  HiveLock lock(lockPath_, true);
  if (!lock.Error().empty()) return Fail(lock.Error());
  RegHive hive = EmptyHive();
  HiveStamp replaced;
  if (!ReadLocked(hive, &replaced)) return false;
  // A file with skipped lines is still written: the rewrite drops only what could not be read.
  switch (edit(hive)) {
    // Refused: the edit has already set LastError, and nothing is written.
    case Change::Refused:
      return false;
    // None: the file is not replaced, so both stamps are the one read; a missing file gives two
    // empty stamps.
    case Change::None:
      if (stamps != nullptr) *stamps = {replaced, replaced};
      return true;
    case Change::Made:
      break;
  }
  // The whole hive is serialized again, not only the key that changed.
  const std::string text = hive.Write();
  // Written, it could not be read back: every value in it would be lost to the readers.
  if (text.size() > kMaxHiveSize) {
    return Fail("not written: " + path_ + " would grow to " + std::to_string(text.size()) +
                " bytes, past the " + std::to_string(kMaxHiveSize) + " a hive may hold");
  }
  if (!WriteFile(text)) return false;
  if (stamps != nullptr) {
    // Under the lock the file is still the one just written.
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) return Fail(ErrnoText("cannot reach", path_));
    *stamps = {replaced, StampOf(st)};
  }
  return true;
}

// False both for a missing key and for an unreadable file; only the second sets LastError.
bool Registry::KeyExists(std::string_view key) {
  RegHive hive = EmptyHive();
  return Read(hive) && hive.HasKey(key);
}

// Both a missing key and an unreadable file give nullopt, and the stamp is dropped.
std::optional<RegKeyValues> Registry::ReadKey(std::string_view key) {
  std::optional<RegKeyValues> values;
  HiveStamp stamp;
  ReadKey(key, values, stamp);
  return values;
}

bool Registry::ReadKey(std::string_view key, std::optional<RegKeyValues>& values,
                       HiveStamp& stamp) {
  // Reset first so a failed read never leaves a previous key's values in the caller's variable.
  values.reset();
  RegHive hive = EmptyHive();
  if (!Read(hive, &stamp)) return false;
  // The hive is local and discarded, so the key's values are moved out rather than copied.
  if (RegKeyValues* found = hive.FindKey(key)) values = std::move(*found);
  return true;
}

std::optional<RegValue> Registry::ReadValue(std::string_view key, std::string_view name) {
  RegHive hive = EmptyHive();
  if (!Read(hive)) return std::nullopt;
  const RegKeyValues* values = hive.FindKey(key);
  const RegValue* value = values == nullptr ? nullptr : values->Find(name);
  if (value == nullptr) return std::nullopt;
  // Returns a copy, since the hive the pointer points into ends with this call.
  return *value;
}

std::vector<std::string> Registry::SubKeyNames(std::string_view key) {
  RegHive hive = EmptyHive();
  if (!Read(hive)) return {};
  return hive.SubKeyNames(key);
}

std::vector<std::string> Registry::ValueNames(std::string_view key) {
  RegHive hive = EmptyHive();
  if (!Read(hive)) return {};
  const RegKeyValues* values = hive.FindKey(key);
  return values == nullptr ? std::vector<std::string>() : values->Names();
}

bool Registry::CreateKey(std::string_view key) {
  // Checked before Modify, so a name the file cannot hold never reaches the disk, and not even the
  // folder is made.
  if (!IsValidRegName(key)) return Fail("a key path may not hold CR, LF or NUL");
  return Modify([&](RegHive& hive) {
    // An existing key counts as None: no rewrite and no new stamp.
    if (hive.HasKey(key)) return Change::None;
    hive.CreateKey(key);
    return Change::Made;
  });
}

bool Registry::DeleteKey(std::string_view key) {
  return Modify([&](RegHive& hive) {
    // A missing key is Refused with a message, so the file stays untouched and the call returns
    // false.
    if (hive.DeleteKey(key)) return Change::Made;
    Fail("no key \"" + std::string(key) + "\"");
    return Change::Refused;
  });
}

bool Registry::CanWriteKey(std::string_view key) {
  RegHive hive = EmptyHive();
  // Reads under the shared lock first; IsWritable afterwards may create the store's folder.
  if (!Read(hive)) return false;
  if (!hive.HasKey(key)) return Fail("no key \"" + std::string(key) + "\"");
  return IsWritable();
}

bool Registry::WriteValues(std::string_view key, std::span<const RegNamedValue> values,
                           KeyOpen open, HiveWriteStamps* stamps) {
  // Every name is checked before the edit runs, so one bad name rejects the whole batch and
  // nothing is written.
  if (!IsValidRegName(key)) return Fail("a key path may not hold CR, LF or NUL");
  for (const auto& item : values) {
    if (!IsValidRegName(item.name)) return Fail("a value name may not hold CR, LF or NUL");
  }
  return Modify(
      [&](RegHive& hive) {
        RegKeyValues* target = hive.FindKey(key);
        if (target == nullptr) {
          // MustExist refuses a missing key; CreateIfMissing creates it together with its missing
          // parents.
          if (open == KeyOpen::MustExist) {
            Fail("no key \"" + std::string(key) + "\"");
            return Change::Refused;
          }
          target = &hive.CreateKey(key);
        }
        // Always Made, even when every value already held what is written, so each call replaces
        // the file and yields a new written stamp.
        for (const auto& item : values) target->Set(item.name, item.value);
        return Change::Made;
      },
      stamps);
}

bool Registry::WriteValue(std::string_view key, std::string_view name, const RegValue& value,
                          KeyOpen open) {
  const RegNamedValue item{std::string(name), value};
  // One value as a one-element span over a local, which WriteValues reads only during the call.
  return WriteValues(key, std::span(&item, 1), open);
}

bool Registry::WriteText(std::string_view key, std::string_view name, std::string_view text) {
  return WriteValue(key, name, RegValue::Text(std::string(text)));
}

bool Registry::WriteDWord(std::string_view key, std::string_view name, uint32_t number) {
  return WriteValue(key, name, RegValue::DWord(number));
}

bool Registry::WriteBinary(std::string_view key, std::string_view name, std::string_view bytes) {
  return WriteValue(key, name, RegValue::Binary(std::string(bytes)));
}

bool Registry::DeleteValue(std::string_view key, std::string_view name) {
  return Modify([&](RegHive& hive) {
    RegKeyValues* values = hive.FindKey(key);
    // Erase is false for a missing value, which, like a missing key, is Refused.
    if (values != nullptr && values->Erase(name)) return Change::Made;
    Fail("no value \"" + std::string(name) + "\" in key \"" + std::string(key) + "\"");
    return Change::Refused;
  });
}

}  // namespace platform
