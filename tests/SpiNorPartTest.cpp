// The generic flash part against datasheet behaviour, driven by whole transactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "sim/Machine.h"
#include "sim/spi/SpiNorPart.h"
#include "sim/spi/SpiOpcodes.h"

namespace lvdsdxe {
namespace {

using Bytes = std::vector<uint8_t>;

class SpiNorPartTest : public ::testing::Test {
 protected:
  sim::SpiNorPart& Make(const char* name, sim::FlashPartFaults faults = {},
                          sim::FlashPartPowerUp power_up = {}) {
    const sim::FlashPartDatasheet* datasheet = sim::FindFlashPart(name);
    EXPECT_NE(datasheet, nullptr) << name;
    part_.emplace(*datasheet, machine_, std::move(faults), power_up);
    return *part_;
  }
  Bytes Send(uint8_t opcode, Bytes sent = {}, size_t rx = 0) {
    return part_->Transfer(opcode, sent, rx);
  }
  uint8_t Status() { return Send(0x05, {}, 1)[0]; }
  void WaitReady() {
    while (Status() & sim::spi_opcode::kBusy) machine_.Advance(1'000'000);
  }
  void Program(uint32_t address, Bytes data, unsigned address_bytes = 3) {
    Send(0x06);
    Bytes sent;
    for (unsigned i = address_bytes; i-- > 0;) sent.push_back(static_cast<uint8_t>(address >> (8 * i)));
    sent.insert(sent.end(), data.begin(), data.end());
    Send(address_bytes == 4 && !part_->four_byte_mode() ? 0x12 : 0x02, sent);
    WaitReady();
  }
  void Erase(uint8_t opcode, uint32_t address) {
    Send(0x06);
    Send(opcode, {static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address)});
    WaitReady();
  }
  Bytes Read(uint32_t address, size_t n) {
    return Send(0x03, {static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                       static_cast<uint8_t>(address)}, n);
  }

