// The flash operations table on parts of every shape the library handles, with faults, driven
// by any sequence of reads, erases, programs and unprotects. After every operation the bytes it
// concerns equal a reference model of what the operations asked for; an operation that reports
// failure may leave its own range (a program: its piece) in any state, the model then takes it
// from the part. At the end of the input the part equals the model everywhere the operations
// can reach. Every operation ends in bounded virtual time, and on a healthy part every read
// returns the model's bytes.
//
// The parts: 1 MiB with pages, 1 MiB with byte programming (page size 1), 1 MiB slow (writes a
// thousandth of their datasheet times, so the firmware's waits poll dozens of times), 32 MiB and
// 64 MiB, a 32 MiB Spansion part (a write into its protected blocks sets its error bit and
// keeps it busy until cleared) and an SST 26VF (globally locked at power-up, smaller blocks at
// both ends). Non-volatile status bits start each input as a fresh part has them. Each sits behind one of three window layouts: no ROM3 window (3-byte addressing, the
// 4-byte forms above 16 MiB), ROM3 (4-byte addressing), ROM3 with a segment swizzle and a forced
// ROM2 segment bit. Operations address the part by flash offset or, with Translate TRUE, by a
// processor address in the ROM2 or ROM3 window that shows that offset; commands go through the
// controller or through the PSP mailbox.
//
// Offsets fall into the part's reach: the whole of a 1 MiB part; on larger parts 256 KiB around
// 0, every 16 MiB boundary and the end, where every addressing mistake (a dropped address byte, a
// wrong segment) lands too.
//
// A part that never gets ready is left to the fault table: each of its writes waits out the
// bounded wait three times, which would take seconds per input here.
//
// Input: a shape byte (bits 0-2: the part, bits 3-4: the window layout), a fault byte (bit 0: two
// stuck bits, bit 1: an ignored opcode, bits 2-5: block-protect bits at power-up, bit 6: the
// PSP mailbox path), the stuck bits (offset 4 bytes, mask, value, twice) and the ignored
// opcode's index; then up to 16 operations of 9 bytes each: a kind byte (bits 0-2: the kind,
// bit 4: Translate TRUE, bit 5: through the ROM3 window rather than ROM2), an offset (4 bytes,
// taken into the part's reach) and a size (4 bytes; for a program the low three are the size,
// the top byte the data seed; for an erase bit 31 allows a misaligned range and bit 30 a block).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "core/LibraryServices.h"
#include "fuzz/FuzzTarget.h"
#include "sim/FirmwareImage.h"
#include "sim/Machine.h"
#include "sim/MachineFault.h"
#include "sim/cmos/CmosRtc.h"
#include "sim/spi/PspMailboxDouble.h"
#include "sim/spi/SpiSubsystem.h"
#include "sim/uefi/UefiPlatform.h"

