// A board's state kept in a folder between runs, as across a reset: the part's contents in
// flash.bin and both CMOS banks in cmos.bin. Files that are there are read before the run and
// must have the board's sizes; after the run the files whose contents changed are written back
// as one unit, so an interrupt leaves both old or both new.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lvdsdxe::tool {

class KeptState {
 public:
  static constexpr const char* kFlashFile = "flash.bin";
  static constexpr const char* kCmosFile = "cmos.bin";

  explicit KeptState(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the files that exist into `flash` and `cmos`, which keep their bytes where a file is
  // absent; returns the names read. An InputError when the folder is not a folder, a file is not
  // a regular file or cannot be read, or its size is not the expected one. Nothing is written.
  std::vector<std::string> Load(std::span<uint8_t> flash, std::span<uint8_t> cmos);

  // Creates the folder when needed and writes each file that was absent or whose bytes differ
  // from what Load read. Returns the names written.
  std::vector<std::string> Save(std::span<const uint8_t> flash, std::span<const uint8_t> cmos);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::optional<size_t> flash_read_;  // a hash of what each file held; nullopt: absent
  std::optional<size_t> cmos_read_;
};

}  // namespace lvdsdxe::tool
