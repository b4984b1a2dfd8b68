// Block-protection clearing, the addressing-mode probe and switch, the management slots and the
// library's start-up, on simulated parts.
#include <gtest/gtest.h>

#include <optional>
#include <vector>
#include <string>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressingMode.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFallbackFlash.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartManagement.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"
#include "tests/support/SpiBoard.h"

namespace lvdsdxe {
namespace {

using test::Command;
using test::SpiBoard;

TEST(PartUnprotect, ClearsTheBitsOfEachPartsMask) {
  struct Case {
    std::vector<uint8_t> id;
    uint8_t status;
    uint8_t enable;   // 0: nothing protected, nothing written
    uint8_t written;
    std::optional<uint8_t> after{};  // the status then; unset: `written`
  };
  const Case cases[] = {
      {{0xEF, 0x40, 0x18}, 0x20, 0, 0},        // 16 MiB Winbond: bits 2-4 only
      {{0xEF, 0x40, 0x18}, 0x3C, 0x06, 0x20},
      {{0xEF, 0x40, 0x19}, 0x3C, 0x06, 0x00},  // 32 MiB: bits 2-5
      {{0xBF, 0x25, 0x8E}, 0x1C, 0x50, 0x00},  // SST arms the write with 0x50
      // AT26DF041: bits 3-2 show the sectors protected; only bits 5-2 all 0 unprotect them all
      // (global unprotect), so the pin bit 4 goes out as 0 and reads 1 again.
      {{0x1F, 0x44, 0x01}, 0x1C, 0x06, 0x00, 0x10},
      {{0x1F, 0x44, 0x01}, 0x3C, 0x06, 0x00, 0x10},  // bit 5 written as 0 too
      {{0x20, 0x50, 0x16}, 0x3C, 0x06, 0x20},  // below 8 MiB: bits 2-4
      {{0x20, 0x50, 0x17}, 0x3C, 0x06, 0x00},
      {{0x20, 0xBA, 0x19}, 0x3C, 0x06, 0x20},
      {{0x20, 0xBA, 0x18}, 0x40, 0x06, 0x00},  // Micron: BP3 in bit 6
      {{0x20, 0xBB, 0x19}, 0x7C, 0x06, 0x20},  // TB in bit 5 kept
      {{0x1F, 0x32, 0x17}, 0x10, 0x06, 0x00},  // Adesto: BP2 in bit 4
      {{0x1F, 0x42, 0x18}, 0x3C, 0x06, 0x20},
      {{0x1F, 0x43, 0x17}, 0x1C, 0x06, 0x00},
      {{0x9D, 0x70, 0x18}, 0x3C, 0x06, 0x00},
      {{0xC2, 0x20, 0x15}, 0x3C, 0x06, 0x20},  // below 4 MiB: bits 2-4
      {{0xC2, 0x20, 0x16}, 0x3C, 0x06, 0x00},
      {{0xC2, 0x5E, 0x16}, 0x3C, 0x06, 0x00},  // MX25L3235D: BP3-0
      {{0xC2, 0x76, 0x39}, 0x3C, 0x06, 0x00},  // MX77: BP3-0
      {{0xC8, 0x40, 0x19}, 0x7C, 0x06, 0x00},  // bits 2-6
      {{0xC8, 0x47, 0x18}, 0x7C, 0x06, 0x60},
      {{0xC8, 0x47, 0x1A}, 0x7C, 0x06, 0x40},  // GD25B512ME: BP3-0, TB in bit 6 kept
      {{0xC8, 0x65, 0x19}, 0x7C, 0x06, 0x40},  // GD55WR256
      {{0x1C, 0x30, 0x17}, 0x3C, 0x06, 0x00},  // EON EN25Q/S/QH/SX: bit 5 too
      {{0x1C, 0x38, 0x17}, 0x3C, 0x06, 0x00},
      {{0x1C, 0x70, 0x19}, 0x3C, 0x06, 0x00},
      {{0x1C, 0x78, 0x17}, 0x3C, 0x06, 0x00},
      {{0x1C, 0x31, 0x14}, 0x3C, 0x06, 0x20},  // EN25F: BP2-0, TB in bit 5 kept
      {{0x20, 0x41, 0x19}, 0x7C, 0x06, 0x40},  // XM25QU256C: BP3-0, TB in bit 6 kept
      {{0x20, 0x41, 0x18}, 0x3C, 0x06, 0x20},  // XM25QU128C: BP2-0, TB in bit 5 kept
      {{0x7F, 0x9D, 0x46}, 0x3C, 0x06, 0x00},  // Pm25LQ032C: BP3-0
      {{0xBF, 0x25, 0x41}, 0x3C, 0x50, 0x00},  // SST 25VF016B: BP3-0
      {{0x01, 0x40, 0x16}, 0x7C, 0x06, 0x60},
      {{0x01, 0x60, 0x19}, 0x7C, 0x06, 0x40},  // S25FL256L: BP3-0 in bits 2-5, TB in bit 6 kept
      {{0xEF, 0x71, 0x19}, 0x7C, 0x06, 0x40},  // W25M512JV: BP3-0 as the W25Q256JV's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.id[0]) << ' ' << int(c.id[1]) << ' '
                                      << int(c.id[2]) << " status " << int(c.status));
    SpiBoard board(test::WithoutRom3({.jedec_id = c.id, .power_up = {.status = c.status}}));
    board.Start();
    IMAGE_SYMBOL(board.image, PartUnprotect)();
    std::vector<Command> expected = {{0x05, {}, 1}};
    if (c.enable != 0) {
      expected.push_back({0x05, {}, 1});
      expected.push_back({c.enable, {}, 0});
      expected.push_back({0x01, {c.written}, 0});
    }
    auto commands = board.Commands();
    ASSERT_GE(commands.size(), expected.size());
    for (size_t i = expected.size(); i < commands.size(); ++i) {
      EXPECT_EQ(commands[i], (Command{0x05, {}, 1})) << "only the wait for the status write";
    }
    commands.resize(expected.size());
    EXPECT_EQ(commands, expected);
    if (c.enable != 0) {
      EXPECT_EQ(board.spi.part().status() & 0xFC, c.after.value_or(c.written)) << "the part took the write";
    }
  }
}

// AT25DF041A after a program that did not take reads EPE, bit 5, as 1; the global unprotect takes
// bits 5-2 all 0, so the status goes back with bit 5 clear too.
TEST(PartUnprotect, WritesAnAtmelErrorBitBackAsZero) {
  // The stuck bit at 0x100 keeps the byte from becoming 0x00, so the program below cannot succeed
  // and leaves the error bit set in the status.
  SpiBoard board(test::WithoutRom3(
      {.jedec_id = {0x1F, 0x44, 0x01}, .part_faults = {.stuck_bits = {{0x100, 0x01, 0x01}}}}));
  board.Start();
  // The sectors must be open before the program is tried; otherwise protection could stop it, and
  // the failure would not come from the stuck bit.
  IMAGE_SYMBOL(board.image, PartUnprotect)();
  const uint8_t zero = 0x00;
  UINT32 size = 1;
  EXPECT_FALSE(IMAGE_SYMBOL(board.image, PartProgram)(0x100, &zero, &size, FALSE));
  ASSERT_EQ(board.spi.part().status() & 0x20, 0x20);
  // Bits 5-2 all 1 are the global protect, so 0x3C locks every sector again. It goes out as raw
  // commands, with the write enable first, to give PartUnprotect something to clear.
  uint8_t protect_all = 0x3C;
  IMAGE_SYMBOL(board.image, SpiExecuteCommand)(0x06, 0, 0, 0, 0, nullptr, 0);
  IMAGE_SYMBOL(board.image, SpiExecuteCommand)(0x01, 1, 0, 0, 0, &protect_all, 1);
  ASSERT_TRUE(board.spi.part().IsProtected(0));

  // Forgets the set-up traffic, so that the comparison below sees only what the second
  // PartUnprotect sends.
  board.ClearLog();
  IMAGE_SYMBOL(board.image, PartUnprotect)();
  // Passing false leaves the status reads out of the list. Clearing only this part's mask 0x0C
  // from a status of 0x3C would send 0x30, which is not the all-zero pattern in bits 5-2 that a
  // global unprotect needs; hence 0x00 is expected.
  EXPECT_EQ(board.Commands(false), (std::vector<Command>{{0x06, {}, 0}, {0x01, {0x00}, 0}}));
  EXPECT_FALSE(board.spi.part().IsProtected(0));
}

// A status write while an erase still runs: the status read back has write enable and write in
// progress (bits 1-0) set, and only the protection bits are cleared from it, on a part that no
// protection rule names, one whose rule clears nothing else, and an Atmel part whose rule also
// clears bits 5-4.
TEST(PartUnprotect, ClearsOnlyTheProtectionBitsWhileAWriteIsInProgress) {
  struct Case {
    const char* part;
    uint8_t status;  // at power-up: the top block protected
    bool protect_last_sector = false;  // Atmel: sector protection instead of status bits
  };
  const Case cases[] = {
      {"Winbond W25X32", 0x04},
      {"Winbond W25Q128JV", 0x04},
      {"Atmel AT25DF041A", 0x00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    SpiBoard board(test::WithoutRom3({.part = c.part, .power_up = {.status = c.status}}));
    board.Start();
    const auto execute = IMAGE_SYMBOL(board.image, SpiExecuteCommand);
    if (c.protect_last_sector) {
      IMAGE_SYMBOL(board.image, PartUnprotect)();
      execute(0x06, 0, 0, 0, 0, nullptr, 0);
      execute(0x36, 3, 0, 3, board.spi.part().datasheet().capacity - 1, nullptr, 1);
    }
    execute(0x06, 0, 0, 0, 0, nullptr, 0);
    execute(0x20, 3, 0, 3, 0, nullptr, 0);  // sector 0 is not protected
    ASSERT_TRUE(board.spi.part().busy());
    board.ClearLog();
    IMAGE_SYMBOL(board.image, PartUnprotect)();
    const auto commands = board.Commands(false);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], (Command{0x01, {0x03}, 0}));
  }
}

