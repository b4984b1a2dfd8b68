/*
 * Drives the flash operations of the firmware image loaded on a simulated board. The constructor
 * must run the library start-up before it reads gFlashPart, and the other operations go through
 * the table found there. Reads and erases are cut into aligned pieces here, while programming lets
 * the table's Program decide how far each call gets.
 */
#include "tools/flash/FlashClient.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "core/ModuleEntry.h"
#include "tools/common/FirmwareSections.h"
#include "tools/common/InputError.h"

namespace lvdsdxe::tool {
namespace {

// Long ranges go in pieces so that progress can be shown; piece ends are aligned to this, so
// erase blocks are not split differently than one whole call would split them.
constexpr uint64_t kPiece = 1 << 20;

// For address 0x180000 and 0x200000 bytes the pieces are 0x80000, 0x100000 and 0x80000: the first
// one reaches the 1 MiB boundary and the rest start on one.
uint32_t PieceAt(uint64_t address, uint64_t remaining) {
  return static_cast<uint32_t>(std::min(remaining, kPiece - address % kPiece));
}

}  // namespace

FlashClient::FlashClient(sim::Board& board) : board_(board) {
  sim::FirmwareImage& image = board.LoadImage();
  IMAGE_SYMBOL(image, RunLibraryStartup)(&image, board.uefi().system_table());
  part_ = *IMAGE_SYMBOL(image, gFlashPart);
  if (part_ == nullptr) {
    throw InputError(fmt::format(
        "no flash part was identified (the part answers 0x9F with {}), so there are no flash operations to use",
        board.spi().part().datasheet().jedec_id.empty() ? std::string("nothing") : HexString(board.spi().part().datasheet().jedec_id)));
  }
}

uint64_t FlashClient::capacity() const {
  const uint32_t capacity = IMAGE_SYMBOL(board_.image(), gFlashPartDescriptor)->Capacity;  // a packed member
  return capacity;
}

ReadOutcome FlashClient::Read(uint64_t address, uint32_t length, bool translate, const Progress& progress) {
  ReadOutcome outcome{std::vector<uint8_t>(length), 0};
  for (uint64_t done = 0; done < length;) {
    uint32_t size = PieceAt(address + done, length - done);
    // Read overwrites `size` with the bytes it left unread, so the requested length is kept apart
    // to advance by. A short piece does not stop the loop; its remainder is added to `unread`.
    const uint32_t piece = size;
    part_->Operations.Read(address + done, outcome.data.data() + done, &size, translate);
    outcome.unread += size;
    done += piece;
    progress("read", done, length);
  }
  return outcome;
}

uint64_t FlashClient::ReadPieces(uint64_t address, uint32_t length, bool translate, const Progress& progress,
                                 const std::function<void(std::span<const uint8_t>)>& take) {
  std::vector<uint8_t> buffer(std::min<uint64_t>(length, kPiece));
  for (uint64_t done = 0; done < length;) {
    uint32_t size = PieceAt(address + done, length - done);
    const uint32_t piece = size;
    part_->Operations.Read(address + done, buffer.data(), &size, translate);
    // Returns the unread count of this piece alone, and `take` does not see the piece. Zero means
    // the whole range was delivered.
    if (size != 0) return size;
    take(std::span(buffer).first(piece));
    done += piece;
    progress("read", done, length);
  }
  return 0;
}

EraseOutcome FlashClient::Erase(uint64_t address, uint32_t length, bool translate, const Progress& progress) {
  uint64_t done = 0;
  // The body runs once even for a length of zero, so the status for an empty range comes from the
  // part's own EraseRange.
  do {
    const uint32_t piece = PieceAt(address + done, length - done);
    const EFI_STATUS status = part_->Operations.EraseRange(address + done, piece, translate);
    // `done` leaves out the piece that failed, even if some of it was erased.
    if (EFI_ERROR(status)) return {status, done};
    done += piece;
    progress("erase", done, length);
  } while (done < length);
  return {EFI_SUCCESS, done};
}

ProgramOutcome FlashClient::Program(uint64_t address, std::span<const uint8_t> data, bool translate,
                                    const Progress& progress) {
  const uint32_t total = static_cast<uint32_t>(data.size());
  uint32_t size = total;
  ProgramOutcome outcome{true, 0, 0};
  uint64_t shown = 0;
  while (size != 0) {
    const uint32_t done = total - size;
    ++outcome.calls;
    // Program lowers `size` by what it wrote, and the next call starts from there. Only the low
    // byte of the result counts, so 0x100 would be a failure.
    if (!(part_->Operations.Program(address + done, data.data() + done, &size, translate) & 0xFF)) {
      outcome.ok = false;
      break;
    }
    // Progress is reported after at least 64 KiB more, or at the end: with 256-byte steps, once in
    // 256 calls.
    if (total - size - shown >= 0x10000 || size == 0) {
      shown = total - size;
      progress("program", shown, total);
    }
  }
  outcome.programmed = total - size;
  return outcome;
}

}  // namespace lvdsdxe::tool
