#pragma once

// Starting programs for the test support: an argument list (never a shell), the output kept in a
// log file, optionally as another user through runuser. Test support only.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessOptions {
  std::string workingFolder;  // empty: the caller's
  std::string logFile;        // stdout and stderr appended here; empty: /dev/null
  std::string asUser;         // run through runuser as this user; empty: as the caller
};

// Starts `argv` (argv[0] a full path) and returns its process id; -1 when it cannot start (or
// `argv` is empty).
pid_t StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options);
// Starts `argv`, waits for it and returns its exit status (-1 when it could not start or died
// on a signal).
int RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

// The full path of `program` from the folders of $PATH (and /usr/sbin, /sbin), or "".
std::string FindProgram(const std::string& program);
// Whether a process with this id is alive (not a zombie).
bool ProcessAlive(pid_t pid);
// The resident memory of the process in kB; -1 when it cannot be read.
int64_t ResidentKb(pid_t pid);
// Ends a child started by StartProcess: SIGTERM, then SIGKILL should it not end within a few
// seconds (one that hangs must not hang the test); reaps it.
void StopProcess(pid_t pid);

}  // namespace testing_support
