// Read, verify, erase and program on simulated parts: the commands that reach the part and the
// contents they leave, the retries on faulty parts, and parts above 16 MiB in both addressing
// modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"
#include "sim/spi/catalog/Families.h"
#include "sim/spi/catalog/Sfdp.h"
#include "tests/support/SpiBoard.h"

namespace lvdsdxe {
namespace {

using test::Address;
using test::Command;

// The last field is the number of bytes received, so 0 marks a command that sends and reads
// nothing back. Changes filters on exactly that.
Command WriteEnable() { return {0x06, {}, 0}; }
// `bytes` is the width of the address, 3 or 4. It goes into the sent bytes, so an erase with the
// right opcode but the wrong addressing form compares unequal.
Command Erase(uint8_t opcode, uint32_t address, unsigned bytes) {
  return {opcode, Address(address, bytes), 0};
}
// The data follow the address in the same sent vector, so one comparison covers opcode, address
// width, address and payload.
Command Program(uint8_t opcode, uint32_t address, unsigned bytes, std::vector<uint8_t> data) {
  std::vector<uint8_t> sent = Address(address, bytes);
  sent.insert(sent.end(), data.begin(), data.end());
  return {opcode, sent, 0};
}

// A started board. Verification reads go through the ROM2 window where it maps, so that the
// log shows the commands that change the part; `command_reads` drops the window instead.
struct DataBoard : test::SpiBoard {
  // Without `rom3` the configuration loses its ROM3 window before the board is built, so the
  // start-up already runs without it. The ROM2 window size is zeroed after Start, on the state
  // that the start-up left behind; reads then find no window and go out as commands, which is what
  // a test of the read commands needs.
  explicit DataBoard(const sim::SpiSubsystemConfig& config, bool rom3 = false,
                     bool command_reads = false)
      : SpiBoard(rom3 ? config : test::WithoutRom3(config)) {
    Start();
    if (command_reads) *IMAGE_SYMBOL(image, gRom2WindowSize) = 0;
  }

  // The commands that change the part: no reads, status reads or mode probes.
  std::vector<Command> Changes() const {
    // Array reads, status polls (0x05) and the mode probe (0x15) receive at least one byte and
    // drop out here. Write enables receive nothing and stay, so the lists also show where each one
    // stands relative to its erase or program.
    std::vector<Command> out;
    for (const Command& c : Commands()) {
      if (c.received == 0) out.push_back(c);
    }
    return out;
  }
  std::span<uint8_t> contents() { return spi.part().contents(); }
  // Writes the simulated cells directly: no command is logged and block protection does not apply,
  // so a test can prepare contents even inside a protected block.
  void Fill(uint32_t offset, uint32_t length, uint8_t value) {
    std::fill_n(contents().begin() + offset, length, value);
  }
  // Looks at the cells themselves rather than reading through the code under test, so a wrong
  // read-back cannot hide a wrong result. An empty range gives true.
  bool All(uint32_t offset, uint32_t length, uint8_t value) {
    return std::all_of(contents().begin() + offset, contents().begin() + offset + length,
                       [&](uint8_t b) { return b == value; });
  }

  // With the default `translate` of 0 the address is a flash offset, not a processor address.
  EFI_STATUS EraseRange(uint64_t address, uint32_t size, BOOLEAN translate = 0) {
    return IMAGE_SYMBOL(image, PartEraseRange)(address, size, translate);
  }
  // `size` goes in as the bytes wanted and comes back as the bytes left: a request of 100 of which
  // 16 were programmed returns 84. `data` must hold at least `size` bytes, since only its pointer
  // is passed on.
  BOOLEAN ProgramPiece(uint64_t address, const std::vector<uint8_t>& data, UINT32& size,
                       BOOLEAN translate = 0) {
    return IMAGE_SYMBOL(image, PartProgram)(address, data.data(), &size, translate);
  }
  // Meant for reads that complete: the check inside fails the calling test when any byte is left
  // over, so callers compare just the data.
  std::vector<uint8_t> Read(uint64_t address, uint32_t length, BOOLEAN translate = 0) {
    std::vector<uint8_t> buffer(length);
    UINT32 size = length;
    IMAGE_SYMBOL(image, PartRead)(address, buffer.data(), &size, translate);
    EXPECT_EQ(size, 0u);
    return buffer;
  }
};

// 16 MiB is the most that three address bytes can reach (2 to the 24th). The 32 MiB part is the
// one that makes the code choose between 3-byte and 4-byte forms.
const sim::SpiSubsystemConfig kW25Q128{.part = "Winbond W25Q128JV"};
const sim::SpiSubsystemConfig kW25Q256{.part = "Winbond W25Q256JV"};

// Because 7 is odd, 256 consecutive bytes all differ, so a shifted, repeated or dropped piece
// shows up in a comparison. The sum wraps at a byte: with seed 1 the values run 1, 8, 15, and
// index 37 gives 260, stored as 4.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> out(length);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(seed + 7 * i);
  return out;
}

TEST(PartRead, ReadsByCommandsOfAtMost64BytesWhereNoWindowMaps) {
  {
    // Each block makes its own board, so the command log starts afresh and can be compared whole.
    DataBoard board(kW25Q128, false, true);
    const auto data = Pattern(100, 1);
    std::copy(data.begin(), data.end(), board.contents().begin() + 0x1000);
    // 100 bytes split into 64 at 0x1000 and the remaining 36 at 0x1040.
    EXPECT_EQ(board.Read(0x1000, 100), data);
    EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x03, Address(0x1000, 3), 64},
                                                      {0x03, Address(0x1040, 3), 36}}));
    // Calls the command read directly instead of through PartRead, whose size word the helper has
    // already checked.
    std::vector<uint8_t> buffer(8);
    UINT32 size = 8;
    IMAGE_SYMBOL(board.image, SpiCommandRead)(0x1000, buffer.data(), &size);
    EXPECT_EQ(size, 0u) << "the command read leaves the size word 0 too";
  }
  {
    // Exactly 16 MiB takes the 3-byte form, even for a request that runs past the part's end.
    DataBoard board(kW25Q128, false, true);
    // 0xFFFFF0 + 32 is 0x1000010, 16 bytes past the end of this part. On the 32 MiB part further
    // down, the same request takes opcode 0x13 with four address bytes, so the part's size decides
    // here and not just the end address.
    board.Read(0xFFFFF0, 32);
    EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x03, Address(0xFFFFF0, 3), 32}}));
  }
  {
    // A processor address outside every window: with Translate the command takes its offset by
    // the fixed rule, without it the address itself.
    DataBoard board(kW25Q256, false, true);
    // 0xFF001000 less 0xFE000000 is 0x1001000, the offset expected in the first 0x13 command. The
    // untranslated request carries all four bytes of 0xFF001000 as they are. Each request probes
    // the addressing mode with 0x15 again.
    board.Read(0xFF001000, 16, 1);
    board.Read(0xFF001000, 16, 0);
    EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x15, {}, 1},
                                                      {0x13, Address(0x1001000, 4), 16},
                                                      {0x15, {}, 1},
                                                      {0x13, Address(0xFF001000, 4), 16}}));
  }
  {
    // The range starts 16 bytes below 16 MiB and ends 16 bytes above it. It is not split at the
    // boundary: the end address picks the 4-byte form for the whole piece.
    DataBoard board(kW25Q256, false, true);
    const auto data = Pattern(32, 2);
    std::copy(data.begin(), data.end(), board.contents().begin() + 0xFFFFF0);
    EXPECT_EQ(board.Read(0xFFFFF0, 32), data);
    std::vector<Command> commands = board.Commands();
    // An assertion rather than an expectation, because the next lines index both entries.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (Command{0x15, {}, 1})) << "the addressing mode of a 32 MiB part";
    EXPECT_EQ(commands[1], (Command{0x13, Address(0xFFFFF0, 4), 32}))
        << "the request ends beyond 16 MiB";
  }
}

