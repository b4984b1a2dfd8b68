/*
 * Builds a simulated board, lays any flash, status and CMOS images found in a state folder over
 * its fresh state, and hands the board out for use. Saving exports the state again and passes it
 * on together with the images last known to be in the folder. Without a state folder both steps
 * are skipped.
 */
#include "tools/BoardSession.h"

#include <stdexcept>

#include "tools/BoardFile.h"
#include "tools/InputError.h"

namespace lvdsdxe::tool {
namespace {

// flash-status.bin: status register 1, then the part's second register.
uint16_t StatusWord(const std::vector<uint8_t>& bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
// The inverse of StatusWord, low byte first: 0x021C becomes 1C 02.
std::vector<uint8_t> StatusBytes(uint16_t word) {
  return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

}  // namespace

BoardSession::BoardSession(const std::string& board_file, const std::string& state_dir)
    : source_(board_file.empty() ? "the default board" : board_file) {
  BoardDescription description;
  std::filesystem::path base = ".";
  if (!board_file.empty()) {
    description = ReadBoardFile(board_file);
    base = std::filesystem::path(board_file).parent_path();
  }
  // Both error types leave as an InputError that starts with the source, so a caller handles one
  // type.
  try {
    board_ = std::make_unique<sim::Board>(BuildBoardConfig(description, base));
  } catch (const InputError& error) {
    throw InputError(source_ + ": " + error.what());
  } catch (const std::invalid_argument& error) {
    throw InputError(source_ + ": " + error.what());
  }
  if (state_dir.empty()) return;
  state_.emplace(state_dir);
  loaded_ = state_->Load(board_->spi().part().contents().size(), sim::CmosRtc::kImageSize);
  // Starting from the exported state lets each part without a kept file hold the value the board
  // was built with.
  sim::BoardState state = board_->ExportState();
  if (loaded_.flash) state.flash = *loaded_.flash;
  if (loaded_.flash_status) state.flash_status = StatusWord(*loaded_.flash_status);
  if (loaded_.cmos) state.cmos = *loaded_.cmos;
  board_->ImportState(state);
}

std::vector<std::string> BoardSession::loaded() const {
  std::vector<std::string> names;
  if (loaded_.flash) names.push_back(KeptState::kFlashFile);
  if (loaded_.flash_status) names.push_back(KeptState::kFlashStatusFile);
  if (loaded_.cmos) names.push_back(KeptState::kCmosFile);
  return names;
}

std::vector<std::string> BoardSession::Save() {
  if (!state_) return {};
  const sim::BoardState now = board_->ExportState();
  // A part whose status is volatile keeps none across power cycles.
  std::optional<std::vector<uint8_t>> status;
  if (!board_->spi().part().datasheet().status_volatile) status = StatusBytes(now.flash_status);
  const KeptFiles kept = {now.flash, status, now.cmos};
  auto written = state_->Save(loaded_, kept);
  // The saved images become the new baseline, so a second Save compares with this one.
  loaded_ = kept;
  return written;
}

}  // namespace lvdsdxe::tool
