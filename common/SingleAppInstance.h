#pragma once

// Tells whether another instance of a program runs: a named guard held for the object's life,
// an exclusive advisory lock (flock) on the file "<name>.lock" in $XDG_RUNTIME_DIR, else in the
// temporary folder. The lock goes with the process however it ends, so a crashed instance never
// blocks the next one. Characters of the name other than letters, digits, ".", "-" and "_"
// become "_", so the file never leaves its folder.

#include <string>
#include <string_view>

// Thread: owned by the program's main thread for the program's whole run.
class TSingleAppInstance {
 public:
  explicit TSingleAppInstance(std::string_view name);
  // Releases the guard.
  ~TSingleAppInstance();
  TSingleAppInstance(const TSingleAppInstance&) = delete;
  TSingleAppInstance& operator=(const TSingleAppInstance&) = delete;

  // True when another holder of the name existed when this object was created.
  bool AlreadyRunning() const { return alreadyRunning_; }
  // The lock file of a guard name.
  static std::string LockFileName(std::string_view name);

 private:
  int fd_ = -1;
  bool alreadyRunning_ = false;
};
