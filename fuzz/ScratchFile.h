// A file in a folder of its own, rewritten for every input, for targets whose code under test
// reads a named file as the tool does. The folder lives as long as the process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "tests/support/CheckOrAbort.h"

namespace lvdsdxe::fuzz {

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) {
    // In memory where the machine has it: a disk would make each write wait for its journal.
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path base = std::filesystem::is_directory(memory) ? memory : std::filesystem::temp_directory_path();
    std::string folder = (base / "lvdsdxe-fuzz-XXXXXX").string();
    CHECK_OR_ABORT(mkdtemp(folder.data()) != nullptr, "cannot make a scratch folder");
    path_ = std::filesystem::path(folder) / name;
  }
  ~ScratchFile() { std::filesystem::remove_all(path_.parent_path()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::filesystem::path& Write(std::span<const uint8_t> bytes) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path_;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace lvdsdxe::fuzz