// The 16 MiB part appears at 0xFF000000, so flash offset 0x2000 lies at processor address
// 0xFF002000. Both forms of the address must give the same bytes, and the empty log proves that
// they came from memory.
TEST(PartRead, CopiesFromTheWindowWithoutCommands) {
  DataBoard board(kW25Q128);
  const auto data = Pattern(48, 3);
  std::copy(data.begin(), data.end(), board.contents().begin() + 0x2000);
  EXPECT_EQ(board.Read(0xFF002000, 48, 1), data);
  EXPECT_EQ(board.Read(0x2000, 48, 0), data) << "a flash offset is looked up in ROM2 too";
  EXPECT_TRUE(board.Commands().empty());
}

// With ROM3 and register 0x30 forcing the ROM2 segment bit that the swizzle undoes, both ROM2
// segments show flash segment 0: the window holds no copy of the bytes above 16 MiB.
TEST(PartRead, AFlashRangeAcross16MiBIsMappedOneSegmentAtATime) {
  sim::SpiSubsystemConfig config{.part = "Winbond W25Q256JV", .lpc = {.rom2_start = 0xFE00}};
  config.controller.registers[0x30] = 0x05;
  config.controller.registers[0x5C] = 0x01;
  DataBoard board(config, true);
  // The 0x100 bytes put 0x80 below 0x1000000 and 0x80 from there on. A single copy running across
  // the boundary would return bytes of flash segment 0 for the upper half instead of the pattern.
  const auto data = Pattern(0x100, 4);
  std::copy(data.begin(), data.end(), board.contents().begin() + 0xFFFF80);
  EXPECT_EQ(board.Read(0xFFFF80, 0x100), data);
  EXPECT_EQ(board.Read(0xFFFF80, 0x100, 1), data);
  // From an address with its low bits set, the copy still stops at the segment's last byte.
  const std::vector<uint8_t> rest(data.begin() + 3, data.end());
  // 0xFFFF83 + 0xFD is 0x1000080, the same end as before, so the expected data are the pattern
  // without its first three bytes. The part below the boundary is now 0x7D bytes long.
  EXPECT_EQ(board.Read(0xFFFF83, 0xFD), rest);
}

// A 64 KiB erase is expected where the current address is 64 KiB aligned and at least 64 KiB
// remain; elsewhere the loop advances by 4 KiB. The cases cover each way of missing one of these
// two conditions, and both being met.
TEST(PartEraseRange, ErasesInBlocksAndSkipsBlankOnes) {
  struct Case {
    const char* what;
    uint32_t address;
    uint32_t size;
    std::vector<Command> commands;
  };
  // 0x28000 is 32 KiB aligned, yet no 32 KiB erase is expected: eight 4 KiB erases run from
  // 0x28000 to 0x2F000, and the remaining 0x10000 bytes go in one 0xD8 at 0x30000.
  std::vector<Command> from_32k;
  for (uint32_t block = 0x28000; block < 0x30000; block += 0x1000) {
    from_32k.push_back(WriteEnable());
    from_32k.push_back(Erase(0x20, block, 3));
  }
  from_32k.push_back(WriteEnable());
  from_32k.push_back(Erase(0xD8, 0x30000, 3));
  const Case cases[] = {
      {"4 KiB from a 32 KiB boundary up to the 64 KiB one", 0x28000, 0x18000, from_32k},
      {"two 64 KiB blocks", 0x20000, 0x20000,
       {WriteEnable(), Erase(0xD8, 0x20000, 3), WriteEnable(), Erase(0xD8, 0x30000, 3)}},
      {"4 KiB up to the 64 KiB boundary, then 64 KiB", 0xF000, 0x11000,
       {WriteEnable(), Erase(0x20, 0xF000, 3), WriteEnable(), Erase(0xD8, 0x10000, 3)}},
      {"a 64 KiB-aligned range shorter than 64 KiB", 0x40000, 0x2000,
       {WriteEnable(), Erase(0x20, 0x40000, 3), WriteEnable(), Erase(0x20, 0x41000, 3)}},
  };
  for (const Case& c : cases) {
    DataBoard board(kW25Q128);
    // Every block starts programmed, so none is skipped as blank, and the zeros around the range
    // reveal an erase that reaches too far.
    board.Fill(0, 0x60000, 0x00);
    EXPECT_EQ(board.EraseRange(c.address, c.size), EFI_SUCCESS) << c.what;
    EXPECT_EQ(board.Changes(), c.commands) << c.what;
    EXPECT_TRUE(board.All(c.address, c.size, 0xFF)) << c.what;
    EXPECT_TRUE(board.All(0, c.address, 0x00)) << c.what;
    EXPECT_TRUE(board.All(c.address + c.size, 0x60000 - c.address - c.size, 0x00)) << c.what;
  }

  // The range is one 64 KiB block and one 4 KiB block, so both block sizes pass through the blank
  // check. The read-back goes through the window, which is why even the unfiltered log is empty.
  DataBoard blank(kW25Q128);
  EXPECT_EQ(blank.EraseRange(0x10000, 0x11000), EFI_SUCCESS);
  EXPECT_TRUE(blank.Commands().empty()) << "blank blocks cost only a read-back";
}

