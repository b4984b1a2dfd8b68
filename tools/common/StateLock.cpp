/*
 * Holds a flock on a state folder for the lifetime of a StateLock, and finds out who holds it when
 * it is taken. The constructor creates the folder if a writer needs it, opens it, polls for the
 * lock until the deadline, then checks that the path still leads to the locked folder, starting
 * over if not. The destructor removes a folder it created that stayed empty, then releases the
 * lock.
 */
#include "tools/common/StateLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/common/InputError.h"

namespace lvdsdxe::tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// An inode number is unique only within its device, so both are compared.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Arguments in /proc are separated and ended by NUL bytes. An unreadable file gives an empty text,
// and the caller then shows the pid alone.
std::string CommandLineOf(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
  std::string words((std::istreambuf_iterator<char>(in)), {});
  while (!words.empty() && words.back() == '\0') words.pop_back();
  std::ranges::replace(words, '\0', ' ');
  return words;
}

}  // namespace

std::string StateLockHolders(const fs::path& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return "another process";
  // Built the way /proc/locks writes it: device numbers in hex, the inode in decimal.
  const std::string file = fmt::format("{:02x}:{:02x}:{}", major(info.st_dev), minor(info.st_dev), info.st_ino);
  std::ifstream locks("/proc/locks");
  std::string holders;
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953155 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream words(line);
    std::string number, kind, advisory, mode, pid, where;
    words >> number >> kind;
    // On a waiter's line the second word is "->", so this test also keeps processes that only wait
    // from being named as holders.
    if (kind != "FLOCK") continue;
    words >> advisory >> mode >> pid >> where;
    if (where != file) continue;
    const std::string command = CommandLineOf(pid);
    holders += fmt::format("{}pid {}{}", holders.empty() ? "" : ", ", pid,
                           command.empty() ? "" : fmt::format(" ({})", command));
  }
  return holders.empty() ? "another process" : holders;
}

StateLock::StateLock(const fs::path& folder, StateAccess access, std::chrono::milliseconds wait) : folder_(folder) {
  // Set once, outside the loop, so starting over does not extend the wait.
  const auto deadline = Clock::now() + wait;
  bool told = false;
  for (;;) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
      throw InputError(fmt::format("--state {}: is not a folder", folder));
    }
    if (!fs::exists(status)) {
      if (access == StateAccess::kRead) return;  // nothing to read, nothing to hold
      // The call returns false without an error when another process made the folder first. A true
      // from an earlier round is kept.
      created_ = fs::create_directories(folder, error) || created_;
      if (error) throw IoError(fmt::format("--state {}: cannot create the folder: {}", folder, error.message()));
    }
    // Close-on-exec keeps a program started later from inheriting the descriptor and, with it, the
    // lock.
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw IoError(fmt::format("--state {}: cannot open: {}", folder, std::strerror(errno)));
    const int how = access == StateAccess::kWrite ? LOCK_EX : LOCK_SH;
    // The non-blocking form lets the loop watch the deadline. A try comes before the first check,
    // so a wait of zero still takes a free lock.
    while (flock(fd_, how | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        throw IoError(fmt::format("--state {}: cannot lock: {}", folder, std::strerror(errno)));
      }
      if (Clock::now() >= deadline) {
        const std::string holders = StateLockHolders(folder);
        close(fd_);  // a constructor that throws leaves no object, so fd_ is never read again
        throw IoError(fmt::format("--state {}: is in use by {}; waited {:g} s (--lock-wait SECONDS waits longer)",
                                  folder, holders, std::chrono::duration<double>(wait).count()));
      }
      if (!told && isatty(STDERR_FILENO)) {
        fmt::print(stderr, "lvdsdxe: --state {} is in use by {}; waiting up to {:g} s\n", folder,
                   StateLockHolders(folder), std::chrono::duration<double>(wait).count());
        told = true;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    // The holder before us may have removed the folder (a writer whose folder stayed empty):
    // then the lock is on a folder no one else will see, so start again.
    struct stat locked {}, now {};
    if (fstat(fd_, &locked) == 0 && stat(folder.c_str(), &now) == 0 && SameFile(locked, now)) return;
    close(fd_);
    fd_ = -1;
  }
}

StateLock::~StateLock() {
  if (fd_ < 0) return;
  // rmdir refuses a folder with entries. It runs while the lock is held, so a process waiting on
  // the old folder gets the lock afterwards, sees the mismatch and starts again.
  if (created_) rmdir(folder_.c_str());  // only when nothing was written into it
  close(fd_);
}

}  // namespace lvdsdxe::tool
