#include "tools/common/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/common/InputError.h"

namespace lvdsdxe::tool {
namespace {

namespace fs = std::filesystem;

std::string SystemError(int error) { return std::strerror(error); }

// The temporary files that exist now, where a signal handler can reach them: fixed slots, no
// allocation, a flag published after the name.
struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX]{};
};
std::array<TemporarySlot, 16> gTemporaries;
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void RememberTemporary(const std::string& path) {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used.load(std::memory_order_acquire)) continue;
    std::strncpy(slot.path, path.c_str(), sizeof slot.path - 1);
    slot.used.store(true, std::memory_order_release);
    return;
  }
  throw IoError("too many temporary files at once");
}

void ForgetTemporary(const std::string& path) {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used.load(std::memory_order_acquire) && path == slot.path) slot.used.store(false, std::memory_order_release);
  }
}

// Whether any output was committed before an interrupt, so that its message can tell.
std::atomic<bool> gCommitted{false};

extern "C" void RemoveTemporariesAndStop(int signal_number) {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used.load(std::memory_order_acquire)) unlink(slot.path);
  }
  constexpr std::string_view kUntouched = "lvdsdxe: interrupted; no file was changed\n";
  constexpr std::string_view kPartly =
      "lvdsdxe: interrupted; the outputs it had finished are written, every other file is left as it was\n";
  const std::string_view said = gCommitted.load() ? kPartly : kUntouched;
  [[maybe_unused]] const ssize_t shown = write(STDERR_FILENO, said.data(), said.size());
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The signals that would interrupt a commit, held for its duration.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kInterrupts) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Where a symlink chain ends, for a target that may not exist yet.
fs::path FollowLinks(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
    const fs::path link = fs::read_symlink(path, error);
    if (error) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return fs::absolute(path, error);
}

bool UnderDevOrProc(const fs::path& path) {
  const std::string text = path.string();
  return text.starts_with("/dev/") || text.starts_with("/proc/");
}

// A kept file: only a regular one will do.
void CheckRegularInput(const fs::path& path, struct stat& info) {
  if (stat(path.c_str(), &info) != 0) throw InputError(fmt::format("{}: cannot open: {}", path, SystemError(errno)));
  if (S_ISDIR(info.st_mode)) throw InputError(fmt::format("{}: is a folder, not a file", path));
  if (!S_ISREG(info.st_mode)) throw InputError(fmt::format("{}: is not a regular file", path));
}

// Reads exactly out.size() bytes from `fd`.
void ReadExactly(int fd, const std::string& name, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw IoError(fmt::format("{}: cannot read: {}", name, n < 0 ? SystemError(errno) : "it became shorter"));
    done += static_cast<size_t>(n);
  }
}

void ReadAll(const fs::path& path, std::span<uint8_t> out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(fmt::format("{}: cannot open: {}", path, SystemError(errno)));
  try {
    ReadExactly(fd, fmt::format("{}", path), out);
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
}

// What a pipe, a FIFO or a socket sends until it ends, refused once it passes `limit`.
std::vector<uint8_t> ReadStream(int fd, const std::string& name, uint64_t limit) {
  std::vector<uint8_t> bytes;
  constexpr size_t kChunk = 1 << 20;
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + kChunk);
    const ssize_t n = read(fd, bytes.data() + at, kChunk);
    if (n < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    if (n < 0) throw IoError(fmt::format("{}: cannot read: {}", name, SystemError(errno)));
    bytes.resize(at + static_cast<size_t>(n));
    if (n == 0) return bytes;
    if (bytes.size() > limit) throw InputError(fmt::format("{}: sends more than the {} bytes it may hold", name, limit));
  }
}

bool gStandardInputTaken = false;

// An input to read whole: a regular file, a pipe, a FIFO or a socket (/dev/fd/N of a process
// substitution is a pipe), or "-", standard input, unless it is a terminal.
class Input {
 public:
  explicit Input(const fs::path& path) : name_(path == "-" ? "standard input" : fmt::format("{}", path)) {
    if (path == "-") {
      if (gStandardInputTaken) throw InputError("-: standard input feeds one input only, and another \"-\" has it");
      gStandardInputTaken = true;
      if (isatty(STDIN_FILENO)) throw InputError("-: standard input is a terminal; pipe the bytes in or name a file");
      fd_ = STDIN_FILENO;
    } else {
      struct stat info {};
      if (stat(path.c_str(), &info) != 0) throw InputError(fmt::format("{}: cannot open: {}", name_, SystemError(errno)));
      if (S_ISDIR(info.st_mode)) throw InputError(fmt::format("{}: is a folder, not a file", name_));
      if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
        throw InputError(fmt::format("{}: is not a regular file or a pipe", name_));
      }
      fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) throw InputError(fmt::format("{}: cannot open: {}", name_, SystemError(errno)));
    }
    if (fstat(fd_, &info_) != 0) throw IoError(fmt::format("{}: cannot read: {}", name_, SystemError(errno)));
  }
  ~Input() {
    if (fd_ > STDIN_FILENO) close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::vector<uint8_t> ReadAll(uint64_t limit) {
    if (!S_ISREG(info_.st_mode)) return ReadStream(fd_, name_, limit);
    if (static_cast<uint64_t>(info_.st_size) > limit) {
      throw InputError(fmt::format("{}: holds {} bytes, more than the {} it may have", name_, info_.st_size, limit));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info_.st_size));
    ReadExactly(fd_, name_, bytes);
    return bytes;
  }

 private:
  std::string name_;
  int fd_ = -1;
  struct stat info_ {};
};