// The start address is judged before the empty size: 0x100 with size 0 is refused, while 0x1000
// with size 0 succeeds and does nothing. A size of 0x800 is refused because it is no multiple of
// the 4 KiB sector.
TEST(PartEraseRange, RefusesMisalignedRangesBeforeAnyWork) {
  DataBoard board(kW25Q128);
  board.Fill(0, 0x2000, 0x00);
  EXPECT_EQ(board.EraseRange(0x100, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(board.EraseRange(0x100, 0x1000), EFI_INVALID_PARAMETER);
  EXPECT_EQ(board.EraseRange(0x1000, 0x800), EFI_INVALID_PARAMETER);
  EXPECT_EQ(board.EraseRange(0x1000, 0), EFI_SUCCESS);
  EXPECT_TRUE(board.Commands().empty());
  EXPECT_TRUE(board.All(0, 0x2000, 0x00));
}

TEST(PartEraseRange, APartWithoutBlockEraseUsesSmallBlocksForGood) {
  // The part is chosen by its id bytes alone. The power-up status of 0 leaves no block protected,
  // so the erases can take effect.
  DataBoard board({.jedec_id = {0x1F, 0x44, 0x00}, .power_up = {.status = 0}});  // no 64 KiB erase
  board.Fill(0x10000, 0x10000, 0x00);
  EXPECT_EQ(board.EraseRange(0x10000, 0x10000), EFI_SUCCESS);
  // The range is aligned and 64 KiB long, which on the parts above would be one 0xD8. Here sixteen
  // 4 KiB erases are expected and not a single 0xD8 attempt.
  std::vector<Command> expected;
  for (uint32_t block = 0x10000; block < 0x20000; block += 0x1000) {
    expected.push_back(WriteEnable());
    expected.push_back(Erase(0x20, block, 3));
  }
  EXPECT_EQ(board.Changes(), expected);
  EXPECT_TRUE(board.All(0x10000, 0x10000, 0xFF));
  // The flag belongs to the image and not to one call, so later ranges take small blocks as well.
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 0);
}

// The command carries the flash offset: on a 32 MiB part the processor address, whose 32-bit
// end lies beyond 16 MiB, would take the 4-byte form.
TEST(PartEraseSector, ErasesTheFixed4KiBAtAProcessorAddress) {
  // On both parts processor address 0xFF003000 must come out as offset 0x3000 with three address
  // bytes, although the second part is large enough for 4-byte forms.
  for (const sim::SpiSubsystemConfig& config : {kW25Q128, kW25Q256}) {
    SCOPED_TRACE(config.part);
    DataBoard board(config);
    // Fills two sectors so that the second one shows whether the erase stopped after 4 KiB.
    board.Fill(0x3000, 0x2000, 0x00);
    EXPECT_TRUE(IMAGE_SYMBOL(board.image, PartEraseSector)(0xFF003000));
    EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Erase(0x20, 0x3000, 3)}));
    EXPECT_TRUE(board.All(0x3000, 0x1000, 0xFF));
    EXPECT_TRUE(board.All(0x4000, 0x1000, 0x00));
    EXPECT_FALSE(IMAGE_SYMBOL(board.image, PartEraseSector)(0xFF003800)) << "misaligned";
  }
}

// The mailbox fails from the second read on: a piece that received nothing never passes for
// the blank bytes of the piece before it.
TEST(VerifyFlashRange, APieceThatReceivedNothingNeverVerifies) {
  // One mailbox call succeeds and the following ones fail. The board has to read by commands,
  // since a read through the window would not use the mailbox at all.
  sim::SpiSubsystemConfig config = kW25Q128;
  config.psp = sim::PspMailboxConfig{.good_calls = 1};
  DataBoard board(config, false, true);
  *IMAGE_SYMBOL(board.image, gPspSpiMailbox) = reinterpret_cast<PspSpiMailbox*>(board.spi.psp()->record());
  // With no data to compare against, the range is checked for being blank. 128 bytes make two
  // pieces of 64: the first arrives blank and the second fails. The call count of 2 shows that the
  // second piece was really tried and that the failure did not come from the first.
  EXPECT_FALSE(IMAGE_SYMBOL(board.image, VerifyFlashRange)(0x1000, nullptr, 128, TRUE, FALSE));
  EXPECT_EQ(board.spi.psp()->calls(), 2u);
}

// Every byte of the range counts and none beyond it, against data and against erased bytes:
// ranges of a tail alone, of whole 8-byte units and of both, over one to three 64-byte pieces.
TEST(VerifyFlashRange, AnyChangedByteInTheRangeFailsAndNoneBeyondIt) {
  DataBoard board(kW25Q128, false, true);
  const auto verify = IMAGE_SYMBOL(board.image, VerifyFlashRange);
  constexpr uint32_t kAt = 0x2000;
  for (const bool erased : {true, false}) {
    const std::vector<uint8_t> expected = erased ? std::vector<uint8_t>(160, 0xFF) : Pattern(160, 3);
    const UINT8* want = erased ? nullptr : expected.data();
    std::ranges::copy(expected, board.contents().begin() + kAt);
    for (const uint32_t size : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 71u, 72u, 130u}) {
      for (uint32_t changed = 0; changed <= size; ++changed) {
        board.contents()[kAt + changed] ^= 0x10;
        EXPECT_EQ(verify(kAt, want, size, TRUE, FALSE), changed == size ? TRUE : FALSE)
            << (erased ? "erased" : "data") << ", " << size << " bytes, byte " << changed << " changed";
        board.contents()[kAt + changed] ^= 0x10;
      }
    }
  }
}

// One call programs one piece and no more. Its length is the smallest of the bytes left, the
// 64-byte command limit and the distance to the end of the page; a page size of 1 reduces it to a
// single byte.
TEST(PartProgram, WritesOnePieceInsideA256BytePage) {
  struct Case {
    const char* what;
    const char* part;
    uint32_t address;
    uint32_t size;
    uint32_t piece;
  };
  // In the first case the page holding 0x10F0 ends at 0x1100, so 16 of the 100 bytes go out and 84
  // are left. The second leaves 36, the third nothing and the last 99.
  const Case cases[] = {
      {"up to the page end", "Winbond W25Q128JV", 0x10F0, 100, 16},
      {"at most 64 bytes", "Winbond W25Q128JV", 0x1000, 100, 64},
      {"what is left", "Winbond W25Q128JV", 0x1000, 5, 5},
      {"one byte per command with page size 1", "SST 25VF080B", 0x10F0, 100, 1},
  };
  for (const Case& c : cases) {
    // The status of 0 matters for the SST part, which otherwise powers up with its blocks
    // protected and would ignore the program command.
    DataBoard board({.part = c.part, .power_up = {.status = 0}});
    const auto data = Pattern(c.size, 9);
    UINT32 size = c.size;
    EXPECT_TRUE(board.ProgramPiece(c.address, data, size)) << c.what;
    EXPECT_EQ(size, c.size - c.piece) << c.what;
    const std::vector<uint8_t> piece(data.begin(), data.begin() + c.piece);
    EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Program(0x02, c.address, 3, piece)}))
        << c.what;
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), board.contents().begin() + c.address)) << c.what;
    // The byte after the piece must still be erased, so nothing beyond the reported piece was
    // programmed.
    EXPECT_EQ(board.contents()[c.address + c.piece], 0xFF) << c.what;
  }
}

// Programming can only turn ones into zeros, so a piece of 0xFF bytes would change nothing. It is
// counted as done without a command: the size goes from 64 to 0 although the log stays empty.
TEST(PartProgram, AllOnesDataAndAnEmptyRequestSendNothing) {
  const std::vector<uint8_t> ones(64, 0xFF);
  {
    DataBoard board(kW25Q128);
    UINT32 size = 64;
    EXPECT_TRUE(board.ProgramPiece(0x1000, ones, size));
    EXPECT_EQ(size, 0u);
    // With size 0, subtracting even one byte would wrap the 32-bit word to 0xFFFFFFFF, and a
    // caller looping until 0 would run on.
    size = 0;
    EXPECT_TRUE(board.ProgramPiece(0x1000, ones, size));
    EXPECT_EQ(size, 0u) << "the size word does not wrap";
    EXPECT_TRUE(board.Commands().empty());
  }
  // Repeats the empty request with page size 1, where a fixed step of one byte per call would be
  // the likeliest way to wrap.
  DataBoard bytewise({.part = "SST 25VF080B", .power_up = {.status = 0}});
  UINT32 size = 0;
  EXPECT_TRUE(bytewise.ProgramPiece(0x1000, ones, size));
  EXPECT_EQ(size, 0u) << "not even with byte programming";
  EXPECT_TRUE(bytewise.Commands().empty());
}

