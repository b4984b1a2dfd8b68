// Whole-file reads and atomic writes for the tools' inputs and kept state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lvdsdxe::tool {

// The file's bytes; an InputError naming the file when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);

// Writes through a temporary file in the same folder and renames it over the target, so a
// reader sees either the old or the new contents, never a partial file. Throws
// std::runtime_error naming the file on failure, leaving the target as it was.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

}  // namespace lvdsdxe::tool
