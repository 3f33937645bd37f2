#pragma once

// The registry store: one text file a hive (HKLM.reg, HKCU.reg) in the Windows registry export
// format, in the folder $QUILLANE_REGISTRY_DIR, else $XDG_CONFIG_HOME/quillane/registry, else
// ~/.config/quillane/registry. Settings exported from a Windows site can be copied in, and an
// administrator can read and edit the files.
//
// Nothing is cached: every call reads the hive file under a shared lock, and every change is a
// read-modify-write under an exclusive lock that replaces the file atomically (temporary file,
// fsync, rename), so processes and threads sharing a hive never corrupt it and each sees the
// others' writes at its next call. Hive files are mode 0600: they may hold the database
// password.
//
// A hive file is read only up to kMaxHiveSize bytes, and a change that would make it larger is
// refused, so one large value never leaves a hive that cannot be read back.
//
// Thread: a Registry object belongs to one thread at a time (LastError); objects are cheap, and
// any number of them, in any threads and processes, may share a hive.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegFile.h"

namespace platform {

enum class Hive { LocalMachine, CurrentUser };

// Far above any real hive; a larger file is not read into memory.
inline constexpr size_t kMaxHiveSize = 64 << 20;

// Which file a hive was read from or written to. Every write replaces the file, so a hive whose
// stamp is the same has not been written since. A missing file has the empty stamp.
struct HiveStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;

  friend bool operator==(const HiveStamp&, const HiveStamp&) = default;
};

// The stamps of the file a write replaced and of the one it wrote.
struct HiveWriteStamps {
  HiveStamp replaced;
  HiveStamp written;
};

// Whether a write may create its key (and the key's missing parents) or needs it to exist.
enum class KeyOpen { CreateIfMissing, MustExist };

class Registry {
 public:
  // The hive in the folder the environment names at construction.
  explicit Registry(Hive hive);
  Registry(Hive hive, std::string folder);

  // The store's folder as the environment names it now (no trailing "/").
  static std::string DefaultFolder();

  const std::string& FilePath() const { return path_; }

  // Why the last call failed, or what it skipped in an unreadable part of the file (the call
  // then still succeeds); empty when all went well.
  const std::string& LastError() const { return lastError_; }

  // Key paths: parts separated by "\", compared without case, leading and trailing "\"
  // ignored; "" is the hive's root. Value names keep their case and are found without it; ""
  // is the key's default value.

  bool KeyExists(std::string_view key);
  // The stamp the hive file has now, without reading it; nullopt (LastError) when it cannot be
  // looked at.
  std::optional<HiveStamp> Stamp();

  // All values of a key with one file read; nullopt when the key does not exist or the file
  // cannot be read (LastError says which).
  std::optional<RegKeyValues> ReadKey(std::string_view key);
  // The same, telling a missing key (true, `values` empty) from a file that cannot be read
  // (false, LastError); `stamp` receives the stamp of the file read.
  bool ReadKey(std::string_view key, std::optional<RegKeyValues>& values, HiveStamp& stamp);
  std::optional<RegValue> ReadValue(std::string_view key, std::string_view name);
  // Subkey names sorted without case; value names in the order they were first written. Empty
  // when the key does not exist.
  std::vector<std::string> SubKeyNames(std::string_view key);
  std::vector<std::string> ValueNames(std::string_view key);

  // Creates the key with its missing parents; true when it exists afterwards.
  bool CreateKey(std::string_view key);
  // Deletes the key with its subkeys; false when it did not exist or could not be written.
  bool DeleteKey(std::string_view key);

  // Opening an existing key for writing only: true when the key exists and the hive is
  // writable. A hive file without its owner's write bit is read-only, for root too.
  bool CanWriteKey(std::string_view key);

  // Writes fail, the hive left as it was, when the key cannot be opened, the file cannot be
  // written, or the hive would grow past kMaxHiveSize.
  bool WriteValue(std::string_view key, std::string_view name, const RegValue& value,
                  KeyOpen open = KeyOpen::CreateIfMissing);
  // Several values of one key in one atomic change. `stamps`, when given, receives the stamps
  // of the file replaced and of the one written, once written.
  bool WriteValues(std::string_view key, std::span<const RegNamedValue> values,
                   KeyOpen open = KeyOpen::CreateIfMissing, HiveWriteStamps* stamps = nullptr);
  bool WriteText(std::string_view key, std::string_view name, std::string_view text);
  bool WriteDWord(std::string_view key, std::string_view name, uint32_t number);
  bool WriteBinary(std::string_view key, std::string_view name, std::string_view bytes);
  // False when the value did not exist or could not be written.
  bool DeleteValue(std::string_view key, std::string_view name);

 private:
  enum class Change { Refused, None, Made };

  // Reads the hive under a shared lock; false (with LastError) only when the file exists and
  // cannot be read. `stamp`, when given, receives the stamp of the file read.
  bool Read(RegHive& hive, HiveStamp* stamp = nullptr);
  // The same for a caller that holds the lock already.
  bool ReadLocked(RegHive& hive, HiveStamp* stamp = nullptr);
  // Reads the hive under an exclusive lock, lets `edit` change it and writes it back when it
  // reports a change. `edit` sets LastError when it refuses.
  template <typename Edit>
  bool Modify(Edit edit, HiveWriteStamps* stamps = nullptr);
  bool IsWritable();
  bool WriteFile(const std::string& text);
  RegHive EmptyHive() const;
  bool Fail(std::string message);

  Hive hive_;
  std::string folder_;
  std::string path_;
  std::string lockPath_;
  std::string lastError_;
};

}  // namespace platform