// AT25DF/AT26DF with SPRL (bit 7) set ignore the global unprotect; with WP# high the part lets
// SPRL be cleared, so a write of its own clears it first. With WP# low nothing unlocks the part.
TEST(PartUnprotect, ClearsAtmelSprlBeforeTheGlobalUnprotect) {
  for (const bool pin_low : {false, true}) {
    SCOPED_TRACE(pin_low ? "WP# low" : "WP# high");
    SpiBoard board(test::WithoutRom3({.part = "Atmel AT25DF081A",
                                      .power_up = {.status = 0x8C, .write_protect_pin_low = pin_low}}));
    board.Start();
    ASSERT_TRUE(board.spi.part().IsProtected(0));
    IMAGE_SYMBOL(board.image, PartUnprotect)();
    EXPECT_EQ(board.Commands(false),
              (std::vector<Command>{{0x06, {}, 0}, {0x01, {0x00}, 0}, {0x06, {}, 0}, {0x01, {0x00}, 0}}));
    EXPECT_EQ(board.spi.part().IsProtected(0), pin_low);
    EXPECT_EQ(board.spi.part().IsProtected(0xFFFFF), pin_low);
  }
}

TEST(PartUnprotect, EveryPartsBlockProtectionMask) {
  struct Case {
    uint16_t id_word;
    uint32_t capacity;
    uint8_t mask;
  };
  const Case cases[] = {
      {0x441F, 0x80000, 0x0C},     {0x001F, 0x2000000, 0x0C},   // 0x1F: any Atmel part
      {0x321F, 0x800000, 0x1C},    {0x421F, 0x1000000, 0x1C},   {0x431F, 0x800000, 0x1C},  // Adesto
      {0x6001, 0x1000000, 0x3C},   {0x4001, 0x1000000, 0x1C},   {0x0201, 0x2000000, 0x1C},
      {0x3820, 0x400000, 0x3C},    {0x4320, 0x400000, 0x3C},
      {0x5020, 0x800000, 0x3C},    {0x5020, 0x400000, 0x1C},    // from 8 MiB on
      {0x6020, 0x400000, 0x3C},    {0x7020, 0x400000, 0x3C},
      {0xBA20, 0x2000000, 0x5C},   {0xBB20, 0x2000000, 0x5C},   {0x4020, 0x2000000, 0x1C},
      {0x609D, 0x1000000, 0x3C},   {0x709D, 0x1000000, 0x3C},   {0x409D, 0x1000000, 0x1C},
      {0x25BF, 0x800000, 0x3C},    {0x25BF, 0x80000, 0x3C},
      {0x20C2, 0x400000, 0x3C},    {0x20C2, 0x200000, 0x1C},    // from 4 MiB on
      {0x24C2, 0x200000, 0x3C},    {0x25C2, 0x200000, 0x3C},    {0x28C2, 0x200000, 0x3C},
      {0x75C2, 0x200000, 0x3C},    {0x5EC2, 0x400000, 0x3C},    {0x76C2, 0x2000000, 0x3C},
      {0x40C8, 0x400000, 0x7C},    {0x60C8, 0x400000, 0x7C},    {0x67C8, 0x400000, 0x7C},
      {0x47C8, 0x400000, 0x1C},    {0x47C8, 0x4000000, 0x3C},   // from 32 MiB on
      {0x65C8, 0x1000000, 0x1C},   {0x65C8, 0x2000000, 0x3C},
      {0x301C, 0x100000, 0x3C},    {0x381C, 0x200000, 0x3C},    {0x701C, 0x2000000, 0x3C},
      {0x781C, 0x800000, 0x3C},    {0x311C, 0x100000, 0x1C},    {0x201C, 0x200000, 0x1C},
      {0x4120, 0x2000000, 0x3C},   {0x4120, 0x1000000, 0x1C},   // from 32 MiB on
      {0x9D7F, 0x400000, 0x3C},    {0x377F, 0x200000, 0x1C},
      {0x40EF, 0x2000000, 0x3C},   {0x60EF, 0x2000000, 0x3C},   {0x70EF, 0x2000000, 0x3C},
      {0x80EF, 0x2000000, 0x3C},   {0x40EF, 0x1000000, 0x1C},   // from 32 MiB on
      {0x71EF, 0x1000000, 0x3C},   {0x90EF, 0x2000000, 0x1C},
      {0x3821, 0x400000, 0x1C},    {0x2085, 0x400000, 0x1C},    // other manufacturers
  };
  for (const Case& c : cases) {
    SpiBoard board;
    FlashPartDescriptor& d = *IMAGE_SYMBOL(board.image, gFlashPartDescriptor);
    d.JedecId = c.id_word | 0x190000u;  // a capacity code that no rule looks at
    d.Capacity = c.capacity;
    EXPECT_EQ(IMAGE_SYMBOL(board.image, BlockProtectionMask)(), c.mask)
        << std::hex << c.id_word << " of " << c.capacity << " bytes";
  }
}