namespace lvdsdxe::fuzz {
namespace {

constexpr size_t kMaxOperations = 16;
constexpr uint32_t kMaxEraseBytes = 0x11000;  // a 64 KiB block and a sector
constexpr uint32_t kMaxTransferBytes = 0x400;
constexpr uint32_t kSegment = 1 << 24;
constexpr uint32_t kReachAround = 128 << 10;  // on each side of a 16 MiB boundary
constexpr uint32_t kSectorSize = 4096;         // every part here erases 4 KiB sectors
// Three attempts of bounded waits per piece; a minute of virtual time is far beyond them all.
constexpr uint64_t kVirtualTimeLimitNs = 60'000'000'000;
// Not the status read (0x05): a part whose status reads all ones is one that never gets ready.
constexpr uint8_t kIgnorable[] = {0x06, 0x03, 0x02, 0x20, 0xD8, 0x01, 0x13, 0x12, 0x21, 0xDC};

enum class Timing { kFast, kSlow };
struct PartShape {
  const char* name;
  Timing timing;
  // False for a part the library knows to mishandle behind a ROM3 window (docs/parts.md): the
  // start-up puts it in 4-byte addressing, whose mode the library cannot read, and the
  // operations then send 3-byte addresses. It runs behind the first layout only.
  bool with_rom3 = true;
};
constexpr PartShape kParts[] = {
    {"Winbond W25Q80BW", Timing::kFast},          {"SST 25VF080B", Timing::kFast},
    {"Winbond W25Q80BW", Timing::kSlow},          {"Winbond W25Q256JV", Timing::kFast},
    {"Winbond W25Q512JV", Timing::kFast},         {"Spansion S25FL256L", Timing::kFast, false},
    {"SST 26VF064B", Timing::kFast},
};

// Controller registers and LPC bridge range of each window layout. ROM3 sits at 0xFD00000000.
struct WindowLayout {
  uint32_t spi_30, spi_50, spi_5c;
  uint16_t rom2_start;
};
constexpr WindowLayout kLayouts[] = {
    {0, 0, 0, 0xFF00},        // no ROM3 window; ROM2 is the 16 MiB below 4 GiB
    {0, 1, 0, 0xFE00},        // ROM3; ROM2 the 32 MiB below 4 GiB
    {0x05, 1, 0x01, 0xFE00},  // ROM3 with swizzle 1; ROM2 segments forced to an odd segment
};

enum Kind : uint8_t { kRead, kErase, kEraseSector, kProgram, kUnprotect, kKinds };

sim::FlashPartDatasheet Datasheet(const PartShape& shape) {
  sim::FlashPartDatasheet datasheet = *sim::FindFlashPart(shape.name);
  // Datasheet times would spend each input in the firmware's busy-waits; a part that finishes
  // every write within microseconds exercises the same paths, a slow one the waits' polling.
  const auto scaled = [&](uint64_t ns, uint64_t fast) { return shape.timing == Timing::kFast ? fast : ns / 1000; };
  for (sim::EraseCommand& erase : datasheet.erase) erase.time_ns = scaled(erase.time_ns, 2'000);
  datasheet.program_ns = scaled(datasheet.program_ns, 1'000);
  datasheet.status_write_ns = scaled(datasheet.status_write_ns, 1'000);
  return datasheet;
}

// The offsets operations take: pieces of the part, each a model of its own.
struct Piece {
  uint32_t first;
  std::vector<uint8_t> bytes;
  uint32_t end() const { return first + static_cast<uint32_t>(bytes.size()); }
};
std::vector<Piece> Reach(uint32_t capacity) {
  if (capacity <= 8 * kReachAround) return {{0, std::vector<uint8_t>(capacity)}};
  std::vector<Piece> pieces;
  for (uint64_t boundary = 0; boundary < capacity + kSegment; boundary += kSegment) {
    const uint64_t at = std::min<uint64_t>(boundary, capacity);  // the end, also off a boundary
    const uint32_t first = static_cast<uint32_t>(at == 0 ? 0 : at - kReachAround);
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(capacity, at + kReachAround));
    pieces.push_back({first, std::vector<uint8_t>(end - first)});
  }
  return pieces;
}

// The model: what the part must hold in its reach.
class Model {
 public:
  explicit Model(uint32_t capacity) : pieces_(Reach(capacity)) {}

  void Load(std::span<const uint8_t> part) {
    for (Piece& p : pieces_) std::memcpy(p.bytes.data(), part.data() + p.first, p.bytes.size());
  }

  // An offset in the reach from any 32-bit value, and how many bytes after it stay in its piece.
  std::pair<uint32_t, uint32_t> Offset(uint32_t value) const {
    uint64_t total = 0;
    for (const Piece& p : pieces_) total += p.bytes.size();
    uint64_t at = value % total;
    for (const Piece& p : pieces_) {
      if (at < p.bytes.size()) return {p.first + static_cast<uint32_t>(at), static_cast<uint32_t>(p.bytes.size() - at)};
      at -= p.bytes.size();
    }
    return {0, 0};
  }

  // The model's bytes [first, first + size), inside one piece.
  std::span<uint8_t> Bytes(uint32_t first, uint32_t size) {
    for (Piece& p : pieces_) {
      if (first >= p.first && first + size <= p.end()) return std::span(p.bytes).subspan(first - p.first, size);
    }
    FUZZ_CHECK(false, "[%#x, +%#x) is outside the reach", first, size);
    return {};
  }

  // Where the part differs from the model in [first, first + size), or nothing.
  std::optional<uint32_t> Difference(std::span<const uint8_t> part, uint32_t first, uint32_t size) {
    const std::span<uint8_t> model = Bytes(first, size);
    if (std::memcmp(model.data(), part.data() + first, size) == 0) return std::nullopt;
    for (uint32_t i = 0;; ++i) {
      if (model[i] != part[first + i]) return first + i;
    }
  }
  std::optional<uint32_t> Difference(std::span<const uint8_t> part) {
    for (const Piece& p : pieces_) {
      if (const auto at = Difference(part, p.first, static_cast<uint32_t>(p.bytes.size()))) return at;
    }
    return std::nullopt;
  }

  void Take(std::span<const uint8_t> part, uint32_t first, uint32_t size) {
    std::memcpy(Bytes(first, size).data(), part.data() + first, size);
  }

 private:
  std::vector<Piece> pieces_;
};

// One board per part and window layout, kept for every input of that shape: building a part
// of 64 MiB takes far longer than an input. Between inputs the part gets its faults and a power
// cycle (with the non-volatile status bits of a fresh part), the controller a power cycle. The
// model stays with the board: every input ends with the part equal to it, so before the next
// only the bytes that the reset of the last one's writes and the new stuck bits change are taken
// from the part. The firmware image, the UEFI platform and the PSP mailbox exist once at a time,
// so each input brings its own.
struct ShapeBoard {
  ShapeBoard(const PartShape& part, const WindowLayout& layout)
      : cmos(machine),
        spi(machine, {.custom_part = Datasheet(part),
                      .controller = {.registers = {{0x00, 0x00040000}, {0x30, layout.spi_30}, {0x50, layout.spi_50},
                                                   {0x5C, layout.spi_5c}, {0x60, 0}, {0x64, 0xFD}},
                                     // A controller that finishes each command at once spares the
                                     // firmware's polling of it; a slow part keeps the 33 MHz bus.
                                     .byte_ns = part.timing == Timing::kFast ? 0u : 240u,
                                     .command_overhead_ns = part.timing == Timing::kFast ? 0u : 200u},
                      .lpc = {.rom2_start = layout.rom2_start}}),
        model(static_cast<uint32_t>(spi.part().contents().size())),
        factory_status(spi.part().status_word()) {
    model.Load(spi.part().contents());
  }

  sim::Machine machine;
  sim::CmosRtc cmos;
  sim::SpiSubsystem spi;
  Model model;
  uint16_t factory_status;  // the non-volatile status bits a fresh part brings
  // The ranges the last input erased or programmed, erased again before the next. The part
  // ended that input equal to the model in all its reach, so no other byte there changed.
  std::vector<std::pair<uint32_t, uint32_t>> touched;
};

// A processor address in the chosen window that shows flash offset `offset`, by the chipset's
// own decoding; nothing when no segment of that window shows the offset's segment.
std::optional<uint64_t> WindowAddress(const sim::FlashDecoder& decoder, uint32_t capacity, uint32_t offset, bool rom3) {
  uint64_t base = decoder.rom2_base(), size = decoder.rom2_size();
  if (rom3) {
    if (!decoder.rom3_present()) return std::nullopt;
    base = decoder.rom3_base();
    size = sim::FlashDecoder::kRom3Size;
  }
  for (uint64_t segment = base; segment + kSegment <= base + size; segment += kSegment) {
    const uint64_t cpu = segment + (offset & (kSegment - 1));
    const auto shown = decoder.FlashAddress(cpu);
    if (shown && (*shown & (capacity - 1)) == offset) return cpu;
  }
  return std::nullopt;
}

std::vector<uint8_t> ProgramData(uint8_t seed, size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) {
    // Odd seeds give mostly erased data, whose pieces the operation skips.
    data[i] = (seed & 1) != 0 && i % 7 != 0 ? 0xFF : static_cast<uint8_t>(seed + i * 37 + (i >> 5));
  }
  return data;
}

// The piece PartProgram writes at `address` with `left` bytes to go.
uint32_t ProgramPiece(uint64_t address, uint32_t left, uint32_t page_size) {
  if (page_size == 1) return 1;
  return std::min({64u, left, 256u - static_cast<uint32_t>(address & 0xFF)});
}

std::map<std::pair<size_t, size_t>, std::unique_ptr<ShapeBoard>>* gBoards = nullptr;
std::optional<sim::FirmwareImage>* gImage = nullptr;

ShapeBoard& BoardFor(size_t part, size_t layout) {
  auto& board = (*gBoards)[{part, layout}];
  if (!board) board = std::make_unique<ShapeBoard>(kParts[part], kLayouts[layout]);
  return *board;
}

// What the part's faults allow the model to expect: a healthy part reads back what it holds; a
// blind one ignores a read command, so its read-backs show erased bytes whatever it holds and a
// write it reports done may have left anything in its range.
struct Expectations {
  bool healthy;
  bool blind;
};

void RunOperations(ShapeBoard& board, const sim::FirmwareImage& image, ByteReader& input, Expectations expect) {
  const std::span<const uint8_t> part = board.spi.part().contents();
  const uint32_t capacity = static_cast<uint32_t>(part.size());
  const uint32_t page_size = board.spi.part().datasheet().page_size;
  const sim::FlashDecoder& decoder = board.spi.windows().decoder();
  const FlashPartOperations& ops = (*IMAGE_SYMBOL(image, gFlashPart))->Operations;
  Model& model = board.model;

  for (size_t n = 0; n < kMaxOperations && !input.empty(); ++n) {
    const uint8_t kind_byte = input.Take<uint8_t>();
    const Kind kind = static_cast<Kind>((kind_byte & 7) % kKinds);
    const auto [offset, room] = model.Offset(input.Take<uint32_t>());
    const uint32_t length = input.Take<uint32_t>();
    // With Translate TRUE the operation names a processor address; a range stays in one window
    // segment, since the next segment may show any part of the flash.
    const auto cpu = (kind_byte & 0x10) != 0 ? WindowAddress(decoder, capacity, offset, (kind_byte & 0x20) != 0)
                                             : std::nullopt;
    const BOOLEAN translate = cpu ? TRUE : FALSE;
    const uint64_t address = cpu.value_or(offset);
    const uint32_t reach = cpu ? std::min(room, kSegment - (offset & (kSegment - 1))) : room;
    const uint64_t started = board.machine.now_ns();

    switch (kind) {
      case kRead: {
        UINT32 count = std::min(length % (kMaxTransferBytes + 1), reach);
        std::vector<uint8_t> buffer(count);
        const UINT32 asked = count;
        ops.Read(address, buffer.data(), &count, translate);
        FUZZ_CHECK(count == 0, "read left the size word at %u", count);
        if (expect.healthy) {
          FUZZ_CHECK(std::ranges::equal(buffer, model.Bytes(offset, asked)), "read of %u at %#x (address %#llx) differs",
                     asked, offset, static_cast<unsigned long long>(address));
        }
        break;
      }
      case kErase:
      case kEraseSector: {
        // Mostly aligned requests, sometimes not (those must fail and change nothing).
        const bool misaligned = kind == kErase && (length & 0x80000000) != 0;
        const uint32_t shift = misaligned ? 0 : offset % kSectorSize;
        const uint32_t start = offset - shift;  // the reach's pieces and segments are whole sectors
        // Bit 30 asks for up to a 64 KiB block and a sector, else up to three sectors: the read-back
        // of a block is the costliest work here.
        const uint32_t most = (length & 0x40000000) != 0 ? kMaxEraseBytes : 3 * kSectorSize;
        uint32_t bytes = std::min(kind == kEraseSector ? kSectorSize : (length & 0x3FFFFFFF) % (most + 1), reach + shift);
        if (!misaligned) bytes &= ~(kSectorSize - 1);
        board.touched.emplace_back(start, bytes);
        const uint64_t at = address - shift;
        const EFI_STATUS status = kind == kEraseSector ? (ops.EraseSector(at) ? EFI_SUCCESS : EFI_DEVICE_ERROR)
                                                       : ops.EraseRange(at, bytes, translate);
        if (status == EFI_SUCCESS) {
          const std::span<uint8_t> erased = model.Bytes(start, bytes);
          if (!erased.empty()) std::memset(erased.data(), 0xFF, erased.size());
          if (expect.blind) model.Take(part, start, bytes);
        } else {
          FUZZ_CHECK(status == EFI_INVALID_PARAMETER || status == EFI_DEVICE_ERROR, "erase status %#llx",
                     static_cast<unsigned long long>(status));
          if (status == EFI_INVALID_PARAMETER) {
            FUZZ_CHECK(start % kSectorSize != 0 || bytes % kSectorSize != 0, "an aligned erase was refused");
          } else {
            model.Take(part, start, bytes);
          }
        }
        const auto wrong = model.Difference(part, start, bytes);
        FUZZ_CHECK(!wrong, "erase of [%#x, +%#x) status %#llx: byte %#x is %02x", start, bytes,
                   static_cast<unsigned long long>(status), *wrong, part[*wrong]);
        break;
      }
      case kProgram: {
        const uint32_t total = std::max(1u, std::min((length & 0xFFFFFF) % (kMaxTransferBytes + 1), reach));
        const std::vector<uint8_t> bytes = ProgramData(static_cast<uint8_t>(length >> 24), total);
        board.touched.emplace_back(offset, total);
        UINT32 left = total;
        while (left != 0) {
          const uint32_t done = total - left;
          const UINT32 before = left;
          const BOOLEAN ok = ops.Program(address + done, bytes.data() + done, &left, translate);
          const std::span<const uint8_t> data = std::span(bytes).subspan(done, before - left);
          if (!ok) {
            FUZZ_CHECK(left == before, "a failed program changed the size word");
            const uint32_t piece = ProgramPiece(address + done, before, page_size);
            model.Take(part, offset + done, piece);
            break;
          }
          FUZZ_CHECK(left < before, "program reported success without progress");
          FUZZ_CHECK(before - left == ProgramPiece(address + done, before, page_size), "a piece of %u bytes",
                     before - left);
          // A piece of erased data is skipped: the part keeps its bytes. Any other must read back.
          if (!std::ranges::all_of(data, [](uint8_t b) { return b == 0xFF; })) {
            std::ranges::copy(data, model.Bytes(offset + done, static_cast<uint32_t>(data.size())).begin());
            if (expect.blind) model.Take(part, offset + done, static_cast<uint32_t>(data.size()));
          }
          const auto wrong = model.Difference(part, offset + done, static_cast<uint32_t>(data.size()));
          FUZZ_CHECK(!wrong, "program of %zu bytes at %#x: byte %#x is %02x", data.size(), offset + done, *wrong,
                     part[*wrong]);
        }
        break;
      }
      case kUnprotect:
        ops.Unprotect();
        break;
      case kKinds:
        break;
    }
    FUZZ_CHECK(board.machine.now_ns() - started < kVirtualTimeLimitNs, "operation %d took %llu ns", kind,
               static_cast<unsigned long long>(board.machine.now_ns() - started));
  }
  const auto wrong = model.Difference(part);
  FUZZ_CHECK(!wrong, "byte %#x is %02x, not the model's", *wrong, part[*wrong]);
}

}  // namespace
}  // namespace lvdsdxe::fuzz

using namespace lvdsdxe;
using namespace lvdsdxe::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gBoards = new std::map<std::pair<size_t, size_t>, std::unique_ptr<ShapeBoard>>();
  gImage = new std::optional<sim::FirmwareImage>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const uint8_t shape = input.Take<uint8_t>();
  const size_t part_index = (shape & 7) % std::size(kParts);
  ShapeBoard& board = BoardFor(part_index, kParts[part_index].with_rom3 ? (shape >> 3 & 3) % std::size(kLayouts) : 0);
  sim::SpiNorPart& part = board.spi.part();

