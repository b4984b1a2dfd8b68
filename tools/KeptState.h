// A board's state kept in a folder between runs, as across a reset: the part's contents in
// flash.bin, its non-volatile status word in flash-status.bin (two bytes: status register 1,
// then the part's second register) and both CMOS banks in cmos.bin. Files that are there are read before the run and
// must have the board's sizes; after the run each file is written back, atomically, when its
// contents changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lvdsdxe::tool {

struct KeptFiles {
  std::optional<std::vector<uint8_t>> flash;  // nullopt: no flash.bin yet
  std::optional<std::vector<uint8_t>> flash_status;
  std::optional<std::vector<uint8_t>> cmos;
};

class KeptState {
 public:
  static constexpr const char* kFlashFile = "flash.bin";
  static constexpr const char* kFlashStatusFile = "flash-status.bin";
  static constexpr const char* kCmosFile = "cmos.bin";
  static constexpr size_t kFlashStatusSize = 2;

  explicit KeptState(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the files that exist; an InputError when the folder is not a folder, a file cannot
  // be read, or a file's size is not the expected one. Nothing is written.
  KeptFiles Load(size_t flash_size, size_t cmos_size) const;

  // Creates the folder when needed and writes each file of `now` whose bytes differ from
  // `before`. Returns the names of the files written.
  std::vector<std::string> Save(const KeptFiles& before, const KeptFiles& now) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace lvdsdxe::tool