  sim::Machine machine_;
  std::optional<sim::SpiNorPart> part_;
};

TEST_F(SpiNorPartTest, ReadIdCommandsTakeTheirAddressFirst) {
  Make("Winbond W25Q128JV");
  EXPECT_EQ(Send(0x9F, {}, 3), (Bytes{0xEF, 0x40, 0x18}));
  // W25Q128JV 90h: a 24-bit address, then manufacturer EFh and device 17h in turn; address
  // 000001h answers device first. The bus is high while the address goes in.
  EXPECT_EQ(Send(0x90, {0, 0, 0}, 4), (Bytes{0xEF, 0x17, 0xEF, 0x17}));
  EXPECT_EQ(Send(0x90, {0, 0, 1}, 2), (Bytes{0x17, 0xEF}));
  EXPECT_EQ(Send(0x90, {}, 5), (Bytes{0xFF, 0xFF, 0xFF, 0xEF, 0x17}));
  // ABh after three dummy bytes: the device id 17h, repeated.
  EXPECT_EQ(Send(0xAB, {0, 0, 0}, 2), (Bytes{0x17, 0x17}));
  Make("Macronix MX25L12835F");
  EXPECT_EQ(Send(0x90, {0, 0, 0}, 2), (Bytes{0xC2, 0x17})) << "REMS, ADD 00h";

  // SST 25LF080A: no 9Fh; 90h and ABh are both Read-ID with an address, BFh then 80h.
  Make("SST 25LF080A");
  EXPECT_EQ(Send(0x9F, {}, 3), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Send(0x90, {0, 0, 0}, 3), (Bytes{0xBF, 0x80, 0xBF}));
  EXPECT_EQ(Send(0xAB, {0, 0, 1}, 2), (Bytes{0x80, 0xBF}));
  EXPECT_EQ(Send(0x90, {}, 3), (Bytes{0xFF, 0xFF, 0xFF})) << "without an address nothing but the address phase";
}

// Each part has the commands its datasheet's columns give it and no others; one it lacks
// changes nothing and the bus reads high, even over a part holding zeros.
TEST_F(SpiNorPartTest, EachPartHasTheCommandsOfItsDatasheet) {
  struct Case {
    const char* part;
    Bytes known;
    Bytes unknown;
  };
  const Case cases[] = {
      {"Winbond W25Q128JV",
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x35, 0x90, 0x9F, 0xAB, 0xB9, 0x20, 0x52, 0xD8, 0x60, 0xC7},
       {0x12, 0x13, 0x15, 0x21, 0x30, 0x36, 0x50, 0x5A, 0x70, 0x98, 0xB7, 0xC2, 0xC5, 0xDC, 0xE9}},
      {"Winbond W25Q256JV", {0x12, 0x13, 0x15, 0x21, 0x5A, 0xB7, 0xC5, 0xC8, 0xDC, 0xE9}, {0xC2}},
      {"Winbond W25Q256FV", {0x13, 0x5A, 0xB7, 0xC5, 0xC8, 0xE9}, {0x12, 0x21, 0xDC}},
      {"Macronix MX25L25645G", {0x12, 0x13, 0x21, 0x5A, 0x5C, 0xB7, 0xC5, 0xC8, 0xDC, 0xE9}, {}},
      {"Macronix MX25L25635E", {0x5A, 0xB7, 0xE9}, {0x12, 0x13, 0x21, 0x5C, 0xC5, 0xDC}},
      {"Winbond W25M512JV", {0xC2}, {}},
      {"Micron MT25QL256ABA", {0x50, 0x70, 0xB7, 0xE9}, {0x30, 0x90}},
      {"Spansion S25FL256S", {0x16, 0x17, 0x30, 0x35, 0xDC}, {0x20, 0x50, 0x65, 0x70, 0xB7, 0xE9}},
      {"Cypress S25FS512S", {0x30, 0x65, 0x71, 0xB7}, {0x16, 0x17, 0xB8, 0xE9}},
      {"SST 25VF016B", {0x50}, {0x70, 0x98}},
      {"SST 25LF040A", {0x50, 0x90}, {0x9F, 0xD8}},
      // nVWLDR (0xE8) locks bits for good: not modelled, so taken as unknown.
      {"SST 26VF032B", {0x42, 0x72, 0x8D, 0x98}, {0x50, 0x52, 0xE8}},
      {"Atmel AT25DF081", {0x36, 0x39, 0x3C}, {0x35, 0x50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Make(c.part);
    std::ranges::fill(part_->contents(), 0x00);
    for (uint8_t opcode : c.known) EXPECT_TRUE(part_->Knows(opcode)) << std::hex << int{opcode};
    for (uint8_t opcode : c.unknown) {
      EXPECT_FALSE(part_->Knows(opcode)) << std::hex << int{opcode};
      Send(0x06);
      const uint8_t status = Status();
      EXPECT_EQ(Send(opcode, {0, 0, 0, 0}, 4), Bytes(4, 0xFF)) << std::hex << int{opcode};
      EXPECT_EQ(Status(), status) << std::hex << int{opcode} << " started nothing";
    }
  }
}

// Identification past three bytes, as the datasheets give it: Spansion's ID-CFI length, sector
// architecture and family (S25FL128S/256S datasheet 001-98283 Table 10.2; S25FS512S datasheet
// 002-00488), AMIC's continuation code 0x7F before its manufacturer code (flashrom's ids).
TEST_F(SpiNorPartTest, IdentificationGoesOnPastThreeBytes) {
  struct Case {
    const char* part;
    Bytes answer;
    const char* fact;
  };
  const Case cases[] = {
      {"Spansion S25FL128S", {0x01, 0x20, 0x18, 0x4D, 0x00, 0x80}, "uniform 256 KiB sectors, FL-S"},
      {"Spansion S25FL127S", {0x01, 0x20, 0x18, 0x4D, 0x01, 0x80}, "4 KiB and 64 KiB sectors, FL-S"},
      {"Spansion S25FL129P", {0x01, 0x20, 0x18, 0x4D, 0x01}, "64 KiB sectors, no family byte"},
      {"Spansion S25FL256S", {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80}, "4 KiB and 64 KiB sectors"},
      {"Spansion S25FL256S (256 KiB sectors)", {0x01, 0x02, 0x19, 0x4D, 0x00, 0x80}, "uniform 256 KiB sectors"},
      {"Spansion S25FL512S", {0x01, 0x02, 0x20, 0x4D, 0x00, 0x80}, "family 80: FL-S"},
      {"Cypress S25FS512S", {0x01, 0x02, 0x20, 0x4D, 0x00, 0x81}, "family 81: FS-S"},
      {"AMIC A25L40P", {0x7F, 0x37, 0x20, 0x13}, "continuation code, then 37 20 13"},
      {"AMIC A25L16PT", {0x7F, 0x37, 0x20, 0x25}, "the top boot-block part's own code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << ": " << c.fact);
    Make(c.part);
    EXPECT_EQ(Send(0x9F, {}, c.answer.size()), c.answer);
    EXPECT_EQ(Send(0x9F, {}, 3), Bytes(c.answer.begin(), c.answer.begin() + 3)) << "the first three alone";
  }
}

TEST_F(SpiNorPartTest, DeepPowerDownTakesOnlyTheReleaseCommand) {
  Make("Winbond W25Q128JV");
  Send(0xB9);
  EXPECT_EQ(Send(0x9F, {}, 3), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Send(0x05, {}, 1), Bytes{0xFF}) << "W25Q128JV: only ABh leaves power-down";
  Send(0xAB);  // ABh alone: release, no id
  EXPECT_EQ(Send(0x9F, {}, 3), (Bytes{0xEF, 0x40, 0x18}));
}

TEST_F(SpiNorPartTest, ProgramNeedsWriteEnableOnlyClearsBitsAndWrapsInThePage) {
  Make("Winbond W25Q128JV");
  Send(0x02, {0x00, 0x10, 0x00, 0x12});  // no write enable: ignored
  EXPECT_EQ(Read(0x1000, 1), Bytes{0xFF});
  Program(0x1000, {0xF0, 0x0F});
  Program(0x1000, {0x3C, 0xFF});
  EXPECT_EQ(Read(0x1000, 2), (Bytes{0x30, 0x0F}));
  EXPECT_FALSE(Status() & sim::spi_opcode::kWriteEnableLatch) << "a program clears the latch";
  // Four bytes at page offset 0xFE: the last two land at the start of the same page.
  Program(0x20FE, {1, 2, 3, 4});
  EXPECT_EQ(Read(0x20FE, 2), (Bytes{1, 2}));
  EXPECT_EQ(Read(0x2000, 3), (Bytes{3, 4, 0xFF}));
  EXPECT_EQ(Read(0x2100, 1), Bytes{0xFF});
}

TEST_F(SpiNorPartTest, ByteProgramPartsTakeOnlyTheFirstByte) {
  Make("SST 25VF080B", {}, {.status = 0});
  Program(0x10, {0x11, 0x22});
  EXPECT_EQ(Read(0x10, 2), (Bytes{0x11, 0xFF}));
}

TEST_F(SpiNorPartTest, EraseCommandsSetTheirAlignedBlockToFF) {
  struct Case {
    const char* part;
    uint8_t opcode;
    uint32_t size;
  };
  for (const Case& c : {Case{"Winbond W25Q128JV", 0x20, 0x1000}, Case{"Winbond W25Q128JV", 0x52, 0x8000},
                        Case{"Winbond W25Q128JV", 0xD8, 0x10000}, Case{"Numonyx M25PE80", 0xDB, 0x100},
                        Case{"PMC Pm25LV080B", 0xD7, 0x1000}, Case{"Micron M25P128", 0xD8, 0x40000}}) {
    SCOPED_TRACE(testing::Message() << c.part << " " << int{c.opcode});
    Make(c.part);
    std::ranges::fill(part_->contents(), 0x00);
    Erase(c.opcode, 3 * c.size + 5);  // inside the fourth block
    const auto bytes = part_->contents();
    EXPECT_EQ(bytes[3 * c.size - 1], 0x00);
    EXPECT_TRUE(std::all_of(&bytes[3 * c.size], &bytes[4 * c.size], [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(bytes[4 * c.size], 0x00);
  }
  // An opcode the part does not have erases nothing.
  Make("Spansion S25FL129P");
  part_->contents()[0] = 0;
  Erase(0x20, 0);
  EXPECT_EQ(part_->contents()[0], 0);
}

TEST_F(SpiNorPartTest, WriteInProgressLastsTheDatasheetTimeAndBlocksOtherCommands) {
  Make("Winbond W25Q128JV");
  Send(0x06);
  Send(0x20, {0, 0, 0});
  EXPECT_EQ(Status() & 0x03, 0x03);
  EXPECT_EQ(Send(0x9F, {}, 1), Bytes{0xFF}) << "a busy part takes only status reads";
  machine_.Advance(44'000'000);
  EXPECT_TRUE(part_->busy());
  machine_.Advance(1'000'000);
  EXPECT_EQ(Status(), 0x00) << "the finished erase cleared the write-enable latch";
}

TEST_F(SpiNorPartTest, StatusWriteAndBlockProtection) {
  Make("Winbond W25Q128JV", {}, {.status = 0x1C});  // BP2-0 all set: everything protected
  Program(0, {0x00});
  Erase(0x20, 0x1000);
  part_->contents()[0x1000] = 0x55;  // set behind the part's back; the erase must not touch it
  Erase(0x20, 0x1000);
  EXPECT_EQ(Read(0, 1), Bytes{0xFF});
  EXPECT_EQ(part_->contents()[0x1000], 0x55);

  Send(0x01, {0x00});  // no write enable: ignored
  EXPECT_EQ(Status(), 0x1C);
  Send(0x06);
  Send(0x01, {0x04});  // BP = 1: the top 256 KiB
  WaitReady();
  EXPECT_EQ(Status(), 0x04);
  EXPECT_FALSE(part_->IsProtected(0xFBFFFF));
  EXPECT_TRUE(part_->IsProtected(0xFC0000));
  Send(0x06);
  Send(0x01, {0x24});  // TB: the bottom 256 KiB instead
  WaitReady();
  EXPECT_TRUE(part_->IsProtected(0));
  EXPECT_FALSE(part_->IsProtected(0x40000));
}

TEST_F(SpiNorPartTest, PartSpecificStatusWriteRules) {
  // SST: 0x50 arms the status write; it stays armed for the next command only.
  Make("SST 25VF016B");
  EXPECT_EQ(Status(), 0x1C) << "sold protected";
  Send(0x50);
  Send(0x01, {0x00});
  EXPECT_EQ(Status(), 0x00);
  Send(0x50);
  Send(0x05, {}, 1);
  Send(0x01, {0x1C});
  EXPECT_EQ(Status(), 0x00);
  // Micron: BP3 sits in bit 6, beside TB.
  Make("Micron N25Q256A", {}, {.status = 0x40});
  EXPECT_TRUE(part_->IsProtected(0x1FFFFFF));
  // SST 26VF: locked until the global unlock.
  Make("SST 26VF064B");
  Program(0, {0x00});
  EXPECT_EQ(Read(0, 1), Bytes{0xFF});
  Send(0x98);  // without write enable: ignored
  Send(0x06);
  Send(0x98);
  Program(0, {0x00});
  EXPECT_EQ(Read(0, 1), Bytes{0x00});
}

TEST_F(SpiNorPartTest, ThreeAndFourByteAddressing) {
  Make("Winbond W25Q256JV");
  part_->contents()[0x0123456] = 0x11;
  part_->contents()[0x1123456] = 0x22;
  EXPECT_EQ(Send(0x15, {}, 1), Bytes{0x00});
  EXPECT_EQ(Read(0x123456, 1), Bytes{0x11}) << "3-byte addresses reach the first 16 MiB";
  EXPECT_EQ(Send(0x13, {0x01, 0x12, 0x34, 0x56}, 1), Bytes{0x22});
  Send(0xB7);
  EXPECT_EQ(Send(0x15, {}, 1), Bytes{0x01});
  EXPECT_EQ(Send(0x03, {0x01, 0x12, 0x34, 0x56}, 1), Bytes{0x22}) << "0x03 takes 4 bytes now";
  Program(0x1000000, {0x5A}, 4);
  EXPECT_EQ(part_->contents()[0x1000000], 0x5A);
  Send(0xE9);
  EXPECT_FALSE(part_->four_byte_mode());

  // ISSI leaves with 0x29 and shows the mode in bit 7 of 0x16; Micron switches only when
  // write-enabled; a 16 MiB part has no 0x13.
  Make("ISSI IS25LP256D", {}, {.four_byte_mode = true});
  EXPECT_EQ(Send(0x16, {}, 1), Bytes{0x80});
  Send(0xE9);
  EXPECT_TRUE(part_->four_byte_mode());
  Send(0x29);
  EXPECT_FALSE(part_->four_byte_mode());
  Make("Micron N25Q256A");
  Send(0xB7);
  EXPECT_FALSE(part_->four_byte_mode());
  Send(0x06);
  Send(0xB7);
  // N25Q256A flag status register: bit 7 ready, bit 0 4-byte addressing; 0xB7 clears the
  // write-enable latch it needed.
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0x81});
  EXPECT_EQ(Status() & sim::spi_opcode::kWriteEnableLatch, 0);
  Send(0x06);
  Send(0xE9);
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0x80});
  EXPECT_EQ(Status() & sim::spi_opcode::kWriteEnableLatch, 0) << "and so does 0xE9";
  Make("Winbond W25Q128JV");
  EXPECT_EQ(Send(0x13, {0, 0, 0, 0}, 1), Bytes{0xFF});
}

TEST_F(SpiNorPartTest, CommandsOfTheWrongLengthAreIgnored) {
  Make("Winbond W25Q128JV");
  std::ranges::fill(part_->contents(), 0x00);
  Send(0x06);
  Send(0x20, {0x00, 0x10, 0x00, 0x00});  // four address bytes in 3-byte mode
  Send(0x20, {0x00, 0x10});              // two
  Send(0xC7, {0x00});                    // a chip erase with an address byte
  Send(0x02, {0x00, 0x10, 0x00});        // a program without data
  EXPECT_EQ(part_->contents()[0x1000], 0x00);
  EXPECT_EQ(part_->contents()[0], 0x00);
  EXPECT_EQ(Status(), sim::spi_opcode::kWriteEnableLatch) << "not run: the latch stays set";
  Send(0x20, {0x00, 0x10, 0x00});
  WaitReady();
  EXPECT_EQ(part_->contents()[0x1000], 0xFF);

  // W25Q128JV 01h takes status registers 1 and 2; a third byte makes it not run.
  Send(0x06);
  Send(0x01, {0x1C, 0x00, 0x00});
  EXPECT_EQ(Status(), sim::spi_opcode::kWriteEnableLatch);
  Send(0x01, {0x1C, 0x00});
  WaitReady();
  EXPECT_EQ(Status(), 0x1C);
  // N25Q128A has one status register for 01h.
  Make("Micron N25Q128A");
  Send(0x06);
  Send(0x01, {0x1C, 0x00});
  EXPECT_EQ(Status(), sim::spi_opcode::kWriteEnableLatch);

  // In 4-byte mode an erase with three address bytes is not run.
  Make("Winbond W25Q256JV", {}, {.four_byte_mode = true});
  std::ranges::fill(part_->contents(), 0x00);
  Send(0x06);
  Send(0x20, {0x00, 0x00, 0x10});
  EXPECT_EQ(part_->contents()[0x1000], 0x00);
  Send(0x20, {0x00, 0x00, 0x10, 0x00});
  WaitReady();
  EXPECT_EQ(part_->contents()[0x1000], 0xFF);
}

TEST_F(SpiNorPartTest, ProtectBitsAreNonVolatileAndSrp0FollowsTheWpPin) {
  Make("Winbond W25Q128JV");
  Send(0x06);
  Send(0x01, {0x1C});
  WaitReady();
  part_->PowerCycle();
  EXPECT_EQ(Status(), 0x1C) << "W25Q128JV: BP2-0 are non-volatile";
  EXPECT_EQ(part_->status_word(), 0x001C);
  // SST 25VF016B: BP3-0 are set to 1 at every power-up.
  Make("SST 25VF016B");
  Send(0x50);
  Send(0x01, {0x00});
  EXPECT_EQ(Status(), 0x00);
  part_->PowerCycle();
  EXPECT_EQ(Status(), 0x1C);

  // W25Q128JV SRP0 (bit 7) with WP# low: hardware protected, the status write is not run.
  Make("Winbond W25Q128JV", {}, {.status = 0x9C, .write_protect_pin_low = true});
  Send(0x06);
  Send(0x01, {0x00});
  WaitReady();
  EXPECT_EQ(Status() & 0xFC, 0x9C);
  part_->PowerCycle({.write_protect_pin_low = false});
  Send(0x06);
  Send(0x01, {0x00});
  WaitReady();
  EXPECT_EQ(Status(), 0x00) << "WP# high: SRP0 alone locks nothing";
}

TEST_F(SpiNorPartTest, SpansionRefusedWritesSetErrorFlagsAndStayBusyUntilClearStatus) {
  Make("Spansion S25FL256S", {}, {.status = 0x1C});  // BP2-0 all set: everything protected
  std::ranges::fill(part_->contents(), 0x00);
  Send(0x06);
  Send(0xD8, {0, 0, 0});
  // S25FL256S SR1: E_ERR (bit 5) set, WIP held and WEL still set.
  EXPECT_EQ(Status(), 0x1C | sim::spi_opcode::kSpansionEraseError | 0x03);
  machine_.Advance(10'000'000'000);
  EXPECT_EQ(Send(0x9F, {}, 1), Bytes{0xFF}) << "still busy: only status reads and CLSR are taken";
  Send(0x30);
  EXPECT_EQ(Status(), 0x1C | sim::spi_opcode::kWriteEnableLatch) << "CLSR clears E_ERR, so WIP; WEL unchanged";
  Send(0x02, {0, 0, 0, 0x00});
  EXPECT_EQ(Status(), 0x1C | sim::spi_opcode::kSpansionProgramError | 0x03) << "P_ERR (bit 6)";
  Send(0x30);
  EXPECT_EQ(part_->contents()[0], 0x00);

  // TB is TBPROT, bit 5 of the configuration register (read 35h, written as 01h's second
  // byte); status bit 5 is E_ERR, which a status write does not set.
  Send(0x01, {0x04, 0x20});  // BP = 1 with TBPROT: the bottom 512 KiB
  WaitReady();
  EXPECT_EQ(Send(0x35, {}, 1), Bytes{0x20});
  EXPECT_TRUE(part_->IsProtected(0));
  EXPECT_FALSE(part_->IsProtected(0x1FFFFFF));
  Send(0x06);
  Send(0x01, {0x24});
  WaitReady();
  EXPECT_EQ(Status(), 0x04);
  EXPECT_TRUE(part_->IsProtected(0)) << "a one-byte write leaves the configuration register";
}

TEST_F(SpiNorPartTest, MicronRefusedWritesShowInTheFlagStatusRegister) {
  Make("Micron N25Q128A", {}, {.status = 0x5C});  // BP3-0 all set: everything protected
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0x80}) << "N25Q flag status bit 7: ready";
  Send(0x06);
  Send(0x20, {0, 0, 0});
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0xA2}) << "erase error (bit 5) and protection error (bit 1)";
  // The latch stays set after the refused erase (Linux spi-nor's Micron ready check sends 04h
  // after one; uncertain, one source).
  EXPECT_EQ(Status() & 0x03, 0x02) << "not busy, latch still set";
  Send(0x50);
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0x80}) << "50h clears the flag status register";
  EXPECT_EQ(Status() & 0x03, 0x02) << "but not the latch";
  Send(0x04);
  EXPECT_EQ(Status() & 0x03, 0x00);
  Send(0x06);
  Send(0x02, {0, 0, 0, 0x00});
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0x92}) << "program error (bit 4) and protection error";
  Make("Micron N25Q128A");
  Send(0x06);
  Send(0x02, {0, 0, 0, 0x00});
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0x00}) << "bit 7 clear while the program runs";
}

