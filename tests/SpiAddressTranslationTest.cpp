// Flash address translation, run on the image's own globals: the controller snapshot, the two
// windows and the part's capacity are set directly, so every case is a pure formula.
#include <gtest/gtest.h>

#include <cstring>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "support/BareBoard.h"

namespace lvdsdxe {
namespace {

constexpr uint64_t kNone = ~0ULL;
constexpr uint64_t kRom3Base = 0xFD00000000;

struct Windows {
  uint32_t capacity = 0x2000000;
  uint32_t rom2_base = 0xFF000000;
  uint32_t rom2_size = 0x1000000;
  bool rom3 = false;
  uint32_t reg30 = 0;
  uint32_t reg5c = 0;
};

class Translation {
 public:
  explicit Translation(const Windows& w, sim::CpuConfig cpu = {}) : board_(cpu) {
    SetRegister(0x30, w.reg30);
    SetRegister(0x5C, w.reg5c);
    SetRegister(0x60, static_cast<uint32_t>(kRom3Base));
    SetRegister(0x64, static_cast<uint32_t>(kRom3Base >> 32));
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
    const int code = IMAGE_SYMBOL(board_.image, MapFlashAddress)(&address);
    return {code, address};
  }
  std::optional<uint64_t> CpuToFlash(uint64_t address) {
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
  const Windows rom3_selected{.rom2_base = 0xFF000000, .rom2_size = 0x1000000, .rom3 = true,
                              .reg30 = 0x4};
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
      {"ROM3 on: ROM2 segments show flash segments 0 and 1", rom3, 0x1000040, 2, 0xFF000040,
       0x1000040, 0x1000040},
      {"ROM3 on: processor address in ROM3", rom3, kRom3Base + 0x1000040, 3, kRom3Base + 0x1000040,
       0x1000040, 0x1000040},
      {"swizzle 1: ROM3 segment 0 shows flash segment 1", rom3_swizzled, kRom3Base + 0x40, 3,
       kRom3Base + 0x40, 0x1000040, 0x1000040},
      {"swizzle 1: ROM3 segment 1 shows flash segment 0, not its ROM2 alias", rom3_swizzled, kRom3Base + 0x1000040, 3,
       kRom3Base + 0x1000040, 0x40, 0x40},
      {"swizzle 1 also swaps the ROM2 segments", rom3_swizzled, 0x40, 2, 0xFF000040, 0x40, 0x40},
      {"register 0x30 bit 2 takes segment bit 0 from bit 0", rom3_selected, 0xFF000040, 2,
       0xFF000040, 0x40, 0x40},
  };
  for (const Case& c : cases) {
    Translation t(c.windows);
    EXPECT_EQ(t.Map(c.address), std::make_pair(c.code, c.mapped)) << c.what;
    EXPECT_EQ(t.CpuToFlash(c.address), c.flash_offset) << c.what;
    EXPECT_EQ(t.ToSpi(c.address), c.spi_address) << c.what;
  }
}

TEST(FlashAddressTranslation, FlashOffsetsReachTheRom3WindowOnlyWhenItIsEnabled) {
  EXPECT_EQ(Translation(Windows{}).ToRom3(0x40), kNone);
  Translation on(Windows{.rom3 = true, .reg5c = 0x01});
  EXPECT_EQ(on.ToRom3(0x1000040), kRom3Base + 0x40);
  EXPECT_EQ(on.ToRom3(0x40), kRom3Base + 0x1000040);
  EXPECT_EQ(on.ToRom3(kRom3Base + 0x3FFFFFF), kRom3Base + 0x3FFFFFF) << "already in the window";
  EXPECT_EQ(on.ToRom3(0x2000040), kNone) << "flash segment 2 lies beyond a 32 MiB part";
}

TEST(SpiRegisterSnapshot, ReadsLittleEndianWordsInsideTheSnapshotOnly) {
  Translation t(Windows{});
  auto* snapshot = *IMAGE_SYMBOL(t.board().image, gSpiRegisterSnapshot);
  for (int i = 0; i < 104; ++i) snapshot[i] = static_cast<uint8_t>(i);
  auto read = IMAGE_SYMBOL(t.board().image, ReadSpiRegister);
  EXPECT_EQ(read(0), 0x03020100u);
  EXPECT_EQ(read(1), 0x04030201u) << "offsets need not be aligned";
  EXPECT_EQ(read(100), 0x67666564u);
  EXPECT_EQ(read(101), 0xFFFFFFFFu);
  EXPECT_EQ(read(-1), 0xFFFFFFFFu);
  EXPECT_EQ(read(INT32_MIN), 0xFFFFFFFFu);
}

TEST(DetectRom3Window, NeedsFamily17hModel30hOrLaterAndTheControllersPermission) {
  struct Case {
    const char* what;
    uint32_t signature;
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
  };
  for (const Case& c : cases) {
    sim::CpuConfig cpu;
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
