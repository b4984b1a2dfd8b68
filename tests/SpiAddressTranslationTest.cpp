// Flash address translation, run on the image's own globals: the controller snapshot, the two
// windows and the part's capacity are set directly, so every case is a pure formula.
#include <gtest/gtest.h>

#include <cstring>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "tests/support/BareBoard.h"

namespace lvdsdxe {
namespace {

constexpr uint64_t kNone = ~0ULL;
// The ROM3 window's base, 64 MiB aligned, from register 0x60 (address bits 31-0, of which bits
// 25-0 do not count) and the low byte of register 0x64 (bits 39-32).
constexpr uint64_t kRom3Base = 0xFDF4000000;
constexpr uint32_t kRom3BaseLow = 0xF7ABCDEF;
constexpr uint32_t kRom3BaseHigh = 0x5A5A5AFD;
// A base whose address bits 31-24 are 0, so that the window's segments 0 and 1 carry bits 31-24
// that also number flash segments 0 and 1: the ROM2 lookup would take them as those.
constexpr uint64_t kRom3BaseAtSegment0 = 0xFD00000000;

struct Windows {
  uint32_t capacity = 0x2000000;
  uint32_t rom2_base = 0xFF000000;
  uint32_t rom2_size = 0x1000000;
  bool rom3 = false;
  uint32_t reg30 = 0;
  uint32_t reg5c = 0;
  uint32_t reg60 = kRom3BaseLow;
  uint32_t reg64 = kRom3BaseHigh;
};

class Translation {
 public:
  explicit Translation(const Windows& w, sim::CpuConfig cpu = {}) : board_(cpu) {
    SetRegister(0x30, w.reg30);
    SetRegister(0x5C, w.reg5c);
    SetRegister(0x60, w.reg60);
    SetRegister(0x64, w.reg64);
    IMAGE_SYMBOL(board_.image, gFlashPartDescriptor)->Capacity = w.capacity;
    *IMAGE_SYMBOL(board_.image, gRom2WindowBase) = w.rom2_base;
    *IMAGE_SYMBOL(board_.image, gRom2WindowSize) = w.rom2_size;
    if (w.rom3) {
      *IMAGE_SYMBOL(board_.image, gRom3WindowEnabled) = 1;
      *IMAGE_SYMBOL(board_.image, gRom3WindowSize) = 0x4000000;
    }
  }

  void SetRegister(uint32_t offset, uint32_t value) {
    std::memcpy(*IMAGE_SYMBOL(board_.image, gSpiRegisterSnapshot) + offset, &value, 4);
  }

  // The window code and the address MapFlashAddress leaves.
  std::pair<int, uint64_t> Map(uint64_t address) {
    // MapFlashAddress rewrites the address in place, here the local copy; the code is 2 for ROM2,
    // 3 for ROM3 and 0 when no window shows the address.
    const int code = IMAGE_SYMBOL(board_.image, MapFlashAddress)(&address);
    return {code, address};
  }
  std::optional<uint64_t> CpuToFlash(uint64_t address) {
    // A mark that a failed call must leave as it is.
    UINT64 offset = 0xDEAD;
    if (!IMAGE_SYMBOL(board_.image, CpuToFlashAddress)(address, &offset)) {
      EXPECT_EQ(offset, 0xDEADu) << "the offset is written only on success";
      return std::nullopt;
    }
    return offset;
  }
  uint32_t ToSpi(uint64_t address) { return IMAGE_SYMBOL(board_.image, ToSpiAddress)(address); }
  uint64_t ToRom3(uint64_t address) {
    return IMAGE_SYMBOL(board_.image, FlashToRom3Address)(address);
  }
  uint8_t Rom2Segment(uint8_t segment) {
    return IMAGE_SYMBOL(board_.image, Rom2SegmentToFlashSegment)(segment);
  }
  test::BareBoard& board() { return board_; }