TEST_F(SpiNorPartTest, ProtectionGeometryPerFamily) {
  struct Case {
    const char* part;
    uint16_t status;  // register 1, and the second register in bits 8-15
    std::optional<uint32_t> protected_offset;
    std::optional<uint32_t> open_offset;
    const char* fact;
  };
  const Case cases[] = {
      {"Winbond W25Q128JV", 0x0044, 0xFFF000, 0xFFEFFF, "SEC=1 BP=001: upper 4 KiB"},
      {"Winbond W25Q128JV", 0x0064, 0x000FFF, 0x001000, "SEC=1 TB=1 BP=001: lower 4 KiB"},
      {"Winbond W25Q128JV", 0x004C, 0xFFC000, 0xFFBFFF, "SEC=1 BP=011: upper 16 KiB"},
      {"Winbond W25Q128JV", 0x0054, 0xFF8000, 0xFF7FFF, "SEC=1 BP=10x: upper 32 KiB"},
      {"Winbond W25Q128JV", 0x4000, 0x000000, std::nullopt, "CMP=1 BP=000: all"},
      {"Winbond W25Q128JV", 0x4004, 0xFBFFFF, 0xFC0000, "CMP=1 BP=001: all but the upper 256 KiB"},
      {"Winbond W25Q256JV", 0x0044, 0x00FFFF, 0x010000, "TB (bit 6)=1 BP=0001: lower 64 KiB"},
      {"Winbond W25Q256JV", 0x4004, 0x000000, 0x1FF0000, "CMP=1 BP=0001: all but the upper 64 KiB"},
      {"GigaDevice GD25Q128C", 0x0004, 0xFC0000, 0xFBFFFF, "BP=001: upper 256 KiB"},
      {"GigaDevice GD25Q128C", 0x0024, 0x03FFFF, 0x040000, "TB (bit 5)=1 BP=001: lower 256 KiB"},
      {"GigaDevice GD25Q128C", 0x0044, 0xFFF000, 0xFFEFFF, "SEC (bit 6)=1 BP=001: upper 4 KiB"},
      {"GigaDevice GD25Q256D", 0x0044, 0x00FFFF, 0x010000, "TB (bit 6)=1 BP=0001: lower 64 KiB"},
      {"GigaDevice GD25LB256E", 0x0020, 0x1800000, 0x17FFFFF, "BP3 (bit 5)=1: upper 8 MiB"},
      {"XMC XM25QH128A", 0x0024, 0x03FFFF, 0x040000, "TB (bit 5)=1 BP=001: lower 256 KiB"},
      {"XMC XM25QH128A", 0x0044, 0xFFF000, 0xFFEFFF, "SEC (bit 6)=1 BP=001: upper 4 KiB"},
      {"Spansion S25FL256L", 0x0044, 0x00FFFF, 0x010000, "TB (bit 6)=1 BP=0001: lower 64 KiB"},
      {"Spansion S25FL256L", 0x0020, 0x1800000, 0x17FFFFF, "BP3 (bit 5)=1: upper 8 MiB"},
      {"Spansion S25FL128L", 0x0024, 0x03FFFF, 0x040000, "TB (bit 5)=1 BP=001: lower 256 KiB"},
      {"Spansion S25FL128L", 0x0044, 0xFFF000, 0xFFEFFF, "SEC (bit 6)=1 BP=001: upper 4 KiB"},
      {"Spansion S25FL128L", 0x4000, 0x000000, std::nullopt, "CMP=1 BP=000: all"},
      {"XMC XM25QU64C", 0x0044, 0x7FF000, 0x7FEFFF, "SEC (bit 6)=1 BP=001: upper 4 KiB"},
      {"XMC XM25QU64C", 0x4004, 0x000000, 0x7F0000, "CMP=1 BP=001: all but the upper 128 KiB"},
      {"ESMT F25L32PA", 0x0024, 0x00FFFF, 0x010000, "TB (bit 5)=1 BP=001: lower 64 KiB"},
      {"ESMT F25L32PA", 0x0020, std::nullopt, 0x3FFFFF, "TB alone protects nothing"},
      {"SST 25VF040B", 0x000C, 0x040000, 0x03FFFF, "BP2-0=011: upper 256 KiB"},
      {"SST 25VF040B", 0x0010, 0x000000, std::nullopt, "BP2-0=100: all"},
      {"SST 25VF040B", 0x0020, std::nullopt, 0x07FFFF, "bit 5 is no protect bit"},
      {"SST 25VF020B", 0x0004, 0x030000, 0x02FFFF, "BP1-0=01: upper quarter"},
      {"SST 25VF020B", 0x000C, 0x000000, std::nullopt, "BP1-0=11: all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << ": " << c.fact);
    Make(c.part);
    part_->RestoreStatusWord(c.status);
    if (c.protected_offset) {
      EXPECT_TRUE(part_->IsProtected(*c.protected_offset));
    }
    if (c.open_offset) {
      EXPECT_FALSE(part_->IsProtected(*c.open_offset));
    }
  }
  // SST25VF020B: power-up status 0Ch; bits 5-4 are reserved and stay 0.
  Make("SST 25VF020B");
  EXPECT_EQ(Status(), 0x0C);
  Send(0x50);
  Send(0x01, {0x3C});
  EXPECT_EQ(Status(), 0x0C);
}

TEST_F(SpiNorPartTest, AtmelGlobalUnprotectTakesBits5To2AllZero) {
  Make("Atmel AT25DF641");
  EXPECT_EQ(Status(), 0x1C) << "every sector protected at power-up (SWP=11), WP# high (WPP=1)";
  Send(0x06);
  Send(0x01, {0x10});  // bits 5-2 = 0100: not a global unprotect
  EXPECT_EQ(Status(), 0x1C);
  EXPECT_TRUE(part_->IsProtected(0));
  Send(0x06);
  Send(0x01, {0x00});
  EXPECT_EQ(Status(), 0x10) << "global unprotect: SWP=00";
  EXPECT_FALSE(part_->IsProtected(0));
  EXPECT_FALSE(part_->IsProtected(0x7FFFFF));

  // Protect Sector (36h) and Read Sector Protection Register (3Ch), per 64 KiB sector.
  Send(0x06);
  Send(0x36, {0x01, 0x00, 0x00});
  EXPECT_EQ(Status(), 0x14) << "SWP=01: some sectors protected";
  EXPECT_EQ(Send(0x3C, {0x01, 0x23, 0x45}, 1), Bytes{0xFF});
  EXPECT_EQ(Send(0x3C, {0x00, 0xFF, 0xFF}, 1), Bytes{0x00});
  Program(0x10000, {0x00});
  Program(0x0FFFF, {0x00});
  EXPECT_EQ(Read(0xFFFF, 2), (Bytes{0x00, 0xFF}));
  Send(0x06);
  Send(0x39, {0x01, 0x00, 0x00});  // Unprotect Sector
  EXPECT_EQ(Status(), 0x10);
  Send(0x06);
  Send(0x01, {0x3C});
  EXPECT_EQ(Status(), 0x1C) << "bits 5-2 all 1: global protect";
}

// EPE, bit 5: the last erase or program left a byte otherwise than commanded; one refused for
// protection leaves it as it was.
TEST_F(SpiNorPartTest, AtmelErrorBitShowsWhetherTheLastEraseOrProgramTook) {
  Make("Atmel AT25DF641", {.stuck_bits = {{0x20005, 0x01, 0x01}}});
  Send(0x06);
  Send(0x01, {0x00});
  Program(0x20000, {0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(Status(), 0x10) << "bytes 0-3 took";
  Program(0x20004, {0x00, 0x00});
  EXPECT_EQ(Status(), 0x30) << "byte 5 kept its stuck bit";
  Send(0x06);
  Send(0x36, {0x01, 0x00, 0x00});
  Program(0x10000, {0x00});
  EXPECT_EQ(Status() & 0x20, 0x20) << "refused: EPE as it was";
  Erase(0x20, 0x30000);
  EXPECT_EQ(Status() & 0x20, 0x00);
  Erase(0x20, 0x20000);
  EXPECT_EQ(Status() & 0x20, 0x00) << "an erase leaves the stuck 1 as erased";
  Program(0x20005, {0x00});
  EXPECT_EQ(Status() & 0x20, 0x20);
}

TEST_F(SpiNorPartTest, Sst26BlockEraseCoversTheBlockThatHoldsTheAddress) {
  // SST26VF064B: 8 KiB x4 and 32 KiB at the bottom and the top, 64 KiB blocks between.
  struct Case {
    uint32_t address, first, size;
  };
  for (const Case& c : {Case{0x000000, 0x000000, 0x2000}, Case{0x007FFF, 0x006000, 0x2000},
                        Case{0x008000, 0x008000, 0x8000}, Case{0x012345, 0x010000, 0x10000},
                        Case{0x7F0005, 0x7F0000, 0x8000}, Case{0x7FE000, 0x7FE000, 0x2000}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    Make("SST 26VF064B");
    Send(0x06);
    Send(0x98);  // global unlock
    std::ranges::fill(part_->contents(), 0x00);
    Erase(0xD8, c.address);
    const auto bytes = part_->contents();
    if (c.first > 0) {
      EXPECT_EQ(bytes[c.first - 1], 0x00);
    }
    EXPECT_TRUE(std::all_of(&bytes[c.first], &bytes[c.first + c.size - 1] + 1, [](uint8_t b) { return b == 0xFF; }));
    if (c.first + c.size < bytes.size()) {
      EXPECT_EQ(bytes[c.first + c.size], 0x00);
    }
  }
}

// The SST 26VF block protection register after the SST26VF016B/032B/064B datasheets (DS20005262,
// DS20005218, DS20005119, their Block-Protection Register tables): of 032B's 80 bits, 79-72 are
// the top four 8 KiB blocks' (read-lock, write-lock) pairs from 0x3FE000 down, 71-64 the bottom
// four's from 0x006000 down, 63 the top 32 KiB block, 62 the bottom one, 61-0 the 64 KiB blocks
// from 0x3E0000 down to 0x010000. It travels highest byte first.
class Sst26BlockProtection : public SpiNorPartTest {
 protected:
  static constexpr size_t kBytes = 10;  // 032B: 80 bits
  // The register with these bits set, as WBPR takes it.
  static Bytes Register(std::initializer_list<unsigned> bits) {
    Bytes bytes(kBytes, 0x00);
    for (unsigned bit : bits) bytes[kBytes - 1 - bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    return bytes;
  }
  Bytes ReadRegister() { return Send(0x72, {}, kBytes); }
  void WriteRegister(const Bytes& bytes) {
    Send(0x06);
    Send(0x42, bytes);
  }
  // Whether a program of one byte at `address` took.
  bool Programs(uint32_t address) {
    Program(address, {0x00});
    return Read(address, 1) == Bytes{0x00};
  }
};

TEST_F(Sst26BlockProtection, PowersUpWithEveryWriteLockSet) {
  struct Case {
    const char* part;
    size_t bytes;
  };
  for (const Case& c : {Case{"SST 26VF016B", 6}, Case{"SST 26VF032B", 10}, Case{"SST 26VF064B", 18}}) {
    SCOPED_TRACE(c.part);
    Make(c.part);
    // Every write-lock 1, every read-lock 0: 5555 then all ones.
    Bytes expected(c.bytes, 0xFF);
    expected[0] = expected[1] = 0x55;
    EXPECT_EQ(Send(0x72, {}, c.bytes), expected);
    WriteRegister(Bytes(c.bytes, 0x00));
    EXPECT_EQ(Send(0x72, {}, c.bytes), Bytes(c.bytes, 0x00));
    part_->PowerCycle();
    EXPECT_EQ(Send(0x72, {}, c.bytes), expected) << "the register is volatile";
  }
}

TEST_F(Sst26BlockProtection, ACustomSizeTheBlocksDoNotFillIsRefused) {
  sim::FlashPartDatasheet small = *sim::FindFlashPart("SST 26VF032B");
  small.capacity = 64 * 1024;  // below both ends' 64 KiB of edge blocks
  EXPECT_THROW(sim::SpiNorPart(small, machine_), std::invalid_argument);
}

TEST_F(Sst26BlockProtection, EachWriteLockBitLocksItsBlock) {
  struct Case {
    unsigned bit;
    uint32_t first, length;
  };
  const Case cases[] = {
      {78, 0x3FE000, 0x2000}, {76, 0x3FC000, 0x2000}, {72, 0x3F8000, 0x2000},  // top 8 KiB blocks
      {70, 0x006000, 0x2000}, {66, 0x002000, 0x2000}, {64, 0x000000, 0x2000},  // bottom 8 KiB blocks
      {63, 0x3F0000, 0x8000}, {62, 0x008000, 0x8000},                          // the 32 KiB blocks
      {0, 0x010000, 0x10000}, {1, 0x020000, 0x10000}, {61, 0x3E0000, 0x10000},  // 64 KiB blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bit " << c.bit);
    Make("SST 26VF032B");
    WriteRegister(Register({c.bit}));
    ASSERT_EQ(ReadRegister(), Register({c.bit}));
    EXPECT_FALSE(Programs(c.first));
    EXPECT_FALSE(Programs(c.first + c.length - 1));
    Erase(0xD8, c.first);
    EXPECT_EQ(Read(c.first, 1), Bytes{0xFF}) << "the erase was refused";
    if (c.first > 0) {
      EXPECT_TRUE(Programs(c.first - 1));
    }
    if (c.first + c.length < 0x400000) {
      EXPECT_TRUE(Programs(c.first + c.length));
    }
    // Any write-locked block refuses the chip erase.
    Send(0x06);
    Send(0xC7);
    WaitReady();
    const uint32_t neighbour = c.first > 0 ? c.first - 1 : c.first + c.length;
    EXPECT_EQ(Read(neighbour, 1), Bytes{0x00});
  }
}

TEST_F(Sst26BlockProtection, ReadLockHidesTheDataOfItsBlockOnly) {
  Make("SST 26VF032B");
  std::ranges::fill(part_->contents(), 0x5A);
  WriteRegister(Register({79, 65}));  // the read-locks of 0x3FE000 and 0x000000
  EXPECT_NE(Read(0x3FE000, 1), Bytes{0x5A});
  EXPECT_NE(Read(0x3FFFFF, 1), Bytes{0x5A});
  EXPECT_NE(Read(0x001FFF, 1), Bytes{0x5A});
  // A read that runs on out of a read-locked block reads the next block's data.
  const Bytes across = Read(0x001FFF, 2);
  EXPECT_EQ(across[1], 0x5A);
  EXPECT_EQ(Read(0x3FDFFF, 1), Bytes{0x5A});
  EXPECT_TRUE(Programs(0x3FE000)) << "a read-lock does not write-lock";
}

TEST_F(Sst26BlockProtection, WritesNeedWriteEnableAndLockDownHoldsUntilPowerUp) {
  const Bytes power_up = {0x55, 0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Make("SST 26VF032B");
  Send(0x42, Bytes(kBytes, 0x00));
  EXPECT_EQ(ReadRegister(), power_up) << "WBPR without write enable";
  Send(0x98);
  EXPECT_EQ(ReadRegister(), power_up) << "ULBPR without write enable";
  Send(0x06);
  Send(0x42, Bytes(kBytes - 1, 0x00));
  EXPECT_EQ(ReadRegister(), power_up) << "a register write one byte short";
  EXPECT_EQ(Status() & sim::spi_opcode::kWriteEnableLatch, 0);
  // ULBPR clears the write-locks and keeps the read-locks.
  WriteRegister(Register({79, 78, 0}));
  Send(0x06);
  Send(0x98);
  EXPECT_EQ(ReadRegister(), Register({79}));
  // LBPR: the register stays as it is, whatever WBPR or ULBPR say, until the next power-up.
  WriteRegister(Register({5}));
  Send(0x06);
  Send(0x8D);
  WriteRegister(Bytes(kBytes, 0x00));
  Send(0x06);
  Send(0x98);
  EXPECT_EQ(ReadRegister(), Register({5}));
  part_->PowerCycle();
  Send(0x06);
  Send(0x98);
  EXPECT_EQ(ReadRegister(), Bytes(kBytes, 0x00));
}

// Erases whose unit depends on where they land: AMIC A25L-P boot blocks (0xD8 erases 32, 16, 8,
// 4 and 4 KiB pieces of one 64 KiB block at one end only, flashrom's AMIC chips) and the
// S25FL127S's sixteen 4 KiB parameter sectors, the only place its 0x20 erases (its datasheet).
TEST_F(SpiNorPartTest, BootBlocksAndParameterSectorsEraseOnlyWhereThePartHasThem) {
  struct Case {
    const char* part;
    uint8_t opcode;
    uint32_t address;
    uint32_t first, size;  // size 0: nothing erased
  };
  const Case cases[] = {
      {"AMIC A25L16PU", 0xD8, 0x000000, 0x000000, 0x1000},   // bottom boot: 4 KiB at 0
      {"AMIC A25L16PU", 0xD8, 0x002000, 0x002000, 0x2000},
      {"AMIC A25L16PU", 0xD8, 0x008000, 0x008000, 0x8000},
      {"AMIC A25L16PU", 0xD8, 0x1F0000, 0x1F0000, 0x10000},  // its top is a plain block
      {"AMIC A25L16PT", 0xD8, 0x000000, 0x000000, 0x10000},
      {"AMIC A25L16PT", 0xD8, 0x1FF000, 0x1FF000, 0x1000},   // top boot: 4 KiB at the end
      {"AMIC A25L16PT", 0xD8, 0x1F0000, 0x1F0000, 0x8000},
      {"Spansion S25FL127S", 0x20, 0x00F000, 0x00F000, 0x1000},
      {"Spansion S25FL127S", 0x20, 0x010000, 0, 0},           // beyond the parameter sectors
      {"Spansion S25FL127S", 0xD8, 0x000000, 0x000000, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << std::hex << " 0x" << int{c.opcode} << " at 0x" << c.address);
    Make(c.part);
    std::ranges::fill(part_->contents(), 0x00);
    Erase(c.opcode, c.address);
    const auto bytes = part_->contents();
    const auto erased = std::ranges::count(bytes, 0xFF);
    EXPECT_EQ(erased, c.size);
    if (c.size != 0) {
      EXPECT_TRUE(std::all_of(&bytes[c.first], &bytes[c.first + c.size - 1] + 1, [](uint8_t b) { return b == 0xFF; }));
    }
  }
}

TEST_F(SpiNorPartTest, MultiDieParts) {
  // W25M512JV: two W25Q256JV dies; Software Die Select (C2h) with die ID 00h or 01h.
  Make("Winbond W25M512JV");
  EXPECT_EQ(part_->contents().size(), 64u << 20);
  Program(0x10, {0x11});
  Send(0xC2, {0x01});
  EXPECT_EQ(part_->selected_die(), 1);
  EXPECT_EQ(Read(0x10, 1), Bytes{0xFF});
  Program(0x10, {0x22});
  EXPECT_EQ(part_->contents()[(32u << 20) + 0x10], 0x22);
  Send(0xC2, {0x02});  // no such die
  EXPECT_EQ(part_->selected_die(), 1);
  Send(0xC2, {0x00});
  EXPECT_EQ(Read(0x10, 1), Bytes{0x11});

  // MT25QL01G: no bulk erase (60h/C7h); die erase C4h erases the 512 Mb die of the address.
  Make("Micron MT25QL01GBBB", {}, {.four_byte_mode = true});
  std::ranges::fill(part_->contents(), 0x00);
  for (uint8_t opcode : {0x60, 0xC7}) {
    Send(0x06);
    Send(opcode);
  }
  EXPECT_EQ(part_->contents()[0], 0x00);
  Send(0x06);
  Send(0xC4, {0x04, 0x00, 0x00, 0x05});
  machine_.Advance(500'000'000'000);
  EXPECT_EQ(part_->contents()[(64u << 20) - 1], 0x00);
  EXPECT_EQ(part_->contents()[64u << 20], 0xFF);
  EXPECT_EQ(part_->contents()[(128u << 20) - 1], 0xFF);
}

TEST_F(SpiNorPartTest, ExtendedAddressRegisterGivesThreeByteAddressesTheirHighBits) {
  // W25Q256JV and W25Q256FV: C5h (after 06h) writes and C8h reads the extended address register
  // whose EA0 is A24 of every 3-byte address (flashrom chips/winbond.c FEATURE_4BA_EAR_C5C8).
  // FV reads with 13h but has neither 12h nor the 4-byte erases (flashrom chips/winbond.c and
  // commit 7fe85694), and leaving 4-byte mode sets its register to 1 (Linux winbond.c); JV's
  // E9h leaves it 0.
  for (const char* name : {"Winbond W25Q256JV", "Winbond W25Q256FV"}) {
    SCOPED_TRACE(name);
    const bool fv = std::string_view(name).ends_with("FV");
    Make(name);
    part_->contents()[0x0123456] = 0x11;
    part_->contents()[0x1123456] = 0x22;
    EXPECT_TRUE(part_->Knows(0x13));
    for (uint8_t opcode : {0x12, 0x21, 0xDC}) EXPECT_EQ(part_->Knows(opcode), !fv) << std::hex << int(opcode);
    EXPECT_EQ(Send(0x13, {0x01, 0x12, 0x34, 0x56}, 1), Bytes{0x22});
    Send(0xC5, {0x01});  // without write enable: not run
    EXPECT_EQ(Send(0xC8, {}, 1), Bytes{0x00});
    Send(0x06);
    Send(0xC5, {0x01});
    EXPECT_EQ(Send(0xC8, {}, 1), Bytes{0x01});
    EXPECT_EQ(Read(0x123456, 1), Bytes{0x22});
    Send(0x06);
    Send(0xC5, {0x00});
    Send(0xB7);
    Send(0xE9);
    EXPECT_EQ(Send(0xC8, {}, 1), Bytes{static_cast<uint8_t>(fv ? 0x01 : 0x00)});
    EXPECT_EQ(Read(0x123456, 1), Bytes{static_cast<uint8_t>(fv ? 0x22 : 0x11)});
  }
}

TEST_F(SpiNorPartTest, SpansionPartsShowTheirAddressingInTheirOwnRegisters) {
  // S25FL-S: the bank register, 16h/17h, EXTADD in bit 7 and the bank bits below it (flashrom
  // chips/spansion.c FEATURE_4BA_EAR_1716); no B7h.
  Make("Spansion S25FL256S");
  part_->contents()[0x0123456] = 0x11;
  part_->contents()[0x1123456] = 0x22;
  Send(0xB7);
  EXPECT_FALSE(part_->four_byte_mode());
  EXPECT_EQ(Send(0x16, {}, 1), Bytes{0x00});
  Send(0x17, {0x81});
  EXPECT_TRUE(part_->four_byte_mode());
  EXPECT_EQ(Send(0x16, {}, 1), Bytes{0x81});
  EXPECT_EQ(Send(0x03, {0x01, 0x12, 0x34, 0x56}, 1), Bytes{0x22});
  Send(0x17, {0x01});
  EXPECT_FALSE(part_->four_byte_mode());
  EXPECT_EQ(Read(0x123456, 1), Bytes{0x22}) << "BA24 gives 3-byte addresses their bit 24";
  // S25FS512S: B7h enters 4-byte mode and nothing but a write of CR2V (71h, after 06h) leaves
  // it; E9h is its Password Unlock. 65h reads CR2V, its address in the current mode's bytes
  // (Linux spansion.c; flashrom chips/spansion.c).
  Make("Cypress S25FS512S");
  EXPECT_EQ(Send(0x65, {0x80, 0x00, 0x03}, 1), Bytes{0x00});
  Send(0xB7);
  Send(0xE9);
  EXPECT_TRUE(part_->four_byte_mode());
  EXPECT_EQ(Send(0x65, {0x00, 0x80, 0x00, 0x03}, 1), Bytes{0x80});
  Send(0x71, {0x00, 0x80, 0x00, 0x03, 0x00});  // without write enable: not run
  EXPECT_TRUE(part_->four_byte_mode());
  Send(0x06);
  Send(0x71, {0x00, 0x80, 0x00, 0x03, 0x00});
  EXPECT_FALSE(part_->four_byte_mode());
  // S25FL256L: B7h enters; whether E9h leaves is uncertain, so only B8h does.
  Make("Spansion S25FL256L");
  EXPECT_TRUE(part_->Knows(0x53)) << "the 4-byte 32 KiB erase";
  Send(0xB7);
  Send(0xE9);
  EXPECT_TRUE(part_->four_byte_mode());
  Send(0xB8);
  EXPECT_FALSE(part_->four_byte_mode());
}

TEST_F(SpiNorPartTest, SfdpTellsApartThePartsThatShareAnId) {
  // 5Ah takes three address bytes and a dummy byte in either addressing mode (Linux sfdp.c,
  // flashrom sfdp.c). The header: "SFDP", minor and major revision, the count of parameter
  // headers less one, FFh; the basic table's parameter header: id 00h, its revision, length in
  // words, pointer, id FFh (JESD216 as the SST26VF032B datasheet DS20005218E, Table 11-1,
  // prints it). W25Q256FV's basic table is revision 1.0 and JV's 1.5 (Linux winbond.c); of the
  // C2 20 19 parts, F and G announce 4-4-4 fast read in word 5 bit 4, E does not (Linux
  // macronix.c).
  struct Case {
    const char* part;
    uint8_t minor;
    uint8_t words;
    bool fast_read_444;
  };
  const Case cases[] = {
      {"Winbond W25Q256FV", 0, 9, false},   {"Winbond W25Q256JV", 5, 16, false},
      {"Macronix MX25L25635E", 0, 9, false}, {"Macronix MX25L25635F", 0, 9, true},
      {"Macronix MX25L25645G", 6, 16, true},
  };
  // SST26VF032B: revision 1.6, a basic table of 16 words (its datasheet's Table 11-1).
  Make("SST 26VF032B");
  EXPECT_EQ(Send(0x5A, {0, 0, 0, 0}, 12), (Bytes{'S', 'F', 'D', 'P', 0x06, 0x01, 0x00, 0xFF, 0x00, 0x06, 0x01, 0x10}));
  const auto word = [](const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    Make(c.part);
    Send(0xB7);
    ASSERT_TRUE(part_->four_byte_mode());
    const Bytes header = Send(0x5A, {0, 0, 0, 0}, 16);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 12),
              (Bytes{'S', 'F', 'D', 'P', c.minor, 0x01, 0x00, 0xFF, 0x00, c.minor, 0x01, c.words}));
    EXPECT_EQ(header[15], 0xFF);
    const uint32_t at = word(header, 12) & 0xFFFFFF;
    const Bytes table = Send(0x5A, {static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), 0}, 4u * c.words);
    EXPECT_EQ(word(table, 0) & 0xFF03, 0x2001u) << "4 KiB erase 20h everywhere";
    EXPECT_EQ((word(table, 0) >> 17) & 3, 1u) << "3 or 4 address bytes";
    EXPECT_EQ(word(table, 4), 32u * 1024 * 1024 * 8 - 1) << "density in bits, less one";
    EXPECT_EQ((word(table, 16) & 0x10) != 0, c.fast_read_444);
    EXPECT_EQ(word(table, 28) & 0xFFFF, 0x200Cu) << "erase type 1: 4 KiB by 20h";
  }
  Make("Winbond W25Q128JV");
  EXPECT_FALSE(part_->Knows(0x5A));
  EXPECT_EQ(Send(0x5A, {0, 0, 0, 0}, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(SpiNorPartTest, ReadsWrapAtTheEndAndIgnoreAddressBitsAboveTheSize) {
  Make("SST 25VF080B");
  part_->contents()[0] = 0x01;
  part_->contents()[0xFFFFF] = 0xFE;
  EXPECT_EQ(Read(0xFFFFF, 2), (Bytes{0xFE, 0x01}));
  EXPECT_EQ(Read(0x300000, 1), Bytes{0x01});
}

TEST_F(SpiNorPartTest, Faults) {
  Make("Winbond W25Q128JV", {.stuck_bits = {{0x10, 0x81, 0x01}}, .ignored_opcodes = {0xD8}});
  EXPECT_EQ(part_->contents()[0x10], 0x7F);
  Program(0x10, {0x00});
  EXPECT_EQ(part_->contents()[0x10], 0x01);
  Erase(0x20, 0);
  EXPECT_EQ(part_->contents()[0x10], 0x7F);
  part_->contents()[0x20000] = 0;
  Erase(0xD8, 0x20000);
  EXPECT_EQ(part_->contents()[0x20000], 0) << "ignored opcode";

  Make("Winbond W25Q128JV", {.never_ready = true});
  Send(0x06);
  Send(0x02, {0, 0, 0, 0x00});
  machine_.Advance(10'000'000'000);
  EXPECT_TRUE(Status() & sim::spi_opcode::kBusy);
}

TEST_F(SpiNorPartTest, EveryCommandIsCountedAndGoesToTheSinkInOrder) {
  Make("Winbond W25Q128JV");
  Send(0x05, {}, 1);  // before the sink: counted only
  sim::SpiCommandRecorder recorder;
  part_->SetCommandSink(&recorder);
  machine_.Advance(500);
  Send(0x06);
  Send(0x03, {0, 0, 1}, 2);
  const sim::SpiCommandLog& log = recorder.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].opcode, 0x06);
  EXPECT_EQ(log[0].time_ns, 500u);
  EXPECT_EQ(log[1].sent, (Bytes{0, 0, 1}));
  EXPECT_EQ(log[1].received, (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(log[1].path, sim::SpiPath::kController);
  const sim::SpiCommandCounts& counts = part_->counts();
  EXPECT_EQ(counts.commands, 3u);
  EXPECT_EQ(counts.bus_bytes, 2u + 1u + 6u);
  EXPECT_EQ(counts.by_opcode[0x05], 1u);
  EXPECT_EQ(counts.by_opcode[0x03], 1u);
}

}  // namespace
}  // namespace lvdsdxe
