/*
 * Sets up the simulated board for a command, from a board file, a catalogue part or a kept state
 * folder, and saves its contents back to that folder. The constructor's steps build on each other:
 * lock the folder, read its record, choose the description, build the board, check it against the
 * record, then load the kept files. Save writes the same files through KeptFiles, and adds the
 * record when the folder has none. Problems with the chosen board are reported as InputError with
 * its source in front.
 */
#include "tools/common/BoardSession.h"

#include <stdexcept>

#include <fmt/format.h>
#include <fmt/std.h>

#include "tools/board/BoardFile.h"
#include "tools/common/Codecs.h"
#include "tools/common/FirmwareSections.h"
#include "tools/common/Commands.h"
#include "tools/common/InputError.h"

namespace lvdsdxe::tool {
namespace {

namespace fs = std::filesystem;

// The names handed to RemoveStaleTemporaries. A file added to KeptFiles belongs here too, or its
// leftovers would not be looked for.
constexpr const char* kKeptNames[] = {KeptState::kFlashFile, KeptState::kFlashStatusFile, KeptState::kCmosFile,
                                      StateRecord::kFile};

// flash-status.bin: status register 1, then the part's second register.
uint16_t StatusWord(std::span<const uint8_t> bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
// The inverse of StatusWord, low byte first: 0x0200 becomes 00 02. StatusWord in turn needs at
// least two bytes.
std::vector<uint8_t> StatusBytes(uint16_t word) { return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}; }

// Tests the fields in the same order as Describing, so that the text names the source really used.
std::string Describe(const BoardSource& source) {
  if (source.board_file == "-") return "the board file on standard input";
  if (!source.board_file.empty()) return source.board_file;
  if (!source.part.empty()) return fmt::format("the default board with part \"{}\"", source.part);
  if (!source.jedec_id.empty()) return fmt::format("the default board with the part of JEDEC id {}", source.jedec_id);
  return "the default board";
}

// The options are put into a small JSON object and read through the board file's schema, so they
// pass the same checks as the fields of a file.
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

// The board as a board file that holds every field, its initial image named by an absolute
// path, so that it means the same board from any folder.
Json CanonicalBoard(BoardDescription description, const fs::path& base) {
  // Joining with an absolute image path drops `base`, so such a path stays as it is. From /work,
  // base "boards" and image "../roms/a.bin" give /work/roms/a.bin; the dots are resolved in the
  // text, without looking at the disk.
  if (description.flash_image) description.flash_image = fs::absolute(base / *description.flash_image).lexically_normal().string();
  return BoardSchema().Write(description);
}

// A part without a JEDEC id gets an empty string, so its name and capacity have to identify it.
PartIdentity IdentityOf(const sim::FlashPartDatasheet& part) {
  return {part.name, part.jedec_id.empty() ? "" : HexString(part.jedec_id), part.capacity};
}

}  // namespace

void AddBoardSourceOptions(CLI::App& command, BoardSource& source) {
  auto* board = command.add_option("--board", source.board_file,
                                   "Board file (JSON); without it, the kept state's board, else the built-in default board");
  auto* part = command.add_option("-c,--part", source.part,
                                  "The default board with this catalogue part (see lvdsdxe parts; the model alone, "
                                  "\"W25Q128JV\", in any case) instead of a board file");
  auto* jedec = command.add_option("--jedec-id", source.jedec_id,
                                   "The default board with the part that sends this JEDEC id (\"EF4018\")");
  // Together with the next line this lets at most one of the three options through, so a
  // BoardSource filled from the command line has one origin or none.
  part->excludes(board);
  jedec->excludes(board)->excludes(part);
}

void AddStateOptions(CLI::App& command, StateOptions& state, const std::string& help) {
  command.add_option("--state", state.folder, help)->type_name("DIR");
  command.add_option("--lock-wait", state.lock_wait_s,
                     "Seconds to wait while another command holds the --state folder (default 30)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0));
}

// The files kept of this board, the part's contents first (read in place). A part whose status
// is volatile keeps no status across power cycles.
std::vector<KeptFile> BoardSession::KeptFiles(std::vector<uint8_t>& status, std::vector<uint8_t>& cmos) {
  // The entries refer to the caller's buffers and to the part's own memory, which is how Load can
  // fill them. `status` and `cmos` therefore have to outlive the list.
  std::vector<KeptFile> files = {{KeptState::kFlashFile, board_->spi().part().contents()}};
  if (!board_->spi().part().datasheet().status_volatile) files.push_back({KeptState::kFlashStatusFile, status});
  files.push_back({KeptState::kCmosFile, cmos});
  return files;
}

BoardSession::BoardSession(const BoardSource& source, const StateOptions& state, StateAccess access) {
  const fs::path folder = state.folder;
  if (!state.folder.empty()) {
    // The lock comes before the record is read, so that the record and the files loaded later
    // belong together.
    lock_.emplace(folder, access, std::chrono::milliseconds(static_cast<int64_t>(state.lock_wait_s * 1000)));
    state_.emplace(folder);
    // Only a command that opened the folder for writing removes leftovers; a reader leaves the
    // folder as it is.
    if (access == StateAccess::kWrite) removed_ = state_->RemoveStaleTemporaries(kKeptNames);
    if (lock_->holds()) record_ = ReadStateRecord(folder);
  }

  BoardDescription description;
  fs::path base = ".";
  // The record's board is used only when no board option was given. Otherwise the board is built
  // from the options, and CheckAgainst compares it with the record.
  if (record_ && !source.given()) {
    const std::string where = (folder / StateRecord::kFile).string();
    description = ParseBoardJson(record_->board, where);
    // The kept contents stand for the initial image once there are any.
    std::error_code error;
    // The error code form does not throw; a failed look-up counts as no kept contents, and the
    // initial image stays.
    if (fs::exists(folder / KeptState::kFlashFile, error)) description.flash_image.reset();
    source_ = fmt::format("{} (kept in {})", record_->made_from, folder.string());
    made_ = *record_;
  } else {
    description = Describing(source);
    // Image paths in a board file are relative to that file's folder. For "-" the parent path is
    // empty, which leaves them relative to the current folder.
    if (!source.board_file.empty()) base = fs::path(source.board_file).parent_path();
    source_ = Describe(source);
    // A file's path is kept in absolute form, so the record still names it when a later command
    // runs from another folder.
    made_.made_from = source.board_file.empty() || source.board_file == "-"
                          ? source_
                          : fs::absolute(source.board_file).lexically_normal().string();
    made_.board = CanonicalBoard(description, base);
  }
  try {
    board_ = std::make_unique<sim::Board>(BuildBoardConfig(description, base));
  } catch (const InputError& error) {
    throw InputError(source_ + ": " + error.what());
  } catch (const std::invalid_argument& error) {
    throw InputError(source_ + ": " + error.what());
  }
  // Taken from the board just built, also when made_ was copied from the record, so the check
  // below compares the actual part. It has to come before CheckAgainst.
  made_.part = IdentityOf(board_->spi().part().datasheet());
  if (record_) CheckAgainst(*record_, source.given());
  // Without a state folder or a held lock there is nothing to load, and the board stays as built.
  if (!state_ || !lock_->holds()) return;
  // Both buffers start with the board's present values; Load works on them and on the part's
  // contents in place, and the lines below hand the two buffers back to the board.
  std::vector<uint8_t> status = StatusBytes(board_->spi().part().status_word());
  std::vector<uint8_t> cmos = board_->cmos().ExportImage();
  loaded_ = state_->Load(KeptFiles(status, cmos));
  board_->cmos().ImportImage(cmos);
  // Set after the import, so that the configured time holds over whatever the image brought.
  board_->cmos().SetClock(board_->config().cmos.time);
  // The same condition as in KeptFiles: a volatile status was not in the list, so there is none to
  // restore.
  if (!board_->spi().part().datasheet().status_volatile) board_->spi().part().RestoreStatusWord(StatusWord(status));
}

// A state's contents and status word mean something only on the part they were made on, and
// its CMOS and protection only on its board.
void BoardSession::CheckAgainst(const StateRecord& record, bool source_given) const {
  // The part is checked every time, the board only when options gave one, because otherwise it
  // came from the record itself. Needs state_ and made_.part to be set.
  const PartIdentity& here = made_.part;
  const std::string folder = state_->folder().string();
  const char* advice = "leave out --board, --part and --jedec-id to use the state's own board, or give another --state";
  if (here != record.part) {
    throw InputError(fmt::format("--state {}: made with {}; here {}; {}", folder, PartIdentityText(record.part),
                                 PartIdentityText(here), advice));
  }
  // Both sides are canonical JSON with every field filled in, so two board files that differ only
  // in layout or in spelled-out defaults compare as equal.
  if (source_given && made_.board != record.board) {
    throw InputError(fmt::format("--state {}: made with another board ({}): {}; {}", folder, record.made_from,
                                 BoardDifferences(record.board, made_.board), advice));
  }
}

// Returns the names of the files written, or an empty list for a session without a state folder.
std::vector<std::string> BoardSession::Save() {
  if (!state_) return {};
  std::vector<uint8_t> status = StatusBytes(board_->spi().part().status_word());
  std::vector<uint8_t> cmos = board_->cmos().ExportImage();
  std::vector<KeptFile> files = KeptFiles(status, cmos);
  // Declared outside the block because the list refers to it until state_->Save has run.
  std::vector<uint8_t> record;
  if (!record_) {
    const std::string text = StateRecordText(made_);
    record.assign(text.begin(), text.end());
    files.push_back({StateRecord::kFile, record});
  }
  const auto written = state_->Save(files);
  // Set only after the save returned, so later saves leave the record out, while a save that
  // throws leaves it to be written by the next one.
  if (!record_) record_ = made_;
  return written;
}

// Needs a session with a state folder, since state() is dereferenced at once. `written` is what
// Save returned.
ReportSection KeptStateSection(const BoardSession& session, const std::vector<std::string>& written) {
  const auto names = [](const std::vector<std::string>& files) {
    return files.empty() ? std::string("nothing") : fmt::format("{}", fmt::join(files, ", "));
  };
  const std::string folder = session.state()->folder().string();
  std::string text = fmt::format("kept state     {}: read {}, wrote {}\n", folder, names(session.loaded()), names(written));
  // The text mentions removed files only when there were some; the JSON has the list in either
  // case.
  if (!session.removed().empty()) {
    text += fmt::format("               removed {}, left by a writer that was killed\n", names(session.removed()));
  }
  return {"state",
          {{"folder", folder}, {"loaded", session.loaded()}, {"written", written}, {"removed", session.removed()}},
          std::move(text)};
}

}  // namespace lvdsdxe::tool
