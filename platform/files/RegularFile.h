#pragma once

// Whole reads and writes of files in a folder others write to as well (an exchange folder): only
// regular files count. A link is never followed and a pipe never waited on, so an entry planted
// under an expected name can neither stall the program nor make it read or write elsewhere.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ReadStatus {
  Read,        // the whole file is in the text
  NotRegular,  // a link, a pipe, a device, a folder: nothing read
  TooLarge,    // more than the limit: the text holds its first `limit` bytes
  Failed,      // missing or unreadable (errno set); the text holds what was read
};

// Reads the regular file at `path` whole when it holds at most `limit` bytes.
ReadStatus ReadRegularFile(const std::string& path, size_t limit, std::string& text);

// What a write does with a regular file already under its name.
enum class ExistingFile {
  Replace,  // empties it and writes
  Keep,     // leaves it as it is: the write fails with EEXIST
};

// Creates `path`, or empties the regular file under that name (with ExistingFile::Replace), and
// writes `bytes` to it. An entry of another kind under the name is removed first, never written
// through. False, errno set, when the file cannot be made or written.
bool WriteRegularFile(const std::string& path, std::string_view bytes,
                      ExistingFile existing = ExistingFile::Replace);

// A file as the file system knows it, whatever name it has: a file renamed (or its folder
// renamed) keeps it, one put under the name since has another.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};
// The file under `path` now, a link not followed; none when nothing is there.
std::optional<FileId> FileIdOf(const std::string& path);

}  // namespace platform
