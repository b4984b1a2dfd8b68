#include "tools/KeptState.h"

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/Files.h"
#include "tools/InputError.h"

namespace lvdsdxe::tool {
namespace {

std::optional<std::vector<uint8_t>> LoadOne(const std::filesystem::path& path, size_t size, const char* what) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  auto bytes = ReadFileBytes(path);
  if (bytes.size() != size) {
    throw InputError(fmt::format("{}: holds {} bytes, but the board's {} holds {}; the file is left as it is",
                                 path, bytes.size(), what, size));
  }
  return bytes;
}

}  // namespace

KeptFiles KeptState::Load(size_t flash_size, size_t cmos_size) const {
  std::error_code error;
  if (std::filesystem::exists(folder_, error) && !std::filesystem::is_directory(folder_, error)) {
    throw InputError(fmt::format("--state {}: is not a folder", folder_));
  }
  return {LoadOne(folder_ / kFlashFile, flash_size, "flash part"),
          LoadOne(folder_ / kFlashStatusFile, kFlashStatusSize, "flash status word"),
          LoadOne(folder_ / kCmosFile, cmos_size, "CMOS")};
}

std::vector<std::string> KeptState::Save(const KeptFiles& before, const KeptFiles& now) const {
  std::filesystem::create_directories(folder_);
  std::vector<std::string> written;
  const auto save = [&](const char* name, const auto& was, const auto& is) {
    if (is && was != is) {
      WriteFileAtomically(folder_ / name, *is);
      written.push_back(name);
    }
  };
  save(kFlashFile, before.flash, now.flash);
  save(kFlashStatusFile, before.flash_status, now.flash_status);
  save(kCmosFile, before.cmos, now.cmos);
  return written;
}

}  // namespace lvdsdxe::tool