TEST(WriteProtectedPart, ChangesNothingUntilUnprotected) {
  // No power-up status is given, so the part keeps its own protected state. Its contents are zero
  // so that an erase which did get through would be visible.
  DataBoard board({.part = "SST 25VF080B", .contents = std::vector<uint8_t>(0x2000, 0x00)});
  ASSERT_EQ(board.spi.part().status() & 0x1C, 0x1C) << "sold with its blocks protected";
  // The part ignores the erase, and the error comes from the read-back still finding zeros.
  EXPECT_EQ(board.EraseRange(0x1000, 0x1000), EFI_DEVICE_ERROR);
  EXPECT_TRUE(board.All(0, 0x2000, 0x00));

  // The same erase at the same address must now succeed, which ties the earlier failure to the
  // protection alone.
  IMAGE_SYMBOL(board.image, PartUnprotect)();
  EXPECT_EQ(board.EraseRange(0x1000, 0x1000), EFI_SUCCESS);
  EXPECT_TRUE(board.All(0x1000, 0x1000, 0xFF));
  const std::vector<uint8_t> data = {0x12};
  UINT32 size = 1;
  EXPECT_TRUE(board.ProgramPiece(0x1000, data, size));
  EXPECT_EQ(board.contents()[0x1000], 0x12);
}

// The series place their protection bits differently, so each row needs a status value and a block
// which that value protects on that part. The rows with an upper offset name the last 4 KiB of the
// part.
TEST(WriteProtectedPart, EachSeriesErasesAndProgramsOnceUnprotected) {
  struct Case {
    const char* part;
    std::optional<uint8_t> status;  // unset: as the part powers up
    uint32_t offset;                // a protected 4 KiB block
  };
  const Case cases[] = {
      {"Micron N25Q128A", 0x40, 0xFFF000},       // BP3 alone: the top half
      {"Micron N25Q128A-1.8V", 0x60, 0x000000},  // BP3 with TB: the bottom half
      {"Adesto AT25SF641", 0x10, 0x7FF000},      // BP2 alone
      {"Adesto AT25SL128A", 0x10, 0xFFF000},
      {"Adesto AT25SL641", 0x10, 0x7FF000},
      {"SST 26VF064B", std::nullopt, 0x000000},  // every block locked at power-up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    DataBoard board({.part = c.part, .power_up = {.status = c.status}});
    board.Fill(c.offset, 0x1000, 0x00);
    // Confirms that the status value really protects this block; otherwise the refusal checked
    // next would prove nothing.
    ASSERT_TRUE(board.spi.part().IsProtected(c.offset));
    EXPECT_EQ(board.EraseRange(c.offset, 0x1000), EFI_DEVICE_ERROR);
    EXPECT_TRUE(board.All(c.offset, 0x1000, 0x00));

    // Takes no status value or series from the test: it has to clear the right bits for the part
    // that was identified.
    IMAGE_SYMBOL(board.image, PartUnprotect)();
    EXPECT_EQ(board.EraseRange(c.offset, 0x1000), EFI_SUCCESS);
    EXPECT_TRUE(board.All(c.offset, 0x1000, 0xFF));
    const std::vector<uint8_t> data = {0x12};
    UINT32 size = 1;
    EXPECT_TRUE(board.ProgramPiece(c.offset, data, size));
    EXPECT_EQ(board.contents()[c.offset], 0x12);
  }
}

TEST(StuckBits, EndEraseAndProgramAfterThreeAttempts) {
  // Each stuck bit is an offset, a mask and the value the bit holds. Bit 0 at 0x2010 stays 0, so
  // no erase can bring that byte to 0xFF; bit 7 at 0x3000 stays 1, so no program can bring that
  // byte to 0x00.
  const sim::SpiSubsystemConfig stuck{
      .part = "Winbond W25Q128JV",
      .part_faults = {.stuck_bits = {{0x2010, 0x01, 0x00}, {0x3000, 0x80, 0x80}}}};
  {
    DataBoard board(stuck);
    // Blocks 0 and 0x1000 need an erase because of this fill. Block 0x2000 needs one only because
    // of its stuck bit.
    board.Fill(0, 0x2000, 0x00);
    // 0x3000 bytes are less than 64 KiB, so the loop uses 4 KiB blocks from the start. The first
    // two verify at once and the third fails three times, which ends the call.
    EXPECT_EQ(board.EraseRange(0, 0x3000), EFI_DEVICE_ERROR);
    EXPECT_EQ(board.Changes(),
              (std::vector<Command>{WriteEnable(), Erase(0x20, 0, 3), WriteEnable(),
                                    Erase(0x20, 0x1000, 3), WriteEnable(), Erase(0x20, 0x2000, 3),
                                    Erase(0x20, 0x2000, 3), Erase(0x20, 0x2000, 3)}));
    EXPECT_TRUE(board.All(0, 0x2000, 0xFF)) << "the blocks before it stay erased";
  }
  {
    DataBoard board(stuck);
    // A full 64 KiB this time, so the large block is tried first. Its three failures do not end
    // the call; the same range is gone through again in 4 KiB blocks, and the three failures at
    // 0x2000 do.
    EXPECT_EQ(board.EraseRange(0, 0x10000), EFI_DEVICE_ERROR);
    EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Erase(0xD8, 0, 3),
                                                     Erase(0xD8, 0, 3), Erase(0xD8, 0, 3),
                                                     WriteEnable(), Erase(0x20, 0x2000, 3),
                                                     Erase(0x20, 0x2000, 3), Erase(0x20, 0x2000, 3)}))
        << "64 KiB given up for good, then 4 KiB blocks; the first two are blank by now";
    EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 0);
  }
  {
    // The fault is now at 0x3000, a byte the erase cases never depended on. The size must stay 1
    // after the failure, so that a caller does not count the byte as written.
    DataBoard board(stuck);
    const std::vector<uint8_t> data = {0x00};
    UINT32 size = 1;
    EXPECT_FALSE(board.ProgramPiece(0x3000, data, size)) << "a bit stuck at one";
    EXPECT_EQ(size, 1u);
    const Command program = Program(0x02, 0x3000, 3, {0x00});
    // Each program attempt brings its own write enable, unlike the erase attempts above, which
    // follow a single one.
    EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), program, WriteEnable(),
                                                     program, WriteEnable(), program}));
  }
}

