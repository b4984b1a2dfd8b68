// The flash windows' decoder, their coherence with the part, and PCI configuration reads.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/Machine.h"
#include "sim/spi/SpiSubsystem.h"

namespace lvdsdxe {
namespace {

// CPUID signatures: the family is 0Fh plus bits 20-27, and the model joins bits 16-19 above bits
// 4-7, so 0x00830F00 is family 0Fh + 08h = 17h, model 30h.
constexpr uint32_t kFamily17Model2F = 0x00820F10;
constexpr uint32_t kFamily17Model30 = 0x00830F00;
constexpr uint32_t kFamily19 = 0x00A00F10;

struct DecodeCase {
  const char* what;
  uint32_t signature;
  uint32_t spi_50, spi_30, spi_5c;
  // Upper 16 bits of the first and last address, the end inclusive: 0xFF00 to 0xFFFF spans
  // 0xFF000000-0xFFFFFFFF, 16 MiB.
  uint16_t rom2_start, rom2_end;
  uint64_t cpu;
  // Empty when no window decodes the address; 0 is a real result, the first flash byte.
  std::optional<uint64_t> flash;
};

// A segment is 16 MiB, so the low 24 address bits pass through unchanged and the registers only
// alter the segment number. With 0x5C = 1, segments 0 and 1 trade places: 0xFD00000005 gives
// 0x1000005 and 0xFD01000005 gives 0x5.
TEST(FlashDecoder, WindowSegmentsShowTheFlashSegmentsTheBoardSays) {
  const DecodeCase cases[] = {
      {"older processor: ROM2 shows the first 16 MiB", kFamily17Model2F, 1, 0, 0, 0xFF00, 0xFFFF, 0xFF100000, 0x100000},
      {"older processor: no ROM3 window", kFamily17Model2F, 1, 0, 0, 0xFF00, 0xFFFF, 0xFD00000000, std::nullopt},
      {"ROM3 not allowed by 0x50", kFamily17Model30, 0, 0, 0, 0xFE00, 0xFFFF, 0xFF000000, 0},
      {"last segment below 4 GiB is flash segment 1", kFamily17Model30, 1, 0, 0, 0xFE00, 0xFFFF, 0xFF000010, 0x1000010},
      {"the one before it is segment 0", kFamily17Model30, 1, 0, 0, 0xFE00, 0xFFFF, 0xFE000010, 0x10},
      {"0x30 forces bit 0 clear", kFamily17Model30, 1, 0x4, 0, 0xFF00, 0xFFFF, 0xFF000000, 0},
      {"0x30 forces both bits set", kFamily17Model30, 1, 0xF, 0, 0xFE00, 0xFFFF, 0xFE000000, 0x3000000},
      {"0x5C swizzles ROM2", kFamily17Model30, 1, 0, 1, 0xFF00, 0xFFFF, 0xFF000000, 0},
      {"ROM3 segment 0 with 0x5C = 1", kFamily19, 1, 0, 1, 0xFF00, 0xFFFF, 0xFD00000005, 0x1000005},
      {"ROM3 segment 1 with 0x5C = 1", kFamily19, 1, 0, 1, 0xFF00, 0xFFFF, 0xFD01000005, 0x5},
      {"ROM3 segment 3", kFamily19, 1, 0, 0, 0xFF00, 0xFFFF, 0xFD03FFFFFF, 0x3FFFFFF},
      {"past ROM3", kFamily19, 1, 0, 0, 0xFF00, 0xFFFF, 0xFD04000000, std::nullopt},
      {"small ROM2 window", kFamily17Model2F, 1, 0, 0, 0xFFF0, 0xFFFF, 0xFFF00000, 0xF00000},
      {"below a small ROM2 window", kFamily17Model2F, 1, 0, 0, 0xFFF0, 0xFFFF, 0xFFEFFFFF, std::nullopt},
      {"a range of 4 GiB decodes nothing", kFamily17Model2F, 1, 0, 0, 0x0000, 0xFFFF, 0xFF000000, std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    const sim::FlashDecoder decoder({.cpu_signature = c.signature, .rom2_start = c.rom2_start,
                                     .rom2_end = c.rom2_end, .spi_30 = c.spi_30, .spi_50 = c.spi_50,
                                     .spi_5c = c.spi_5c, .spi_60 = 0, .spi_64 = 0xFD});
    EXPECT_EQ(decoder.FlashAddress(c.cpu), c.flash) << c.what;
  }
}

TEST(FlashWindows, ShowThePartsBytesCoherentlyAndAliasSmallParts) {
  sim::Machine machine;  // family 17h model 31h, ROM3 allowed by the default controller
  // ROM2 has to start at 0xFE000000 here, or the read of segment 0 at 0xFE000010 would fall below
  // the window.
  sim::SpiSubsystem spi(machine, {.part = "Winbond W25Q256JV", .lpc = {0xFE00, 0xFFFF}});
  auto bytes = spi.part().contents();
  bytes[0x0000010] = 0x10;
  bytes[0x1000010] = 0x11;
  EXPECT_EQ(machine.MmioRead(0xFE000010, 1), 0x10u);
  EXPECT_EQ(machine.MmioRead(0xFF000010, 1), 0x11u);
  EXPECT_EQ(machine.MmioRead(0xFD01000010, 1), 0x11u);
  // Programming through the part shows at once in every window.
  spi.part().Transfer(0x06, {}, 0);
  // Opcode 0x12 takes a 4-byte address, here 0x01000010, then the data. Programming only clears
  // bits, so 0x11 becomes 0x01 without an erase.
  const std::vector<uint8_t> program = {0x01, 0x00, 0x00, 0x10, 0x01};
  spi.part().Transfer(0x12, program, 0);
  // Simulated time has not advanced since the program command, so the new byte must show without
  // waiting for the part to be ready.
  EXPECT_EQ(machine.MmioRead(0xFF000010, 1), 0x01u);
  EXPECT_EQ(*static_cast<const uint8_t*>(machine.PhysicalToPointer(0xFD01000010)), 0x01u);

  // A 1 MiB part repeats through every megabyte of a 16 MiB segment.
  sim::Machine older({.signature = kFamily17Model2F});
  sim::SpiSubsystem small(older, {.part = "SST 25VF080B"});
  small.part().contents()[0x12345] = 0x77;
  EXPECT_EQ(older.MmioRead(0xFF012345, 1), 0x77u);
  // The window offset 0xF12345 modulo the 1 MiB size is 0x12345, the same byte as above.
  EXPECT_EQ(older.MmioRead(0xFFF12345, 1), 0x77u);
}

TEST(FlashWindows, ACopyRunningPastTheWindowEndReadsOpenBus) {
  sim::Machine machine({.signature = kFamily17Model2F});
  sim::SpiSubsystem spi(machine, {});
  spi.part().contents().back() = 0x42;
  const auto* end = static_cast<const uint8_t*>(machine.PhysicalToPointer(0xFFFFFFFF));
  uint8_t copy[64];
  // A plain memcpy bypasses MmioRead, so the 63 bytes after the window must be readable host
  // memory holding FFh.
  std::memcpy(copy, end, sizeof copy);
  EXPECT_EQ(copy[0], 0x42);
  EXPECT_EQ(copy[63], 0xFF);
}

TEST(PciConfigSpace, LpcBridgeAnswersAndOtherFunctionsReadAllOnes) {
  sim::Machine machine;
  sim::SpiSubsystem spi(machine, {.lpc = {0xFF80, 0xFFFF}});
  // ECAM puts the bus at bit 20, the device at bit 15 and the function at bit 12: device 20,
  // function 3 gives 0xA3000, plus offset 0x6C.
  EXPECT_EQ(sim::kLpcBridge.EcamAddress(0x6C), 0xE00A306Cu);
  EXPECT_EQ(machine.MmioRead(0xE00A3000, 4), 0x790E1022u);
  EXPECT_EQ(machine.MmioRead(0xE00A306C, 2), 0xFF80u);
  EXPECT_EQ(machine.MmioRead(0xE00A306E, 2), 0xFFFFu);
  // Little-endian: offset 0x6D is the high byte of the start value 0xFF80.
  EXPECT_EQ(machine.MmioRead(0xE00A306D, 1), 0xFFu);
  // The write must be dropped, leaving the window range as constructed.
  machine.MmioWrite(0xE00A306C, 2, 0x1234);
  EXPECT_EQ(machine.MmioRead(0xE00A306C, 2), 0xFF80u);
  EXPECT_EQ(machine.MmioRead(sim::PciAddress{0, 20, 0}.EcamAddress(0), 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine.MmioRead(sim::PciAddress{1, 20, 3}.EcamAddress(0x6C), 2), 0xFFFFu);
}

}  // namespace
}  // namespace lvdsdxe