TEST(PartUnprotect, UnlocksTheBlockProtectionRegisterOfSst26Vf) {
  SpiBoard board({.part = "SST 26VF064B"});
  board.Start();
  ASSERT_TRUE(board.spi.part().IsProtected(0)) << "every block locked at power-up";
  IMAGE_SYMBOL(board.image, PartUnprotect)();
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x05, {}, 1}, {0x06, {}, 0}, {0x98, {}, 0}}))
      << "the status holds no protection bits; the global unlock follows a write enable";
  EXPECT_FALSE(board.spi.part().IsProtected(0));
  // The last byte of the 8 MiB part; with address 0 above it shows that the unlock reached both
  // ends of the array.
  EXPECT_FALSE(board.spi.part().IsProtected(0x7FFFFF));
}

TEST(GetAddressMode, ReadsEachManufacturersModeBit) {
  struct Case {
    uint8_t manufacturer;
    uint8_t type;
    uint8_t opcode;  // 0: no probe
    uint8_t bit;
  };
  const Case cases[] = {
      {0x20, 0x41, 0x15, 0x01}, {0x20, 0x43, 0x15, 0x01}, {0x20, 0x60, 0x16, 0x80},
      {0x20, 0x70, 0x16, 0x80}, {0x20, 0xBA, 0x70, 0x01}, {0x9D, 0x60, 0x16, 0x80},
      {0xC2, 0x20, 0x15, 0x20}, {0xC8, 0x40, 0x35, 0x01}, {0xC8, 0x65, 0x35, 0x01},
      {0xC8, 0x60, 0x15, 0x08}, {0xC8, 0x47, 0x70, 0x01}, {0xEF, 0x40, 0x15, 0x01},
      {0x01, 0x02, 0x00, 0x00}, {0xBF, 0x25, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    for (bool four_byte : {false, true}) {
      SCOPED_TRACE(::testing::Message() << std::hex << int(c.manufacturer) << ' ' << int(c.type)
                                        << (four_byte ? " in 4-byte mode" : ""));
      sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q256JV");
      part.jedec_id = {c.manufacturer, c.type, 0x19};
      // Every other bit of the register set but one (a register reading all ones is no
      // register), so that only the mode bit can tell the mode.
      const uint8_t spare = c.bit == 0x01 ? 0x02 : 0x01;
      part.mode_register = {c.opcode, c.bit, static_cast<uint8_t>(~(c.bit | spare))};
      SpiBoard board({.custom_part = part, .power_up = {.four_byte_mode = four_byte}});
      const UINT32 id = c.manufacturer | c.type << 8 | 0x19 << 16;
      const bool probed = c.opcode != 0;
      EXPECT_EQ(IMAGE_SYMBOL(board.image, GetAddressMode)(id), probed && four_byte ? 4 : 3);
      const std::vector<Command> probe = {{c.opcode, {}, 1}};
      EXPECT_EQ(board.Commands(), probed ? probe : std::vector<Command>());
    }
  }
}

TEST(GetAddressMode, APartWithoutAModeRegisterIsInTheModeTheStartupLeftItIn) {
  struct Case {
    const char* part;
    bool without_register;  // the part lacks the probe's register: the bus reads all ones
    uint8_t probe;          // 0: no probe for the part
  };
  const Case cases[] = {
      {"XMC XM25QU256C", true, 0x15},
      {"ISSI IS25LP256D", true, 0x16},
      {"Spansion S25FL256L", false, 0},
      {"EON EN25QH256A", false, 0},
  };
  for (const Case& c : cases) {
    for (UINT8 startup : {3, 4}) {
      SCOPED_TRACE(::testing::Message() << c.part << ", start-up mode " << int(startup));
      sim::FlashPartDatasheet part = *sim::FindFlashPart(c.part);
      if (c.without_register) part.mode_register = {};
      // The part itself in the other mode: only the start-up's record can give the answer.
      SpiBoard board({.custom_part = part, .power_up = {.four_byte_mode = startup == 3}});
      *IMAGE_SYMBOL(board.image, gStartupAddressMode) = startup;
      const UINT32 id = part.jedec_id[0] | part.jedec_id[1] << 8 | part.jedec_id[2] << 16;
      EXPECT_EQ(IMAGE_SYMBOL(board.image, GetAddressMode)(id), startup);
      const std::vector<Command> probe = {{c.probe, {}, 1}};
      EXPECT_EQ(board.Commands(), c.probe != 0 ? probe : std::vector<Command>());
    }
  }
}

// Three-byte addresses reach exactly 16 MiB, so a capacity of 0x1000000 is still refused and only
// a larger one is switched. A refusal, which mode 5 gets too, returns FALSE and must leave the bus
// silent.
TEST(SetAddressMode, SwitchesOnlyPartsAbove16MiB) {
  struct Case {
    uint32_t capacity;
    uint16_t id_word;
    uint8_t mode;
    uint8_t opcode;             // 0: no command, FALSE
    bool write_enable = false;  // Micron: the switch only while write-enabled
  };
  const Case cases[] = {
      {0x1000000, 0x40EF, 3, 0},    {0x2000000, 0x40EF, 3, 0xE9}, {0x2000000, 0x609D, 3, 0x29},
      {0x2000000, 0x409D, 3, 0x29}, {0x2000000, 0x6020, 3, 0x29}, {0x2000000, 0x7020, 3, 0x29},
      {0x2000000, 0x40EF, 4, 0xB7}, {0x2000000, 0x609D, 4, 0xB7}, {0x2000000, 0x4120, 3, 0xE9},
      {0x2000000, 0x40EF, 5, 0},    {0x1000000, 0x40EF, 4, 0},    {0x1000000, 0xBA20, 3, 0},
      {0x2000000, 0xBA20, 3, 0xE9, true}, {0x2000000, 0xBA20, 4, 0xB7, true},
      {0x2000000, 0xBB20, 3, 0xE9, true},
  };
  for (const Case& c : cases) {
    SpiBoard board;
    // Capacity is the only descriptor field set here; the ID word goes in as an argument, so the
    // two can be combined freely.
    IMAGE_SYMBOL(board.image, gFlashPartDescriptor)->Capacity = c.capacity;
    EXPECT_EQ(IMAGE_SYMBOL(board.image, SetAddressMode)(c.id_word, c.mode), c.opcode != 0)
        << std::hex << c.id_word << " mode " << int(c.mode);
    std::vector<Command> switched = {{c.opcode, {}, 0}};
    // For these IDs the switch is wrapped in a write enable (0x06) and a write disable (0x04), so
    // that the part is not left write-enabled afterwards.
    if (c.write_enable) switched = {{0x06, {}, 0}, {c.opcode, {}, 0}, {0x04, {}, 0}};
    EXPECT_EQ(board.Commands(), c.opcode != 0 ? switched : std::vector<Command>());
  }
}

TEST(SetupFlashAddressing, FollowsTheRom3Window) {
  struct Case {
    const char* part;
    bool rom3;
    std::vector<Command> commands;
    bool four_byte_after;
    UINT8 startup_mode;  // what the operations take for a part without a mode register
  };
  const Command sfdp_header = {0x5A, {0, 0, 0, 0}, 16};
  const Command sfdp_dword5 = {0x5A, {0, 0, 0x40, 0}, 4};  // the basic table's word 5, at 0x30 + 16
  const Command read_six_id_bytes = {0x9F, {}, 6};
  // The 32 MiB part starts in 4-byte addressing, so that leaving it shows.
  const Case cases[] = {
      {"Winbond W25Q256JV", false, {sfdp_header, {0xE9, {}, 0}}, false, 3},
      {"Winbond W25Q256JV", true, {sfdp_header, {0xB7, {}, 0}}, true, 4},
      // W25Q256FV: leaving 4-byte mode set its extended address register, cleared again.
      {"Winbond W25Q256FV", false, {sfdp_header, {0xE9, {}, 0}, {0x06, {}, 0}, {0xC5, {0x00}, 0}}, false, 3},
      {"Winbond W25Q256FV", true, {sfdp_header, {0xB7, {}, 0}}, true, 4},
      {"Macronix MX25L25635E", false, {sfdp_header, sfdp_dword5, {0xE9, {}, 0}}, false, 3},
      {"Macronix MX25L25645G", true, {sfdp_header, sfdp_dword5, {0xB7, {}, 0}}, true, 4},
      {"Winbond W25Q128JV", true, {}, false, 3},
      {"Winbond W25Q128JV", false, {}, false, 3},
      // Micron takes the switch only after a write enable.
      {"Micron N25Q256A", false, {{0x06, {}, 0}, {0xE9, {}, 0}, {0x04, {}, 0}}, false, 3},
      {"Micron N25Q256A", true, {{0x06, {}, 0}, {0xB7, {}, 0}, {0x04, {}, 0}}, true, 4},
      {"Micron MT25QU256ABA", true, {{0x06, {}, 0}, {0xB7, {}, 0}, {0x04, {}, 0}}, true, 4},
      // No register shows these parts' mode: the start-up's 0xB7 is what they are in. S25FL-S
      // has no 0xB7 and shares its id word with S25FS-S, which has: the family byte tells.
      {"Spansion S25FL256L", true, {{0xB7, {}, 0}}, true, 4},
      {"EON EN25QH256A", true, {{0xB7, {}, 0}}, true, 4},
      {"Cypress S25FS512S", true, {{0xB7, {}, 0}, read_six_id_bytes}, true, 4},
      // S25FL256S: its identification read the six bytes already.
      {"Spansion S25FL256S", true, {{0xB7, {}, 0}}, false, 3},
      {"Spansion S25FL512S", true, {{0xB7, {}, 0}, read_six_id_bytes}, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.part << (c.rom3 ? " with ROM3" : ""));
    const bool large = sim::FindFlashPart(c.part)->capacity > 0x1000000;
    sim::SpiSubsystemConfig config{.part = c.part, .power_up = {.four_byte_mode = large && !c.rom3}};
    SpiBoard board(c.rom3 ? config : test::WithoutRom3(config));
    board.spi.part().contents()[0] = 0x11;
    if (large) board.spi.part().contents()[0x1000000] = 0x22;
    IMAGE_SYMBOL(board.image, TakeSpiRegisterSnapshot)();
    IMAGE_SYMBOL(board.image, IdentifyFlashPart)();
    std::vector<Command> commands = board.Commands();
    // The identification reads.
    while (!commands.empty() && commands.front().opcode == 0x9F) commands.erase(commands.begin());
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(board.spi.part().four_byte_mode(), c.four_byte_after);
    EXPECT_EQ(*IMAGE_SYMBOL(board.image, gStartupAddressMode), c.startup_mode);
    if (!c.four_byte_after) {
      EXPECT_EQ(board.spi.part().Transfer(0x03, std::vector<uint8_t>{0, 0, 0}, 1)[0], 0x11)
          << "a 3-byte read at 0 reaches offset 0, as the reset vector's fetch needs";
    }
  }
}

// The write-access flag is a flag and not a count: begin returns 0 the first time and 1 when
// access is already open, and a single end clears it even after two begins.
TEST(PartManagement, WriteAccessFlagAndSectorList) {
  SpiBoard board;
  auto begin = IMAGE_SYMBOL(board.image, PartBeginWrite);
  EXPECT_EQ(begin(), 0);
  EXPECT_EQ(begin(), 1) << "a second begin before the end";
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gFlashWriteAccess), 1);
  IMAGE_SYMBOL(board.image, PartEndWrite)();
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gFlashWriteAccess), 0);

  auto info = IMAGE_SYMBOL(board.image, PartSectorInfo);
  UINT32* list = nullptr;
  // An arbitrary start value, so that the rejected calls can be seen to leave the count alone.
  UINT32 count = 7;
  EXPECT_FALSE(info(nullptr, &count));
  EXPECT_FALSE(info(&list, nullptr));
  EXPECT_EQ(count, 7u);
  EXPECT_TRUE(info(&list, &count));
  EXPECT_EQ(count, 1u);
  // The caller receives the library's own list, not a copy, so a later call changes what an
  // earlier pointer shows.
  ASSERT_EQ(list, *IMAGE_SYMBOL(board.image, gSectorSizeList));
  EXPECT_EQ(list[0], 4096u);
  IMAGE_SYMBOL(board.image, gFlashPartDescriptor)->Part.SectorSize = 0x10000;
  EXPECT_TRUE(info(&list, &count));
  EXPECT_EQ(list[0], 0x10000u) << "refilled at every call";
}