// The opcodes 0x20 and 0x02 take as many address bytes as the part's current mode demands, while
// 0x21 and 0x12 take four in either mode. A wrong width below 16 MiB would shift the address and
// data against each other, so both modes run the same steps.
TEST(FourByteAddressing, A32MiBPartInBothModes) {
  struct Case {
    bool rom3;                  // with the window, the part runs in 4-byte mode
    unsigned low_address_bytes;  // below 16 MiB; above, the 4-byte forms always carry 4
  };
  for (const Case& c : {Case{false, 3}, Case{true, 4}}) {
    SCOPED_TRACE(c.rom3 ? "4-byte mode" : "3-byte mode");
    DataBoard board(kW25Q256, c.rom3);
    // The rest of the case rests on this mode, so the case ends here if the start-up left the
    // other one.
    ASSERT_EQ(board.spi.part().four_byte_mode(), c.rom3);
    // The two sectors are 16 MiB apart and equal in their low 24 address bits. An address cut to
    // three bytes would therefore hit the wrong one of the pair and be noticed.
    board.Fill(0x1000, 0x1000, 0x00);
    board.Fill(0x1001000, 0x1000, 0x00);
    const unsigned low = c.low_address_bytes;

    EXPECT_EQ(board.EraseRange(0x1000, 0x1000), EFI_SUCCESS);
    EXPECT_EQ(board.EraseRange(0x1001000, 0x1000), EFI_SUCCESS);
    const auto data = Pattern(8, 5);
    UINT32 size = 8;
    EXPECT_TRUE(board.ProgramPiece(0x1100, data, size));
    // The call before has counted the size down to 0, so it is set again; left at 0, the next call
    // would program nothing and still return true.
    size = 8;
    EXPECT_TRUE(board.ProgramPiece(0x1001100, data, size));
    EXPECT_EQ(board.Changes(),
              (std::vector<Command>{WriteEnable(), Erase(0x20, 0x1000, low), WriteEnable(),
                                    Erase(0x21, 0x1001000, 4), WriteEnable(),
                                    Program(0x02, 0x1100, low, data), WriteEnable(),
                                    Program(0x12, 0x1001100, 4, data)}));
    // Checks just the first 0x100 bytes of each sector, because the pattern is programmed right
    // after them.
    EXPECT_TRUE(board.All(0x1000, 0x100, 0xFF));
    EXPECT_TRUE(board.All(0x1001000, 0x100, 0xFF));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), board.contents().begin() + 0x1100));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), board.contents().begin() + 0x1001100));
    EXPECT_EQ(board.Read(0x1100, 8), data);
    EXPECT_EQ(board.Read(0x1001100, 8), data);
  }
}

// 0xFF0000 + 0x10000 is exactly 0x1000000, the first address three bytes cannot express, but the
// block's last byte is 0xFFFFFF. The end is exclusive, so the 3-byte 0xD8 still applies, and the
// following block is the first to need 0xDC.
TEST(FourByteAddressing, A64KiBBlockEndingAt16MiBKeepsThe3ByteForm) {
  DataBoard board(kW25Q256);
  board.Fill(0xFF0000, 0x20000, 0x00);
  EXPECT_EQ(board.EraseRange(0xFF0000, 0x10000), EFI_SUCCESS);
  EXPECT_EQ(board.EraseRange(0x1000000, 0x10000), EFI_SUCCESS);
  EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Erase(0xD8, 0xFF0000, 3),
                                                   WriteEnable(), Erase(0xDC, 0x1000000, 4)}));
  EXPECT_TRUE(board.All(0xFF0000, 0x20000, 0xFF));
}

// Series whose erase unit differs from the 4 KiB and 64 KiB blocks of the erase loop.
TEST(EraseUnits, APageErasePartErasesPageByPage) {
  // Works on a copy of a known datasheet, so the changes below do not reach the shared table that
  // other tests look up.
  sim::FlashPartDatasheet m25pe = *sim::FindFlashPart("Winbond W25Q128JV");
  m25pe.name = "Numonyx M25PE16";
  m25pe.jedec_id = {0x20, 0x80, 0x15};
  m25pe.capacity = 0x200000;
  // This list has no 0x20 entry, so anything smaller than 64 KiB has to be made up of 0xDB page
  // erases of 0x100 bytes.
  m25pe.erase = {{0xDB, 0x100, sim::EraseAddressing::kCurrentMode, 10'000'000},
                 {0xD8, 0x10000, sim::EraseAddressing::kCurrentMode, 1'000'000'000}};
  DataBoard board({.custom_part = m25pe, .contents = std::vector<uint8_t>(0x3000, 0x00)});
  EXPECT_EQ(IMAGE_SYMBOL(board.image, gFlashPartDescriptor)->Part.SectorSize, 0x100u);

  // A start and size of 0x100 are refused on a part with 4 KiB sectors. Here they are accepted,
  // because alignment is judged by the part's own sector size.
  EXPECT_EQ(board.EraseRange(0x100, 0x100), EFI_SUCCESS);
  EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Erase(0xDB, 0x100, 3)}));
  EXPECT_TRUE(board.All(0x100, 0x100, 0xFF));
  EXPECT_TRUE(board.All(0, 0x100, 0x00));
  EXPECT_TRUE(board.All(0x200, 0xE00, 0x00)) << "nothing beyond the requested page";

  // Clears the log so that the count below covers the sector erase alone.
  board.ClearLog();
  // PartEraseSector keeps its 4 KiB contract whatever the unit: 0x1000 / 0x100 gives 16 page
  // erases, and with their write enables 32 commands.
  EXPECT_TRUE(IMAGE_SYMBOL(board.image, PartEraseSector)(0xFF001000));
  EXPECT_EQ(board.Changes().size(), 32u) << "sixteen page erases, each after a write enable";
  EXPECT_TRUE(board.All(0x1000, 0x1000, 0xFF));
  EXPECT_TRUE(board.All(0x2000, 0x1000, 0x00));
}

TEST(EraseUnits, A256KiBSectorPartKeepsItsSectorEraseAbove16MiB) {
  // Starts again from a copy. The capacity becomes 64 MiB and the erase list holds the 256 KiB
  // unit alone, in a current-mode and a 4-byte form.
  sim::FlashPartDatasheet s25fs = *sim::FindFlashPart("Winbond W25Q256JV");
  s25fs.name = "Cypress S25FS512S";
  s25fs.jedec_id = {0x01, 0x02, 0x20};
  s25fs.capacity = 0x4000000;
  // Erase times shortened from the datasheet's 520 ms so that the bounded ready wait covers them.
  s25fs.erase = {{0xD8, 0x40000, sim::EraseAddressing::kCurrentMode, 100'000'000},
                 {0xDC, 0x40000, sim::EraseAddressing::kFourByte, 100'000'000}};
  // Takes away the mode register and the commands that switch the addressing mode, so the erase
  // below 16 MiB is expected with three address bytes.
  s25fs.mode_register = {};
  s25fs.enter_4byte = s25fs.exit_4byte = 0;
  DataBoard board({.custom_part = s25fs});
  board.Fill(0x40000, 0x40000, 0x00);
  board.Fill(0x1000000, 0x40000, 0x00);

  // One 256 KiB unit is one erase. Stepping by 64 KiB would send four, each of them wiping the
  // whole sector.
  EXPECT_EQ(board.EraseRange(0x40000, 0x40000), EFI_SUCCESS);
  EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Erase(0xD8, 0x40000, 3)}));
  board.ClearLog();
  EXPECT_EQ(board.EraseRange(0x1000000, 0x40000), EFI_SUCCESS);
  // No window shows the range, so its read-backs are read commands: 4 KiB blocks, every byte of
  // the range once after the erase and nothing outside it.
  uint64_t read_back = 0;
  // Reads before the erase belong to the blank check and are not counted; counting starts once
  // 0xDC has been seen.
  bool erased = false;
  for (const sim::SpiCommand& c : board.log()) {
    if (c.opcode == 0xDC) erased = true;
    if (c.opcode != 0x13 || !erased) continue;
    // Puts the address together from its four sent bytes, highest first, as the part receives
    // them.
    const uint64_t at = uint64_t{c.sent[0]} << 24 | c.sent[1] << 16 | c.sent[2] << 8 | c.sent[3];
    EXPECT_GE(at, 0x1000000u);
    EXPECT_LE(at + c.received.size(), 0x1040000u);
    read_back += c.received.size();
  }
  EXPECT_EQ(read_back, 0x40000u);
  EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Erase(0xDC, 0x1000000, 4)}));
  EXPECT_TRUE(board.All(0x40000, 0x40000, 0xFF));
  EXPECT_TRUE(board.All(0x1000000, 0x40000, 0xFF));
}