void WriteAll(int fd, std::span<const uint8_t> bytes, const std::string& target) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw IoError(fmt::format("{}: cannot write: {}", target, SystemError(n < 0 ? errno : EIO)));
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const fs::path& path, uint64_t limit) { return Input(path).ReadAll(limit); }

std::string ReadFileText(const fs::path& path, uint64_t limit) {
  const auto bytes = ReadFileBytes(path, limit);
  return {bytes.begin(), bytes.end()};
}

void ReadFileInto(const fs::path& path, std::span<uint8_t> out) {
  struct stat info {};
  CheckRegularInput(path, info);
  if (static_cast<uint64_t>(info.st_size) != out.size()) {
    throw InputError(fmt::format("{}: holds {} bytes, but {} are needed; the file is left as it is", path, info.st_size,
                                 out.size()));
  }
  ReadAll(path, out);
}

void RemoveTemporaryFilesOnInterrupt() {
  for (int s : kInterrupts) signal(s, RemoveTemporariesAndStop);
}

OutputFile::OutputFile(const std::string& target, std::string_view what) : target_(target) {
  if (target == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  std::error_code error;
  const fs::path path = FollowLinks(target);
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) throw InputError(fmt::format("{} {}: is a folder", what, target));
  if (fs::exists(status) && (!fs::is_regular_file(status) || UnderDevOrProc(path) || UnderDevOrProc(fs::absolute(target)))) {
    // A FIFO, a device, a terminal, whatever /dev/stdout or /dev/fd/N stands for: written into
    // as it is, never replaced.
    fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw InputError(fmt::format("{} {}: cannot open: {}", what, target, SystemError(errno)));
    // /dev/stdout and its like are standard output itself.
    struct stat opened {}, out {};
    if (fstat(fd_, &opened) == 0 && fstat(STDOUT_FILENO, &out) == 0 && opened.st_dev == out.st_dev &&
        opened.st_ino == out.st_ino) {
      close(fd_);
      fd_ = STDOUT_FILENO;
    }
    return;
  }
  mode_t mode = 0666;
  if (fs::exists(status)) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), W_OK) != 0 ||
        (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      throw InputError(fmt::format("{} {}: is read-only; it is left as it is", what, target));
    }
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
    if (!fs::is_directory(path.parent_path(), error)) {
      throw InputError(fmt::format("{} {}: no such folder {}", what, target, path.parent_path()));
    }
  }
  replaced_ = path.string();
  // An unnamed file in the target's folder that gets a name only at the commit, so that a
  // process killed before then (SIGKILL) leaves nothing behind; where the file system has no
  // unnamed files, a named one from the start.
  fd_ = open(path.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  unnamed_ = fd_ >= 0 && access("/proc/self/fd", X_OK) == 0;
  if (!unnamed_) {
    if (fd_ >= 0) close(fd_);
    std::string name = replaced_ + ".XXXXXX";
    fd_ = mkstemp(name.data());
    if (fd_ < 0) throw IoError(fmt::format("{} {}: cannot create a file beside it: {}", what, target, SystemError(errno)));
    temporary_ = name;
    RememberTemporary(temporary_);
  }
  fchmod(fd_, mode);
}

OutputFile::~OutputFile() {
  if (fd_ > STDERR_FILENO) close(fd_);
  if (!temporary_.empty() && !committed_) {
    unlink(temporary_.c_str());
    ForgetTemporary(temporary_);
  }
}

void OutputFile::Write(std::span<const uint8_t> bytes) { WriteAll(fd_, bytes, target_); }

void OutputFile::Write(std::string_view text) {
  Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void OutputFile::Finish() {
  if (replaced_.empty()) return;
  if (fsync(fd_) != 0) throw IoError(fmt::format("{}: cannot write: {}", target_, SystemError(errno)));
  if (unnamed_) return;  // named when it is renamed
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw IoError(fmt::format("{}: cannot write: {}", target_, SystemError(errno)));
}

// Gives the unnamed file a name beside the target, as mkstemp would choose one.
void OutputFile::Name() {
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  const std::string self = fmt::format("/proc/self/fd/{}", fd_);
  for (int attempt = 0;; ++attempt) {
    std::string name = replaced_ + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % kLetters.size()];
    RememberTemporary(name);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = name;
      break;
    }
    const int error = errno;
    ForgetTemporary(name);
    if (error != EEXIST || attempt == 100) {
      throw IoError(fmt::format("{}: cannot create a file beside it: {}", target_, SystemError(error)));
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw IoError(fmt::format("{}: cannot write: {}", target_, SystemError(errno)));
}

void OutputFile::Rename() {
  if (replaced_.empty()) {
    committed_ = true;
    return;
  }
  if (unnamed_) Name();
  if (rename(temporary_.c_str(), replaced_.c_str()) != 0) {
    throw IoError(fmt::format("{}: cannot replace: {}", target_, SystemError(errno)));
  }
  committed_ = true;
  gCommitted.store(true);
  ForgetTemporary(temporary_);
}

void OutputFile::Commit() {
  OutputFile* self = this;
  CommitTogether(std::span(&self, 1));
}

void OutputFile::CommitTogether(std::span<OutputFile* const> outputs) {
  for (OutputFile* output : outputs) output->Finish();
  const InterruptsHeld held;
  for (OutputFile* output : outputs) output->Rename();
}

void WriteOutput(const std::string& target, std::string_view what, std::span<const uint8_t> bytes) {
  OutputFile output(target, what);
  output.Write(bytes);
  output.Commit();
}

void WriteOutput(const std::string& target, std::string_view what, std::string_view text) {
  WriteOutput(target, what, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace lvdsdxe::tool
