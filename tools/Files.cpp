/*
 * Reads whole files into memory and replaces files in one step. Read failures become InputError,
 * since the path came from the user, while write failures become std::runtime_error. The text
 * variants convert and go through the byte variants.
 */
#include "tools/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/InputError.h"

namespace lvdsdxe::tool {
namespace {

std::string SystemError(int error) { return std::strerror(error); }

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::error_code error;
  // Linux lets a folder be opened for reading and fails only at the read, so it is refused first.
  // If the check itself fails, the open below reports the cause.
  if (std::filesystem::is_directory(path, error)) throw InputError(fmt::format("{}: is a folder, not a file", path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError(fmt::format("{}: cannot open: {}", path, SystemError(errno)));
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw InputError(fmt::format("{}: cannot read: {}", path, SystemError(errno)));
  return bytes;
}

std::string ReadFileText(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::path temporary = path;
  // Appending to the full name keeps the temporary file in the target's folder, since rename
  // cannot cross file systems.
  temporary += ".XXXXXX";
  std::string name = temporary.string();
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error(fmt::format("{}: cannot create a file beside it: {}", path, SystemError(errno)));
  const auto fail = [&](const char* what) {
    // close and unlink may overwrite errno, so it is saved first.
    const int error = errno;
    close(fd);
    unlink(name.c_str());
    throw std::runtime_error(fmt::format("{}: cannot {}: {}", path, what, SystemError(error)));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write");
    done += static_cast<size_t>(n);
  }
  // mkstemp creates the file with mode 0600. The fsync comes before the rename so that the new
  // name does not reach the disk ahead of its contents.
  if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) fail("write");
  // fail is not used here because it would close the descriptor a second time.
  if (close(fd) != 0) {
    const int error = errno;
    unlink(name.c_str());
    throw std::runtime_error(fmt::format("{}: cannot write: {}", path, SystemError(error)));
  }
  if (rename(name.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(name.c_str());
    throw std::runtime_error(fmt::format("{}: cannot replace: {}", path, SystemError(error)));
  }
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
  WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace lvdsdxe::tool