// Spansion parts that share their first three id bytes with 64 KiB-sector parts tell their
// uniform 256 KiB sectors by the next two (ID-CFI length 4D, sector architecture 00): a 64 KiB
// erase is refused there instead of wiping the whole 256 KiB sector around it.
TEST(EraseUnits, ASectorLargerThanTheRequestIsNeverErasedForIt) {
  struct Case {
    const char* part;
    uint32_t sector;
  };
  const Case cases[] = {
      {"Spansion S25FL128S", 0x40000},
      {"Spansion S25FL256S (256 KiB sectors)", 0x40000},
      {"Spansion S25FL127S", 0x10000},
      {"Spansion S25FL129P", 0x10000},
      {"Spansion S25FL256S", 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    DataBoard board({.part = c.part});
    EXPECT_EQ(IMAGE_SYMBOL(board.image, gFlashPartDescriptor)->Part.SectorSize, c.sector);
    board.Fill(0x40000, 0x40000, 0x00);
    const EFI_STATUS small = board.EraseRange(0x40000, 0x10000);
    EXPECT_EQ(small, c.sector > 0x10000 ? EFI_INVALID_PARAMETER : EFI_SUCCESS);
    EXPECT_TRUE(board.All(0x40000, 0x10000, c.sector > 0x10000 ? 0x00 : 0xFF));
    EXPECT_TRUE(board.All(0x50000, 0x30000, 0x00)) << "nothing beyond the request";
    EXPECT_EQ(board.EraseRange(0x40000, 0x40000), EFI_SUCCESS);
    EXPECT_TRUE(board.All(0x40000, 0x40000, 0xFF));
  }
}

// A W25Q128 whose 64 KiB block erase takes `erase_ns` of virtual time.
sim::SpiSubsystemConfig SlowBlockErase(uint64_t erase_ns) {
  sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q128JV");
  // Changes the 64 KiB entry alone, so a fallback to 4 KiB blocks would still run at normal speed.
  for (sim::EraseCommand& erase : part.erase) {
    if (erase.size == 0x10000) erase.time_ns = erase_ns;
  }
  return {.custom_part = part};
}

TEST(SlowErase, AnEraseThatOutlastsOneWaitForReadyIsWaitedForByTheNextAttempt) {
  // 250 ms is longer than one wait of about 160 ms but shorter than two. The first attempt runs
  // out of time while the part is still erasing, and the second must wait for that erase to finish
  // instead of counting it as a failure.
  DataBoard board(SlowBlockErase(250'000'000));
  board.Fill(0x10000, 0x10000, 0x00);
  EXPECT_EQ(board.EraseRange(0x10000, 0x10000), EFI_SUCCESS);
  EXPECT_TRUE(board.All(0x10000, 0x10000, 0xFF));
  // The flag must still be 1: a slow block erase that does succeed is no reason to give up large
  // blocks.
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 1);
}

// A Spansion S part whose erase outlasts one wait for ready is slow, not refused: only the error
// bits of a refused write call for Clear Status, never write-in-progress alone.
TEST(SlowErase, ASlowSpansionSEraseIsWaitedForWithoutClearStatus) {
  sim::FlashPartDatasheet part = *sim::FindFlashPart("Spansion S25FL256S");
  for (sim::EraseCommand& erase : part.erase) erase.time_ns = 250'000'000;
  DataBoard board({.custom_part = part, .power_up = {.status = 0}});
  const uint32_t sector = (*IMAGE_SYMBOL(board.image, gFlashPart))->SectorSize;
  board.Fill(0, sector, 0x00);
  EXPECT_EQ(board.EraseRange(0, sector), EFI_SUCCESS);
  EXPECT_TRUE(board.All(0, sector, 0xFF));
  const std::vector<Command> all = board.Commands();
  EXPECT_EQ(std::count(all.begin(), all.end(), Command{0x30, {}, 0}), 0);
}

// SST26VF064B with a 64 KiB erase slower than one wait for ready: D8h at 0 still erases only the
// 8 KiB block there, so the range is redone in small blocks once the part is ready.
TEST(SlowErase, ASlowBlockEraseThatDoesNotVerifyStillFallsBackToSmallBlocks) {
  sim::FlashPartDatasheet part = *sim::FindFlashPart("SST 26VF064B");
  // Slows 0xD8 in all its entries, so the late finish and the wrong block size occur together.
  for (sim::EraseCommand& erase : part.erase) {
    if (erase.opcode == 0xD8) erase.time_ns = 250'000'000;
  }
  DataBoard board({.custom_part = part});
  // This part powers up with its blocks locked, so without this call the erases would fail for
  // another reason.
  IMAGE_SYMBOL(board.image, PartUnprotect)();
  board.Fill(0, 0x10000, 0x00);
  EXPECT_EQ(board.EraseRange(0, 0x10000), EFI_SUCCESS);
  EXPECT_TRUE(board.All(0, 0x10000, 0xFF));
  // The outcome differs from the case before although the time is the same: slowness keeps the
  // flag, a finished erase that does not verify clears it.
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 0);
}

// The same above 16 MiB of a W25Q256FV, whose every attempt sends its own write enable with the
// extended address: a slow 64 KiB erase there that covers only 32 KiB (so it never verifies)
// still falls back to small blocks once the part is ready.
TEST(SlowErase, ASlowBlockEraseAbove16MiBThatDoesNotVerifyStillFallsBackToSmallBlocks) {
  sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q256FV");
  for (sim::EraseCommand& erase : part.erase) {
    if (erase.opcode == 0xD8) {
      erase.size = 0x8000;
      erase.time_ns = 250'000'000;
    }
  }
  DataBoard board({.custom_part = part}, false, true);
  board.Fill(0x1010000, 0x10000, 0x00);
  EXPECT_EQ(board.EraseRange(0x1010000, 0x10000), EFI_SUCCESS);
  EXPECT_TRUE(board.All(0x1010000, 0x10000, 0xFF));
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 0);
}

