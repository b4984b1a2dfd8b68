// The flash operations table on a part with faults, driven by any sequence of reads, erases,
// programs and unprotects. After every operation the part's contents equal a reference model
// of what the operations asked for; an operation that reports failure may leave its own range
// in any state (the model then takes it from the part) but nothing outside it. Every operation
// ends in bounded virtual time, and with a healthy part every read returns the model's bytes.
//
// A part that never gets ready is left to the fault table: each of its writes waits out the
// bounded wait three times, which would take seconds per input here.
//
// Input: a fault byte (bit 0: two stuck bits, bit 1: an ignored opcode, bits 2-4: block-protect
// bits at power-up), the stuck bits (offset 4 bytes, mask, value, twice) and the ignored
// opcode's index; then up to 16 operations of 9 bytes each: kind, offset (4 bytes, taken modulo
// the part), size (4 bytes, its top byte the data seed of a program).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"
#include "fuzz/FuzzTarget.h"
#include "sim/MachineFault.h"
#include "tests/support/SpiBoard.h"

namespace lvdsdxe::fuzz {
namespace {

constexpr uint32_t kCapacity = 1 << 20;  // a 1 MiB part keeps each input cheap
constexpr size_t kMaxOperations = 16;
constexpr uint32_t kMaxEraseBytes = 0x20000;
constexpr uint32_t kMaxTransferBytes = 0x400;
// Three attempts of bounded waits per piece; a minute of virtual time is far beyond them all.
constexpr uint64_t kVirtualTimeLimitNs = 60'000'000'000;
// Not the status read (0x05): a part whose status reads all ones is one that never gets ready.
constexpr uint8_t kIgnorable[] = {0x06, 0x03, 0x02, 0x20, 0xD8, 0x01};

enum Kind : uint8_t { kRead, kErase, kProgram, kUnprotect, kKinds };

std::vector<uint8_t> ProgramData(uint8_t seed, size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) {
    // Odd seeds give mostly erased data, whose pieces the operation skips.
    data[i] = (seed & 1) != 0 && i % 7 != 0 ? 0xFF : static_cast<uint8_t>(seed + i * 37 + (i >> 5));
  }
  return data;
}

// Outside [first, end) the part must still hold the model's bytes.
void CheckOutside(std::span<const uint8_t> part, const std::vector<uint8_t>& model, size_t first, size_t end,
                  const char* what) {
  const bool before = std::memcmp(part.data(), model.data(), first) == 0;
  const bool after = std::memcmp(part.data() + end, model.data() + end, model.size() - end) == 0;
  FUZZ_CHECK(before && after, "%s of [%#zx, %#zx) changed a byte outside it", what, first, end);
}

}  // namespace
}  // namespace lvdsdxe::fuzz

