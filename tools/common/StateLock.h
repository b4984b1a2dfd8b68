// One kept state, one writer: a command that may change a state folder holds an exclusive lock
// on the folder itself (flock), one that only reads it a shared lock, from before it reads the
// state until it ends. A lock that stays taken is waited for a bounded time; then the command
// stops with an error that names the processes holding it.
#pragma once

#include <chrono>
#include <filesystem>

namespace lvdsdxe::tool {

enum class StateAccess { kRead, kWrite };

class StateLock {
 public:
  // A writer creates the folder when it is missing (and removes it again at the end when it
  // stayed empty); a reader of a missing folder holds nothing. An IoError naming the holders
  // when the lock is still taken after `wait`.
  StateLock(const std::filesystem::path& folder, StateAccess access, std::chrono::milliseconds wait);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // Whether a lock is held: false for a reader of a folder that did not exist, which then
  // reads nothing of it even if a writer creates it meanwhile.
  bool holds() const { return fd_ >= 0; }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  bool created_ = false;
};

// "pid 1234 (lvdsdxe flash --state st write a.bin)" for each process that holds a lock on the
// folder, from /proc/locks; "another process" when they cannot be told.
std::string StateLockHolders(const std::filesystem::path& folder);

}  // namespace lvdsdxe::tool