TEST(SlowErase, APartStillErasingAfterTheLongerWaitIsADeviceErrorNeverABlankRange) {
  // 20 s is twice the longer wait of some 10 s, so the erase is still running when the code gives
  // up. The times are virtual, so the test does not take that long.
  DataBoard board(SlowBlockErase(20'000'000'000));
  board.Fill(0x10000, 0x20000, 0x00);
  const uint64_t start = board.machine.now_ns();
  EXPECT_EQ(board.EraseRange(0x10000, 0x20000), EFI_DEVICE_ERROR);
  EXPECT_GE(board.machine.now_ns() - start, 10'000'000'000u) << "waited on for some 10 s";
  // The range holds two 64 KiB blocks. A single erase command means neither a retry, nor small
  // blocks, nor a start on the second block while the part is busy.
  const auto changes = board.Changes();
  EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                          [](const Command& c) { return c.opcode == 0xD8 || c.opcode == 0x20; }),
            1)
      << "one erase, waited for; none at a block the busy part would ignore";
}

// W25Q128JV at its datasheet maximums: tSE (4 KiB) 400 ms, tBE2 (64 KiB) 2000 ms, both longer
// than one wait for ready (65535 status readings, about 160 ms).
sim::SpiSubsystemConfig W25Q128AtMaximumTimes() {
  // Only the maximum times are set; choosing kMaximum below makes the simulated part use them in
  // place of the usual ones.
  sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q128JV");
  for (sim::EraseCommand& erase : part.erase) {
    if (erase.opcode == 0x20) erase.max_ns = 400'000'000;
    if (erase.opcode == 0xD8) erase.max_ns = 2'000'000'000;
  }
  return {.custom_part = part, .write_timing = {.times = sim::WriteTimes::kMaximum}};
}

// 0x11000 bytes are one 64 KiB and one 4 KiB block, so both maximum times are met. 2000 ms is more
// than twelve waits of 160 ms and 400 ms more than two, so a fixed three attempts would not cover
// the block erase.
TEST(DatasheetMaximumTimes, SectorAndBlockErasesAreWaitedForOnce) {
  DataBoard board(W25Q128AtMaximumTimes());
  board.Fill(0x10000, 0x11000, 0x00);
  EXPECT_EQ(board.EraseRange(0x10000, 0x11000), EFI_SUCCESS);
  EXPECT_TRUE(board.All(0x10000, 0x11000, 0xFF));
  // Success must mean that the part has finished, not just that the erase was accepted.
  EXPECT_FALSE(board.spi.part().busy());
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 1);
  EXPECT_EQ(board.Changes(), (std::vector<Command>{WriteEnable(), Erase(0xD8, 0x10000, 3), WriteEnable(),
                                                   Erase(0x20, 0x20000, 3)}))
      << "each block erased once";
}

// Through the PSP mailbox, which fails from the status read right after Clear Status on: the
// refused erase is still given up at once, and a failed read does not pass for a part that
// keeps erasing, so 64 KiB erases stay in use.
TEST(RefusedWrite, AStatusReadLostAfterClearStatusEndsTheEraseAtOnce) {
  sim::SpiSubsystemConfig config{.part = "Spansion S25FL256S", .power_up = {.status = 0x1C}};
  config.psp = sim::PspMailboxConfig{};
  const auto erase = [](DataBoard& board) {
    *IMAGE_SYMBOL(board.image, gPspSpiMailbox) = reinterpret_cast<PspSpiMailbox*>(board.spi.psp()->record());
    board.Fill(0, 0x10000, 0x00);
    return board.EraseRange(0, 0x10000);
  };
  {
    // The mailbox calls up to Clear Status, counted on a run whose mailbox never fails.
    DataBoard whole(config, false, true);
    const size_t before = whole.Commands().size();
    ASSERT_EQ(erase(whole), EFI_DEVICE_ERROR);
    const std::vector<Command> all = whole.Commands();
    const auto clear = std::find(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(), Command{0x30, {}, 0});
    ASSERT_NE(clear, all.end());
    config.psp->good_calls = static_cast<uint64_t>(clear - all.begin()) - before + 1;
  }

  DataBoard board(config, false, true);
  EXPECT_EQ(erase(board), EFI_DEVICE_ERROR);
  EXPECT_EQ(board.spi.psp()->calls(), config.psp->good_calls + 1) << "nothing after the lost read";
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 1);
}

TEST(RefusedWrite, ASpansionSPartIsClearedSoItAnswersAgain) {
  // S25FL256S (id word 0x0201) and S25FL127S (0x2001): an erase or program into a protected
  // sector sets E_ERR/P_ERR and keeps WIP set until Clear Status (30h).
  for (const char* part : {"Spansion S25FL256S", "Spansion S25FL127S"}) {
    SCOPED_TRACE(part);
    // Status 0x1C sets the three block protection bits, which makes the part refuse both the erase
    // and the later program.
    DataBoard board({.part = part, .power_up = {.status = 0x1C}});
    board.Fill(0, 0x10000, 0x00);
    EXPECT_EQ(board.EraseRange(0, 0x10000), EFI_DEVICE_ERROR);
    // The part would stay busy until cleared, so this shows that Clear Status was sent and took
    // effect before the call returned.
    EXPECT_FALSE(board.spi.part().busy());
    std::vector<Command> changes = board.Changes();
    EXPECT_EQ(std::count(changes.begin(), changes.end(), Command{0xD8, test::Address(0, 3), 0}), 1)
        << "a refused erase is not tried again";
    EXPECT_EQ(changes.back(), (Command{0x30, {}, 0}));
    // Clear Status itself is not waited for.
    const std::vector<Command> all = board.Commands();
    // Searches from the end for the last Clear Status. The span from rbegin to it holds what was
    // sent afterwards, which must be a single status read.
    const auto clear = std::find(all.rbegin(), all.rend(), Command{0x30, {}, 0});
    EXPECT_EQ(std::vector<Command>(all.rbegin(), clear), (std::vector<Command>{{0x05, {}, 1}}));
    UINT32 size = 1;
    EXPECT_FALSE(board.ProgramPiece(0x100, {0x00}, size));
    EXPECT_FALSE(board.spi.part().busy());
    EXPECT_EQ(board.Changes().back(), (Command{0x30, {}, 0}));

    // The status write can work only if the part answers commands again, so this step also tests
    // the clearing above.
    IMAGE_SYMBOL(board.image, PartUnprotect)();
    EXPECT_TRUE(board.ProgramPiece(0x100, {0x00}, size)) << "the part took the status write";
    EXPECT_EQ(board.contents()[0x100], 0x00);
  }
}