  const uint8_t faults = input.Take<uint8_t>();
  sim::FlashPartFaults part_faults;
  for (int k = 0; k < 2; ++k) {
    const uint32_t offset = board.model.Offset(input.Take<uint32_t>()).first;
    const uint8_t mask = input.Take<uint8_t>(), value = input.Take<uint8_t>();
    if ((faults & 1) != 0 && mask != 0) part_faults.stuck_bits.push_back({offset, mask, static_cast<uint8_t>(value & mask)});
  }
  const uint8_t ignored = kIgnorable[input.Take<uint8_t>() % sizeof kIgnorable];
  if ((faults & 2) != 0) part_faults.ignored_opcodes.push_back(ignored);
  const Expectations expect{
      .healthy = part_faults.stuck_bits.empty() && part_faults.ignored_opcodes.empty() &&
                 kParts[part_index].timing == Timing::kFast,
      .blind = (faults & 2) != 0 && (ignored == 0x03 || ignored == 0x13)};

  // The part as a fresh one would be, and the model with it: erased where the last input wrote,
  // then this input's faults.
  for (const auto& [first, bytes] : board.touched) {
    std::memset(part.contents().data() + first, 0xFF, bytes);
    board.model.Take(part.contents(), first, bytes);
  }
  board.touched.clear();
  for (const sim::StuckBits& stuck : part_faults.stuck_bits) board.touched.emplace_back(stuck.offset, 1);
  part.SetFaults(part_faults);
  for (const sim::StuckBits& stuck : part_faults.stuck_bits) board.model.Take(part.contents(), stuck.offset, 1);
  part.RestoreStatusWord(board.factory_status);
  part.PowerCycle({.status = static_cast<uint8_t>((faults >> 2 & 0xF) << 2)});
  board.spi.controller().PowerCycle();
  gImage->reset();
  const sim::FirmwareImage& image = gImage->emplace(board.machine);
  sim::UefiPlatform platform(board.machine);
  *IMAGE_SYMBOL(image, gSystemTable) = platform.system_table();

  try {
    IMAGE_SYMBOL(image, SpiFlashLibraryStartup)();
    FUZZ_CHECK(*IMAGE_SYMBOL(image, gFlashPart) != nullptr, "the part was not identified");
    std::optional<sim::PspMailboxDouble> mailbox;
    if ((faults & 0x40) != 0) {
      mailbox.emplace(board.machine, part, sim::PspMailboxConfig{.keep_handed_over = false});
      *IMAGE_SYMBOL(image, gPspSpiMailbox) = reinterpret_cast<PspSpiMailbox*>(mailbox->record());
    }
    RunOperations(board, image, input, expect);
  } catch (const sim::MachineFault& fault) {
    FUZZ_CHECK(false, "machine fault: %s", fault.what());
  }
  return 0;
}