 private:
  test::BareBoard board_;
};

TEST(FlashAddressTranslation, MapsOffsetsAndProcessorAddressesThroughTheWindows) {
  struct Case {
    const char* what;
    Windows windows;
    uint64_t address;
    int code;
    uint64_t mapped;
    std::optional<uint64_t> flash_offset;
    uint32_t spi_address;
  };
  const Windows rom2_16m{};
  const Windows rom2_small{.rom2_base = 0xFFF00000, .rom2_size = 0x100000};
  const Windows no_window{.rom2_base = 0, .rom2_size = 0};
  const Windows rom3{.rom2_base = 0xFE000000, .rom2_size = 0x2000000, .rom3 = true};
  const Windows rom3_swizzled{.rom2_base = 0xFE000000, .rom2_size = 0x2000000, .rom3 = true,
                              .reg5c = 0x01};
  const Windows rom3_at_segment0{.rom2_base = 0xFE000000, .rom2_size = 0x2000000, .rom3 = true, .reg5c = 0x01,
                                 .reg60 = static_cast<uint32_t>(kRom3BaseAtSegment0), .reg64 = kRom3BaseAtSegment0 >> 32};
  const Windows rom3_selected{.rom2_base = 0xFF000000, .rom2_size = 0x1000000, .rom3 = true,
                              .reg30 = 0x4};
  const Windows rom3_64m{.capacity = 0x4000000, .rom2_base = 0xFE000000, .rom2_size = 0x2000000,
                         .rom3 = true};
  const Case cases[] = {
      {"flash offset in the 16 MiB ROM2 window", rom2_16m, 0x100000, 2, 0xFF100000, 0x100000,
       0x100000},
      {"upper half of a 32 MiB part has no window", rom2_16m, 0x1000000, 0, 0x1000000, {},
       0x1000000},
      {"last offset of a 32 MiB part has no window", rom2_16m, 0x1FFFFFF, 0, 0x1FFFFFF, {},
       0x1FFFFFF},
      {"processor address in ROM2 is kept", rom2_16m, 0xFF100000, 2, 0xFF100000, 0x100000,
       0x100000},
      {"address outside every window folds to an offset", rom2_16m, 0xFE000000, 2, 0xFF000000, 0,
       0},
      {"a ROM2 window below 16 MiB maps no offset", rom2_small, 0x0, 0, 0x0, {}, 0},
      {"but its processor addresses are in it", rom2_small, 0xFFF10000, 2, 0xFFF10000, 0xF10000,
       0xF10000},
      {"no window: nothing maps", no_window, 0xFE000000, 0, 0, {}, 0},
      {"no window: the fixed rule puts 0xFF000000 at 16 MiB", no_window, 0xFF000000, 0, 0x1000000,
       {}, 0x1000000},
      {"below 128 MiB an address is an offset", no_window, 0x7FFFFFF, 0, 0x1FFFFFF, {}, 0x7FFFFFF},
      {"ROM3 on: ROM2 segments show flash segments 0 and 1", rom3, 0x1A23457, 2, 0xFFA23457,
       0x1A23457, 0x1A23457},
      {"ROM3 on: processor address in ROM3", rom3, kRom3Base + 0x1A23457, 3, kRom3Base + 0x1A23457,
       0x1A23457, 0x1A23457},
      {"ROM3 on: the base register's bit 0 does not count", rom3, kRom3Base + 0x1A23456, 3,
       kRom3Base + 0x1A23456, 0x1A23456, 0x1A23456},
      {"swizzle 1: ROM3 segment 0 shows flash segment 1", rom3_swizzled, kRom3Base + 0xA23457, 3,
       kRom3Base + 0xA23457, 0x1A23457, 0x1A23457},
      {"swizzle 1: ROM3 segment 1 shows flash segment 0, not its ROM2 alias", rom3_swizzled, kRom3Base + 0x1A23457, 3,
       kRom3Base + 0x1A23457, 0xA23457, 0xA23457},
      {"swizzle 1, ROM3 at bits 31-24 = 0: its segment 0 shows flash segment 1, not the ROM2 alias of segment 0",
       rom3_at_segment0, kRom3BaseAtSegment0 + 0xA23457, 3, kRom3BaseAtSegment0 + 0xA23457, 0x1A23457, 0x1A23457},
      {"swizzle 1, ROM3 at bits 31-24 = 0: its segment 1 shows flash segment 0", rom3_at_segment0,
       kRom3BaseAtSegment0 + 0x1A23457, 3, kRom3BaseAtSegment0 + 0x1A23457, 0xA23457, 0xA23457},
      {"swizzle 1 also swaps the ROM2 segments", rom3_swizzled, 0xA23457, 2, 0xFFA23457, 0xA23457, 0xA23457},
      {"register 0x30 bit 2 takes segment bit 0 from bit 0", rom3_selected, 0xFFA23457, 2,
       0xFFA23457, 0xA23457, 0xA23457},
      {"the window's first address is in it", rom2_16m, 0xFF000000, 2, 0xFF000000, 0, 0},
      {"an offset equal to the part's size folds to 0", rom2_16m, 0x2000000, 2, 0xFF000000, 0,
       0x2000000},
      {"above 4 GiB bits 31-24 pick the ROM2 segment", rom2_16m, 0x100A23457, 2, 0xFFA23457,
       0xA23457, 0xA23457},
      {"above 4 GiB a segment that only ROM3 shows", rom3_64m, 0x102A23457, 3,
       kRom3Base + 0x2A23457, 0x2A23457, 0x2A23457},
      {"folded offsets are never looked up in ROM3", rom3_64m, 0x82A23457, 0, 0x2A23457, {},
       0x84A23457},
      {"128 MiB is no flash offset: the fixed rule", no_window, 0x8000000, 0, 0, {}, 0xA000000},
  };
  for (const Case& c : cases) {
    Translation t(c.windows);
    EXPECT_EQ(t.Map(c.address), std::make_pair(c.code, c.mapped)) << c.what;
    EXPECT_EQ(t.CpuToFlash(c.address), c.flash_offset) << c.what;
    EXPECT_EQ(t.ToSpi(c.address), c.spi_address) << c.what;
  }
}

TEST(FlashAddressTranslation, FlashOffsetsReachTheRom3WindowOnlyWhenItIsEnabled) {
  EXPECT_EQ(Translation(Windows{}).ToRom3(0xA23457), kNone);
  Translation on(Windows{.rom3 = true, .reg5c = 0x01});
  // Flash segment 1 XOR swizzle 1 is window segment 0, and the other way round on the next line.
  EXPECT_EQ(on.ToRom3(0x1A23457), kRom3Base + 0xA23457);
  EXPECT_EQ(on.ToRom3(0xA23457), kRom3Base + 0x1A23457);
  EXPECT_EQ(on.ToRom3(kRom3Base + 0x3FFFFFF), kRom3Base + 0x3FFFFFF) << "already in the window";
  EXPECT_EQ(on.ToRom3(0x2000040), kNone) << "flash segment 2 lies beyond a 32 MiB part";
}

TEST(FlashAddressTranslation, AllFourRom3SegmentsOfA64MiBPart) {
  struct Case {
    uint32_t swizzle;
    uint64_t offset;
    uint64_t address;
  };
  // Swizzle 2 flips segment bit 1: flash segment 0 appears in window segment 2, and 3 in 1. Offset
  // 0x4A23457 is segment 4, past the end of the 64 MiB part.
  const Case cases[] = {
      {0, 0x3A23457, kRom3Base + 0x3A23457},    {0, 0x4A23457, kNone},  // no segment 4
      {0x02, 0xA23457, kRom3Base + 0x2A23457},  {0x02, 0x3A23457, kRom3Base + 0x1A23457},
  };
  for (const Case& c : cases) {
    Translation t(Windows{.capacity = 0x4000000, .rom3 = true, .reg5c = c.swizzle});
    EXPECT_EQ(t.ToRom3(c.offset), c.address) << std::hex << c.offset << " swizzle " << c.swizzle;
  }
}

TEST(FlashAddressTranslation, Rom2SegmentsShowTheirFlashSegment) {
  struct Case {
    const char* what;
    Windows windows;
    uint8_t segment;
    uint8_t flash;
  };
  const auto rom3_at = [](uint32_t base, uint32_t reg30 = 0, uint32_t reg5c = 0) {
    return Windows{.rom2_base = base, .rom2_size = 0x4000000, .rom3 = true, .reg30 = reg30, .reg5c = reg5c};
  };
  // The order of the steps: base bits 31-24 plus segment plus 2, kept to 2 bits; then register
  // 0x30 may replace bit 0 or bit 1; then the XOR with the swizzle. For 0xFC and segment 2 the sum
  // is 0x100, which gives 0. In the last case 0xFE + 0 + 2 gives 0, the selection sets bit 0 for
  // 1, and 1 XOR 3 is 2.
  const Case cases[] = {
      {"ROM3 off: every segment shows 0", Windows{.rom2_base = 0xFE000000, .rom2_size = 0x2000000}, 1, 0},
      {"bits 31-24 plus 2, modulo 256, masked to 2 bits", rom3_at(0xFC000000), 0, 2},
      {"the next segment", rom3_at(0xFC000000), 1, 3},
      {"the sum wraps at 256", rom3_at(0xFC000000), 2, 0},
      {"the last segment below 4 GiB", rom3_at(0xFC000000), 3, 1},
      {"a window ending at 4 GiB: next to last", rom3_at(0xFE000000), 0, 0},
      {"a window ending at 4 GiB: last", rom3_at(0xFE000000), 1, 1},
      {"register 0x30 bit 0 alone selects nothing", rom3_at(0xFC000000, 0x1), 0, 2},
      {"register 0x30 bit 1 alone selects nothing", rom3_at(0xFC000000, 0x2), 2, 0},
      {"register 0x30 bit 4 selects nothing", rom3_at(0xFC000000, 0x10), 0, 2},
      {"bit 2: segment bit 0 from bit 0, cleared", rom3_at(0xFE000000, 0x4), 1, 0},
      {"bit 2: segment bit 0 from bit 0, set", rom3_at(0xFE000000, 0x5), 0, 1},
      {"bit 3: segment bit 1 from bit 1, cleared", rom3_at(0xFC000000, 0x8), 1, 1},
      {"bit 3: segment bit 1 from bit 1, set", rom3_at(0xFC000000, 0xA), 2, 2},
      {"bits 2 and 3 together", rom3_at(0xFC000000, 0xF), 0, 3},
      {"bit 2 leaves segment bit 1", rom3_at(0xFC000000, 0x4), 0, 2},
      {"bit 2 takes only bit 0", rom3_at(0xFE000000, 0x6), 0, 0},
      {"bit 3 takes only bit 1", rom3_at(0xFE000000, 0x9), 0, 0},
      {"the swizzle's low byte is XORed in", rom3_at(0xFE000000, 0, 0xFFFFFF02), 0, 2},
      {"the swizzle on the last segment", rom3_at(0xFE000000, 0, 0xFFFFFF02), 1, 3},
      {"the swizzle applies after the selection", rom3_at(0xFE000000, 0x5, 0x03), 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Translation(c.windows).Rom2Segment(c.segment), c.flash) << c.what;
  }
}

TEST(SpiRegisterSnapshot, ReadsLittleEndianWordsInsideTheSnapshotOnly) {
  Translation t(Windows{});
  auto* snapshot = *IMAGE_SYMBOL(t.board().image, gSpiRegisterSnapshot);
  // A byte's value is its own offset, so a word read shows where it came from: bytes 100 to 103
  // are 0x64 to 0x67 and read as 0x67666564.
  for (int i = 0; i < 104; ++i) snapshot[i] = static_cast<uint8_t>(i);
  auto read = IMAGE_SYMBOL(t.board().image, ReadSpiRegister);
  EXPECT_EQ(read(0), 0x03020100u);
  EXPECT_EQ(read(1), 0x04030201u) << "offsets need not be aligned";
  // 100 is the last offset with four bytes left in the snapshot; 101 would take one beyond it and
  // gives all ones, as do negative offsets.
  EXPECT_EQ(read(100), 0x67666564u);
  EXPECT_EQ(read(101), 0xFFFFFFFFu);
  EXPECT_EQ(read(-1), 0xFFFFFFFFu);
  EXPECT_EQ(read(INT32_MIN), 0xFFFFFFFFu);
}

TEST(DetectRom3Window, NeedsFamily17hModel30hOrLaterAndTheControllersPermission) {
  struct Case {
    const char* what;
    // A CPUID signature: the family is bits 11-8 plus bits 27-20, the model bits 19-16 followed by
    // bits 7-4. 0x00830F00 gives F + 8 = 17h and model 30h; 0x00820FF1 gives model 2Fh, just below
    // the limit.
    uint32_t signature;
    // Bit 0 alone grants the window: 0xFFFFFFFE, with the other bits set, does not.
    uint32_t reg50;
    bool enabled;
  };
  const Case cases[] = {
      {"family 17h model 2Fh", 0x00820FF1, 1, false},
      {"family 17h model 30h", 0x00830F00, 1, true},
      {"family 17h model 30h, not allowed", 0x00830F00, 0, false},
      {"family 17h model 71h", 0x00870F10, 1, true},
      {"family 19h model 0", 0x00A00F00, 1, true},
      {"family 1Ah", 0x00B00F00, 1, true},
      {"family 19h, not allowed", 0x00A00F00, 0xFFFFFFFE, false},
      {"family 15h model 70h", 0x00670F00, 1, false},
      {"extended family 0x80", 0x08000F00, 1, true},
  };
  for (const Case& c : cases) {
    sim::CpuConfig cpu;
    // The processor is fixed when the board is built, so the signature is set before; the register
    // goes into the finished image.
    cpu.signature = c.signature;
    Translation t(Windows{}, cpu);
    t.SetRegister(0x50, c.reg50);
    EXPECT_EQ(IMAGE_SYMBOL(t.board().image, DetectRom3Window)(), c.enabled) << c.what;
    EXPECT_EQ(*IMAGE_SYMBOL(t.board().image, gRom3WindowEnabled), c.enabled) << c.what;
    EXPECT_EQ(*IMAGE_SYMBOL(t.board().image, gRom3WindowSize), c.enabled ? 0x4000000u : 0x1000000u)
        << c.what;
  }
}

}  // namespace
}  // namespace lvdsdxe