// Parts whose id is shared with parts that have the 4-byte opcodes, and which lack some of
// them: erase and program 4 KiB at 0x1001000 reach it and nothing else, reads give it back, and
// the part is left in the addressing it was found in, so that a 3-byte read at 0 still reaches
// offset 0 (a warm reset fetches the reset vector so).
TEST(UpperSegmentAccess, PartsWithoutTheFourByteOpcodesAreReachedAbove16MiBAndLeftAsFound) {
  // MX25L25645G without its 4-byte opcodes and without SFDP: nothing tells it from an E.
  sim::FlashPartDatasheet unknown_mx = *sim::FindFlashPart("Macronix MX25L25645G");
  unknown_mx = sim::catalog::Without4ByteOpcodes(unknown_mx);
  unknown_mx.sfdp.clear();
  unknown_mx.extended_address_register = false;
  // MX25L25635E with its basic table past the first 64 KiB: the pointer's third byte counts.
  const sim::FlashPartDatasheet far_table_e =
      sim::catalog::WithSfdp(*sim::FindFlashPart("Macronix MX25L25635E"), {.minor = 0, .table_offset = 0x10030});
  const auto data = Pattern(8, 9);
  const auto with_data = [&](uint8_t opcode, unsigned bytes) { return Program(opcode, 0x1001100, bytes, data); };
  const Command enter = {0xB7, {}, 0};
  const Command exit = {0xE9, {}, 0};
  const Command segment1 = {0xC5, {0x01}, 0};
  const Command segment0 = {0xC5, {0x00}, 0};
  struct Case {
    const char* what;
    sim::SpiSubsystemConfig config;
    bool rom3;
    std::vector<Command> changes;
  };
  const Case cases[] = {
      // The extended address register names the segment for the one command.
      {"W25Q256FV", {.part = "Winbond W25Q256FV"}, false,
       {WriteEnable(), segment1, WriteEnable(), Erase(0x20, 0x1001000, 3), WriteEnable(), segment0,
        WriteEnable(), segment1, WriteEnable(), with_data(0x02, 3), WriteEnable(), segment0}},
      // In 4-byte mode the 3-byte-form opcodes take 4 address bytes.
      {"W25Q256FV", {.part = "Winbond W25Q256FV"}, true,
       {WriteEnable(), Erase(0x20, 0x1001000, 4), WriteEnable(), with_data(0x02, 4)}},
      // 4-byte mode for each command; each read command is held in it too (below).
      {"MX25L25635E", {.part = "Macronix MX25L25635E"}, false,
       {enter, WriteEnable(), Erase(0x20, 0x1001000, 4), exit, enter, WriteEnable(), with_data(0x02, 4), exit}},
      {"MX25L25635E", {.part = "Macronix MX25L25635E"}, true,
       {WriteEnable(), Erase(0x20, 0x1001000, 4), WriteEnable(), with_data(0x02, 4)}},
      {"a C2 20 19 part without SFDP", {.custom_part = unknown_mx}, false,
       {enter, WriteEnable(), Erase(0x20, 0x1001000, 4), exit, enter, WriteEnable(), with_data(0x02, 4), exit}},
      {"MX25L25635E, basic table at 0x10030", {.custom_part = far_table_e}, false,
       {enter, WriteEnable(), Erase(0x20, 0x1001000, 4), exit, enter, WriteEnable(), with_data(0x02, 4), exit}},
      // The parts with the 4-byte opcodes send what they did.
      {"MX25L25645G", {.part = "Macronix MX25L25645G"}, false,
       {WriteEnable(), Erase(0x21, 0x1001000, 4), WriteEnable(), with_data(0x12, 4)}},
      {"MX25L25635F", {.part = "Macronix MX25L25635F"}, false,
       {WriteEnable(), Erase(0x21, 0x1001000, 4), WriteEnable(), with_data(0x12, 4)}},
      {"W25Q256JV", kW25Q256, false,
       {WriteEnable(), Erase(0x21, 0x1001000, 4), WriteEnable(), with_data(0x12, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << (c.rom3 ? " in 4-byte mode" : " in 3-byte mode"));
    DataBoard board(c.config, c.rom3, true);
    ASSERT_EQ(board.spi.part().four_byte_mode(), c.rom3);
    board.Fill(0x1000, 0x3000, 0x00);  // the same place in the lower half
    board.Fill(0x1000000, 0x3000, 0x00);
    board.contents()[0] = 0x11;
    ASSERT_EQ(board.EraseRange(0x1001000, 0x1000), EFI_SUCCESS);
    UINT32 size = 8;
    ASSERT_TRUE(board.ProgramPiece(0x1001100, data, size));
    // The commands that change the part, and every read command between 0xB7 and 0xE9.
    const bool held = !c.rom3 && c.changes[0] == enter;
    std::vector<Command> changes;
    bool entered = false;
    for (const Command& command : board.Commands()) {
      entered = command.opcode == 0xB7 || (entered && command.opcode != 0xE9);
      if (command.opcode == 0x03 || command.opcode == 0x13) {
        EXPECT_EQ(entered, held) << command;
      }
      if (command.received == 0) changes.push_back(command);
    }
    // A read bracketed alone adds nothing to say.
    for (size_t k = 0; k + 1 < changes.size();) {
      if (changes[k] == enter && changes[k + 1] == exit) {
        changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(k), changes.begin() + static_cast<std::ptrdiff_t>(k) + 2);
      } else {
        ++k;
      }
    }
    EXPECT_EQ(changes, c.changes);
    EXPECT_TRUE(board.All(0x1000, 0x3000, 0x00)) << "the lower half is untouched";
    EXPECT_TRUE(board.All(0x1000000, 0x1000, 0x00));
    EXPECT_TRUE(board.All(0x1002000, 0x1000, 0x00));
    EXPECT_TRUE(board.All(0x1001000, 0x100, 0xFF));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), board.contents().begin() + 0x1001100));
    EXPECT_EQ(board.Read(0x1001100, 8), data);
    EXPECT_EQ(board.Read(0xFFFFF8, 16)[8], 0x00) << "a read across 16 MiB";
    EXPECT_EQ(board.spi.part().four_byte_mode(), c.rom3);
    if (!c.rom3) {
      EXPECT_EQ(board.spi.part().Transfer(0x03, std::vector<uint8_t>{0, 0, 0}, 1)[0], 0x11);
    }
  }
}

TEST(Sst26EdgeBlocks, ARangeAtTheBottomIsErasedInSmallBlocksFromThenOn) {
  // SST26VF064B: D8h at 0 erases the 8 KiB block there, so the 64 KiB erase never verifies.
  DataBoard board({.part = "SST 26VF064B"});
  // The blocks are locked at power-up and must be opened first; otherwise the 4 KiB erases would
  // fail as well.
  IMAGE_SYMBOL(board.image, PartUnprotect)();
  board.Fill(0, 0x20000, 0x00);
  // The range covers two 64 KiB blocks. The first does not verify with 0xD8 and is redone in 4 KiB
  // steps, and the cleared flag makes the second use them from the start.
  EXPECT_EQ(board.EraseRange(0, 0x20000), EFI_SUCCESS);
  EXPECT_TRUE(board.All(0, 0x20000, 0xFF));
  EXPECT_EQ(*IMAGE_SYMBOL(board.image, gBlockEraseUsable), 0) << "64 KiB erases given up for the boot";
}

}  // namespace
}  // namespace lvdsdxe
