// A board's state kept in a folder between runs, as across a reset: the part's contents in
// flash.bin, its non-volatile status word in flash-status.bin (two bytes: status register 1,
// then the part's second register) and both CMOS banks in cmos.bin. Files that are there are
// read before the run and must have the board's sizes; after the run the files whose contents
// changed are written back as one unit, so an interrupt leaves all of them old or all new.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace lvdsdxe::tool {

// One kept file and the board's bytes it holds.
struct KeptFile {
  const char* name;
  std::span<uint8_t> bytes;
};

class KeptState {
 public:
  static constexpr const char* kFlashFile = "flash.bin";
  static constexpr const char* kFlashStatusFile = "flash-status.bin";
  static constexpr const char* kCmosFile = "cmos.bin";
  static constexpr size_t kFlashStatusSize = 2;

  explicit KeptState(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Reads the files that exist into their bytes, which stay as they are where a file is absent;
  // returns the names read. The first file is read in place, the others through copies. An InputError when the folder is not a folder, a file is not a
  // regular file or cannot be read, or its size is not the expected one; the bytes are then
  // unchanged. Nothing is written.
  std::vector<std::string> Load(std::span<const KeptFile> files);

  // Creates the folder when needed and writes each file that was absent or whose bytes differ
  // from what Load read. Returns the names written.
  std::vector<std::string> Save(std::span<const KeptFile> files);

  // Removes what a writer killed before its commit left beside the files named: their
  // temporary files ("flash.bin.Ab12Cd"). Only under the state's exclusive lock. Returns the
  // names removed.
  std::vector<std::string> RemoveStaleTemporaries(std::span<const char* const> names);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::map<std::string, size_t> read_;  // a hash of what each file read held
};

}  // namespace lvdsdxe::tool
