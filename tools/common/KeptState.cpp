#include "tools/common/KeptState.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/common/Files.h"
#include "tools/common/InputError.h"

namespace lvdsdxe::tool {
namespace {

// A temporary file an output left beside `name`: the name, a dot, six letters or digits.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
  constexpr size_t kSuffix = 6;
  if (entry.size() != name.size() + 1 + kSuffix || !entry.starts_with(name) || entry[name.size()] != '.') return false;
  return std::ranges::all_of(entry.substr(name.size() + 1), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

size_t Hash(std::span<const uint8_t> bytes) {
  return std::hash<std::string_view>{}({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace

std::vector<std::string> KeptState::Load(std::span<const KeptFile> files) {
  std::error_code error;
  if (std::filesystem::exists(folder_, error) && !std::filesystem::is_directory(folder_, error)) {
    throw InputError(fmt::format("--state {}: is not a folder", folder_));
  }
  // The first file (the part's contents) is read in place, after the others have been read into
  // copies, so a bad file leaves the board as it was; the copies are taken once all are read.
  std::vector<std::vector<uint8_t>> copies(files.size());
  std::vector<bool> present(files.size());
  for (size_t k = 0; k < files.size(); ++k) {
    const size_t i = (k + 1) % files.size();
    const KeptFile& file = files[i];
    present[i] = std::filesystem::exists(folder_ / file.name, error);
    if (!present[i]) continue;
    if (i != 0) copies[i].assign(file.bytes.begin(), file.bytes.end());
    const std::span<uint8_t> into = i == 0 ? file.bytes : std::span(copies[i]);
    ReadFileInto(folder_ / file.name, into);
    read_[file.name] = Hash(into);
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!present[i]) continue;
    if (i != 0) std::ranges::copy(copies[i], files[i].bytes.begin());
    names.push_back(files[i].name);
  }
  return names;
}

std::vector<std::string> KeptState::Save(std::span<const KeptFile> files) {
  std::filesystem::create_directories(folder_);
  std::vector<std::unique_ptr<OutputFile>> outputs;
  std::vector<std::string> written;
  for (const KeptFile& file : files) {
    const size_t now = Hash(file.bytes);
    const auto read = read_.find(file.name);
    if (read != read_.end() && read->second == now) continue;
    outputs.push_back(std::make_unique<OutputFile>((folder_ / file.name).string(), "--state"));
    outputs.back()->Write(file.bytes);
    written.push_back(file.name);
  }
  std::vector<OutputFile*> all;
  for (const auto& output : outputs) all.push_back(output.get());
  OutputFile::CommitTogether(all);
  for (const KeptFile& file : files) read_[file.name] = Hash(file.bytes);
  return written;
}

std::vector<std::string> KeptState::RemoveStaleTemporaries(std::span<const char* const> names) {
  std::vector<std::string> removed;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    const std::string entry_name = entry.path().filename().string();
    if (!entry.is_regular_file(error)) continue;
    if (std::ranges::any_of(names, [&](const char* name) { return IsTemporaryOf(entry_name, name); }) &&
        std::filesystem::remove(entry.path(), error)) {
      removed.push_back(entry_name);
    }
  }
  std::ranges::sort(removed);
  return removed;
}

}  // namespace lvdsdxe::tool
