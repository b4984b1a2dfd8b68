#include "tools/common/BoardSession.h"

#include <stdexcept>

#include <fmt/format.h>

#include "tools/board/BoardFile.h"
#include "tools/common/Codecs.h"
#include "tools/common/Commands.h"
#include "tools/common/InputError.h"

namespace lvdsdxe::tool {
namespace {

// flash-status.bin: status register 1, then the part's second register.
uint16_t StatusWord(std::span<const uint8_t> bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
std::vector<uint8_t> StatusBytes(uint16_t word) { return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}; }

std::string Describe(const BoardSource& source) {
  if (!source.board_file.empty()) return source.board_file;
  if (!source.part.empty()) return fmt::format("the default board with part \"{}\"", source.part);
  if (!source.jedec_id.empty()) return fmt::format("the default board with the part of JEDEC id {}", source.jedec_id);
  return "the default board";
}

BoardDescription Describing(const BoardSource& source) {
  if (!source.board_file.empty()) return ReadBoardFile(source.board_file);
  Json json = Json::object();
  if (!source.part.empty()) json["flash"]["part"] = source.part;
  if (!source.jedec_id.empty()) json["flash"]["jedec_id"] = source.jedec_id;
  BoardDescription description;
  try {
    BoardSchema().Read(json, description);
  } catch (const InputError& error) {
    // "flash.part: why", told as the option that gave the value.
    const std::string what = error.what();
    throw InputError(fmt::format("{}: {}", source.part.empty() ? "--jedec-id" : "--part", what.substr(what.find(": ") + 2)));
  }
  return description;
}

}  // namespace

void AddBoardSourceOptions(CLI::App& command, BoardSource& source) {
  auto* board = command.add_option("--board", source.board_file, "Board file (JSON); without it, the built-in default board");
  auto* part = command.add_option("--part", source.part,
                                  "The default board with this catalogue part (see lvdsdxe parts) instead of a board file");
  auto* jedec = command.add_option("--jedec-id", source.jedec_id,
                                   "The default board with the part that sends this JEDEC id (\"EF4018\")");
  part->excludes(board);
  jedec->excludes(board)->excludes(part);
}

// The files kept of this board, the part's contents first (read in place). A part whose status
// is volatile keeps no status across power cycles.
std::vector<KeptFile> BoardSession::KeptFiles(std::vector<uint8_t>& status, std::vector<uint8_t>& cmos) {
  std::vector<KeptFile> files = {{KeptState::kFlashFile, board_->spi().part().contents()}};
  if (!board_->spi().part().datasheet().status_volatile) files.push_back({KeptState::kFlashStatusFile, status});
  files.push_back({KeptState::kCmosFile, cmos});
  return files;
}

BoardSession::BoardSession(const BoardSource& source, const std::string& state_dir) : source_(Describe(source)) {
  const BoardDescription description = Describing(source);
  const std::filesystem::path base = source.board_file.empty() ? "." : std::filesystem::path(source.board_file).parent_path();
  try {
    board_ = std::make_unique<sim::Board>(BuildBoardConfig(description, base));
  } catch (const InputError& error) {
    throw InputError(source_ + ": " + error.what());
  } catch (const std::invalid_argument& error) {
    throw InputError(source_ + ": " + error.what());
  }
  if (state_dir.empty()) return;
  state_.emplace(state_dir);
  std::vector<uint8_t> status = StatusBytes(board_->spi().part().status_word());
  std::vector<uint8_t> cmos = board_->cmos().ExportImage();
  loaded_ = state_->Load(KeptFiles(status, cmos));
  board_->cmos().ImportImage(cmos);
  board_->cmos().SetClock(board_->config().cmos.time);
  if (!board_->spi().part().datasheet().status_volatile) board_->spi().part().RestoreStatusWord(StatusWord(status));
}

std::vector<std::string> BoardSession::Save() {
  if (!state_) return {};
  std::vector<uint8_t> status = StatusBytes(board_->spi().part().status_word());
  std::vector<uint8_t> cmos = board_->cmos().ExportImage();
  return state_->Save(KeptFiles(status, cmos));
}

}  // namespace lvdsdxe::tool