VOID** gConverted = nullptr;
EFI_STATUS EFIAPI RecordingConvertPointer(UINTN disposition, VOID** address) {
  EXPECT_EQ(disposition, 0u);
  gConverted = address;
  *reinterpret_cast<uint64_t*>(address) += 0x8000000000;
  // An error is returned although the pointer was changed, so the test can tell a status that is
  // passed on from a fixed EFI_SUCCESS.
  return EFI_UNSUPPORTED;
}

TEST(PartManagement, ConvertPointersConvertsTheControllerBaseAndPassesTheStatusOn) {
  SpiBoard board;
  EFI_RUNTIME_SERVICES runtime{};
  runtime.ConvertPointer = RecordingConvertPointer;
  EXPECT_EQ(IMAGE_SYMBOL(board.image, PartConvertPointers)(&runtime), EFI_UNSUPPORTED);
  EXPECT_EQ(gConverted, reinterpret_cast<VOID**>(IMAGE_SYMBOL(board.image, SpiBaseAddress)));
  // 0xFEC10000 plus the 0x8000000000 added by the service. A second conversion would give
  // 0x100FEC10000, so this also pins that the base is converted just once.
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, SpiBaseAddress), 0x80FEC10000u);
}

TEST(SpiFlashLibraryStartup, TakesTheControllerWindowsAndHobListThenIdentifies) {
  // The window limits count 64 KiB units and the end is inclusive: 0xFE00 gives base 0xFE000000,
  // and 0xFE00 to 0xFEFF are 0x100 units, or 0x1000000 bytes.
  sim::SpiSubsystemConfig config{.lpc = {.rom2_start = 0xFE00, .rom2_end = 0xFEFF}};
  config.controller.registers[0x5C] = 0x01;
  config.controller.registers[0x64] = 0x123456FD;
  // Every register outside the command block holds its own bytes, so that each byte of the
  // snapshot shows where it came from.
  std::vector<uint32_t> distinct;
  for (uint32_t offset = 0x04; offset <= 0x40; offset += 4) distinct.push_back(offset);
  for (uint32_t offset : {0x54u, 0x58u, 0x60u}) distinct.push_back(offset);
  // Gives each byte its own offset as its value: for offset 0x04 the sum is 0x07060504, stored
  // little-endian as 04 05 06 07. No byte carries into the next, as the highest offset used is
  // 0x60.
  for (uint32_t offset : distinct) config.controller.registers[offset] = 0x01010101 * offset + 0x03020100;
  SpiBoard board(config);
  // The HOB list has to be in place before the start-up runs, because the start-up looks it up and
  // keeps the pointer.
  board.platform.InstallHobList(sim::HobListImage::Build({}));
  auto& image = board.image;
  *IMAGE_SYMBOL(image, gPspSpiMailbox) = reinterpret_cast<PspSpiMailbox*>(0x1234);
  IMAGE_SYMBOL(image, SpiFlashLibraryStartup)();

  EXPECT_EQ(*IMAGE_SYMBOL(image, gFallbackIdentifier), nullptr);
  const uint8_t* snapshot = *IMAGE_SYMBOL(image, gSpiRegisterSnapshot);
  auto read = IMAGE_SYMBOL(image, ReadSpiRegister);
  EXPECT_EQ(read(0x00), 0x00040000u);
  EXPECT_EQ(read(0x50), 1u);
  EXPECT_EQ(read(0x5C), 1u);
  EXPECT_EQ(read(0x64), 0x123456FDu);
  // Byte 2 of the little-endian 0x123456FD at 0x64, which shows that the snapshot keeps the
  // register's byte order.
  EXPECT_EQ(snapshot[0x66], 0x34);
  for (uint32_t offset : distinct) {
    for (uint32_t byte = 0; byte < 4; ++byte) {
      EXPECT_EQ(snapshot[offset + byte], static_cast<uint8_t>(offset + byte)) << "byte 0x" << std::hex << offset + byte;
    }
  }
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRom2WindowBase), 0xFE000000u);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRom2WindowSize), 0x1000000u);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRom3WindowEnabled), 1);
  // It held a made-up address before the call, so null here means that the start-up reset it.
  EXPECT_EQ(*IMAGE_SYMBOL(image, gPspSpiMailbox), nullptr);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gSpiHobList), board.platform.hob_list()->first());
  // The descriptor has a name only once the part is recognised, so this shows that identification
  // ran as part of the start-up.
  EXPECT_STREQ(IMAGE_SYMBOL(image, gFlashPartDescriptor)->Part.Name, "Winbond 25X/Q Series");
}

// A real list is installed as well, so the start-up has something it could overwrite the pointer
// with. The marker is not a HOB list; only its address is compared.
TEST(SpiFlashLibraryStartup, KeepsAHobListItAlreadyHas) {
  SpiBoard board;
  board.platform.InstallHobList(sim::HobListImage::Build({}));
  int marker = 0;
  *IMAGE_SYMBOL(board.image, gSpiHobList) = &marker;
  IMAGE_SYMBOL(board.image, SpiFlashLibraryStartup)();
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gSpiHobList), &marker);
}

}  // namespace
}  // namespace lvdsdxe
