/*
 * Writes and reads the JSON record of what a kept state was made with, and explains how two boards
 * differ. StateRecordText stores the board beside a digest of it; ReadStateRecord recomputes that
 * digest and rejects the record when they disagree. BoardDifferences flattens both boards to
 * dotted paths and compares them leaf by leaf.
 */
#include "tools/common/StateRecord.h"

#include <openssl/evp.h>

#include <map>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/board/BoardFile.h"
#include "tools/common/Files.h"
#include "tools/common/InputError.h"
#include "tools/parts/PartDescription.h"

namespace lvdsdxe::tool {
namespace {

constexpr int kFormat = 1;
constexpr uint64_t kRecordLimit = 1 << 20;

// Every leaf of a JSON object by its dotted path; lists are leaves.
void Flatten(const Json& json, const std::string& path, std::map<std::string, Json>& into) {
  if (!json.is_object()) {
    into[path] = json;
    return;
  }
  for (const auto& [key, value] : json.items()) Flatten(value, path.empty() ? key : path + "." + key, into);
}

}  // namespace

std::string PartIdentityText(const PartIdentity& part) {
  return fmt::format("part \"{}\" ({}, {})", part.name, part.jedec_id.empty() ? "no JEDEC id" : part.jedec_id,
                     SizeText(part.capacity));
}

// The text is the compact dump, so the indentation of a file does not affect the digest. Key order
// does, because Json keeps keys in the order they were inserted.
std::string BoardDigest(const Json& board) {
  const std::string text = board.dump();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw IoError("cannot compute a SHA-256 digest");
  }
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string BoardDifferences(const Json& kept, const Json& given) {
  std::map<std::string, Json> before, after;
  Flatten(kept, "", before);
  Flatten(given, "", after);
  // Adds the paths only the kept board has, as null, so that one pass over `after` meets the
  // fields of both boards.
  for (const auto& [path, value] : before) after.try_emplace(path, nullptr);
  std::vector<std::string> differences;
  for (const auto& [path, value] : after) {
    const auto was = before.find(path);
    // A missing field is treated as null, so it does not differ from one that is explicitly null.
    const Json old = was == before.end() ? Json(nullptr) : was->second;
    if (old != value) differences.push_back(fmt::format("{}: {} in the state's board, {} here", path, old.dump(), value.dump()));
  }
  std::string text;
  // Differences come in path order, since the map is sorted. Five of them give the first three and
  // then "; and 2 more".
  for (size_t i = 0; i < differences.size() && i < 3; ++i) text += (i == 0 ? "" : "; ") + differences[i];
  if (differences.size() > 3) text += fmt::format("; and {} more", differences.size() - 3);
  return text;
}

std::optional<StateRecord> ReadStateRecord(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / StateRecord::kFile;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const Json json = ParseJsonStrictly(ReadFileText(path, kRecordLimit), path.string());
  const auto bad = [&](const std::string& why) { return InputError(fmt::format("{}: {}", path, why)); };
  StateRecord record;
  // Missing keys and wrong types surface as JSON exceptions and are reworded below. The
  // InputErrors made by `bad` inside the block are not caught there and keep their own message.
  try {
    if (!json.is_object() || json.at("lvdsdxe_state").get<int>() != kFormat) {
      throw bad(fmt::format("not a kept state's record of format {}", kFormat));
    }
    const Json& part = json.at("part");
    record.part = {part.at("name").get<std::string>(), part.at("jedec_id").get<std::string>(),
                   part.at("capacity").get<uint32_t>()};
    const Json& board = json.at("board");
    record.made_from = board.at("made_from").get<std::string>();
    record.board = board.at("description");
    if (board.at("sha256").get<std::string>() != BoardDigest(record.board)) {
      throw bad("the board's digest does not match its description; the file was changed by hand");
    }
  } catch (const Json::exception& e) {
    std::string what = e.what();  // "[json.exception.out_of_range.403] key 'name' not found"
    // Drops the library's bracketed prefix, leaving "key 'name' not found".
    if (const auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
    throw bad(fmt::format("not a kept state's record: {}", what));
  }
  return record;
}

// The digest is computed from the description being written, so the two agree in the text.
std::string StateRecordText(const StateRecord& record) {
  const Json json = {{"lvdsdxe_state", kFormat},
                     {"part", {{"name", record.part.name}, {"jedec_id", record.part.jedec_id}, {"capacity", record.part.capacity}}},
                     {"board",
                      {{"made_from", record.made_from}, {"sha256", BoardDigest(record.board)}, {"description", record.board}}}};
  return json.dump(2) + "\n";
}

}  // namespace lvdsdxe::tool
