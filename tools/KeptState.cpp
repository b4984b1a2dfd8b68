/*
 * Keeps a board's flash and CMOS contents in two files of one folder across runs. Load fills the
 * caller's buffers and remembers a hash of each file it found; Save hashes the buffers again and
 * rewrites only the files whose hash changed. Load comes first: on an object that never loaded,
 * both hashes are empty and Save writes both files.
 */
#include "tools/KeptState.h"

#include <functional>
#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/Files.h"
#include "tools/InputError.h"

namespace lvdsdxe::tool {
namespace {

// Compared only with hashes made in the same process, since std::hash promises no stable value
// from one run to the next.
size_t Hash(std::span<const uint8_t> bytes) {
  return std::hash<std::string_view>{}({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::optional<size_t> LoadOne(const std::filesystem::path& path, std::span<uint8_t> into) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  ReadFileInto(path, into);
  return Hash(into);
}

}  // namespace

std::vector<std::string> KeptState::Load(std::span<uint8_t> flash, std::span<uint8_t> cmos) {
  std::error_code error;
  if (std::filesystem::exists(folder_, error) && !std::filesystem::is_directory(folder_, error)) {
    throw InputError(fmt::format("--state {}: is not a folder", folder_));
  }
  // Read into copies first, so a bad second file leaves the board as it was.
  std::vector<uint8_t> cmos_read(cmos.begin(), cmos.end());
  cmos_read_ = LoadOne(folder_ / kCmosFile, cmos_read);
  flash_read_ = LoadOne(folder_ / kFlashFile, flash);
  std::ranges::copy(cmos_read, cmos.begin());
  std::vector<std::string> names;
  if (flash_read_) names.push_back(kFlashFile);
  if (cmos_read_) names.push_back(kCmosFile);
  return names;
}

std::vector<std::string> KeptState::Save(std::span<const uint8_t> flash, std::span<const uint8_t> cmos) {
  std::filesystem::create_directories(folder_);
  std::vector<std::unique_ptr<OutputFile>> outputs;
  std::vector<std::string> written;
  const auto add = [&](const char* name, std::span<const uint8_t> bytes, std::optional<size_t>& read) {
    const size_t now = Hash(bytes);
    // An empty optional equals no hash, so a file that was absent is written even when the run
    // changed nothing.
    if (read == now) return;
    outputs.push_back(std::make_unique<OutputFile>((folder_ / name).string(), "--state"));
    outputs.back()->Write(bytes);
    written.push_back(name);
    read = now;
  };
  add(kFlashFile, flash, flash_read_);
  add(kCmosFile, cmos, cmos_read_);
  std::vector<OutputFile*> all;
  // These are borrowed pointers: `outputs` owns the files and has to outlive the commit.
  for (const auto& output : outputs) all.push_back(output.get());
  OutputFile::CommitTogether(all);
  return written;
}

}  // namespace lvdsdxe::tool