using namespace lvdsdxe;
using namespace lvdsdxe::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::FirmwareImage::SetLoading(sim::ImageLoading::kRestart);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const uint8_t faults = input.Take<uint8_t>();
  sim::FlashPartFaults part_faults;
  for (int k = 0; k < 2; ++k) {
    const uint32_t offset = input.Take<uint32_t>() % kCapacity;
    const uint8_t mask = input.Take<uint8_t>(), value = input.Take<uint8_t>();
    if ((faults & 1) != 0 && mask != 0) part_faults.stuck_bits.push_back({offset, mask, static_cast<uint8_t>(value & mask)});
  }
  const uint8_t ignored = kIgnorable[input.Take<uint8_t>() % sizeof kIgnorable];
  if ((faults & 2) != 0) part_faults.ignored_opcodes.push_back(ignored);
  const uint8_t protect = static_cast<uint8_t>((faults >> 2 & 7) << 2);
  const bool healthy = part_faults.stuck_bits.empty() && part_faults.ignored_opcodes.empty();

  // Datasheet times would spend each input in the firmware's busy-waits; a part that finishes
  // every write within microseconds exercises the same paths.
  sim::FlashPartDatasheet datasheet = *sim::FindFlashPart("Winbond W25Q80BW");
  for (sim::EraseCommand& erase : datasheet.erase) erase.time_ns = 2'000;
  datasheet.program_ns = 1'000;
  datasheet.status_write_ns = 1'000;
  test::SpiBoard board({.custom_part = datasheet, .power_up = {.status = protect}, .part_faults = part_faults});
  auto& image = board.image;
  const std::span<const uint8_t> part = board.spi.part().contents();
  try {
    IMAGE_SYMBOL(image, SpiFlashLibraryStartup)();
    FlashPart* flash = *IMAGE_SYMBOL(image, gFlashPart);
    FUZZ_CHECK(flash != nullptr, "the part was not identified");
    const FlashPartOperations& ops = flash->Operations;
    std::vector<uint8_t> model(part.begin(), part.end());

    for (size_t n = 0; n < kMaxOperations && !input.empty(); ++n) {
      const Kind kind = static_cast<Kind>(input.Take<uint8_t>() % kKinds);
      const uint32_t offset = input.Take<uint32_t>() % kCapacity;
      const uint32_t length = input.Take<uint32_t>();
      const uint64_t started = board.machine.now_ns();
      switch (kind) {
        case kRead: {
          UINT32 count = std::min(length % (kMaxTransferBytes + 1), kCapacity - offset);
          std::vector<uint8_t> buffer(count);
          const UINT32 asked = count;
          ops.Read(offset, buffer.data(), &count, FALSE);
          FUZZ_CHECK(count == 0, "read left the size word at %u", count);
          if (healthy) {
            FUZZ_CHECK(std::equal(buffer.begin(), buffer.end(), model.begin() + offset), "read of %u at %#x differs",
                       asked, offset);
          }
          CheckOutside(part, model, 0, 0, "a read");
          break;
        }
        case kErase: {
          // Mostly aligned requests, sometimes not (those must fail and change nothing).
          const bool misaligned = (length & 0x80000000) != 0;
          const uint32_t start = misaligned ? offset : offset & ~0xFFFu;
          uint32_t bytes = std::min(length % (kMaxEraseBytes + 1), kCapacity - start);
          if (!misaligned) bytes &= ~0xFFFu;
          const EFI_STATUS status = ops.EraseRange(start, bytes, FALSE);
          if (status == EFI_SUCCESS) {
            std::fill_n(model.begin() + start, bytes, 0xFF);
            CheckOutside(part, model, 0, 0, "a successful erase");
          } else {
            FUZZ_CHECK(status == EFI_INVALID_PARAMETER || status == EFI_DEVICE_ERROR, "erase status %#llx",
                       static_cast<unsigned long long>(status));
            if (status == EFI_INVALID_PARAMETER) {
              FUZZ_CHECK(start % 4096 != 0 || bytes % 4096 != 0, "an aligned erase was refused");
              CheckOutside(part, model, 0, 0, "a refused erase");
            }
            CheckOutside(part, model, start, start + bytes, "a failed erase");
            std::copy(part.begin() + start, part.begin() + start + bytes, model.begin() + start);
          }
          break;
        }
        case kProgram: {
          const uint32_t total = std::max(1u, std::min(length % (kMaxTransferBytes + 1), kCapacity - offset));
          const std::vector<uint8_t> bytes = ProgramData(static_cast<uint8_t>(length >> 24), total);
          UINT32 left = total;
          while (left != 0) {
            const uint32_t done = total - left;
            const UINT32 before = left;
            const BOOLEAN ok = ops.Program(offset + done, bytes.data() + done, &left, FALSE);
            if (!ok) {
              FUZZ_CHECK(left == before, "a failed program changed the size word");
              const uint32_t piece_end = std::min<uint32_t>({offset + done + 64, (offset + done) | 0xFF, offset + total});
              CheckOutside(part, model, offset + done, piece_end + 1, "a failed program");
              std::copy(part.begin() + offset + done, part.begin() + piece_end + 1, model.begin() + offset + done);
              break;
            }
            FUZZ_CHECK(left < before, "program reported success without progress");
            std::copy(bytes.begin() + done, bytes.begin() + (total - left), model.begin() + offset + done);
            CheckOutside(part, model, 0, 0, "a successful program");
          }
          break;
        }
        case kUnprotect:
          ops.Unprotect();
          CheckOutside(part, model, 0, 0, "unprotect");
          break;
        case kKinds:
          break;
      }
      FUZZ_CHECK(board.machine.now_ns() - started < kVirtualTimeLimitNs, "operation %d took %llu ns", kind,
                 static_cast<unsigned long long>(board.machine.now_ns() - started));
    }
  } catch (const sim::MachineFault& fault) {
    FUZZ_CHECK(false, "machine fault: %s", fault.what());
  }
  return 0;
}
