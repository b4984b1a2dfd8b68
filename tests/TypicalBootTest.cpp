// One entry-point call on the default board: the typical boot, byte for byte in the store and
// in the CMOS trace area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "sim/Board.h"
#include "tests/support/TraceLocationLines.h"

namespace lvdsdxe {
namespace {

constexpr uint64_t kMainStoreOffset = 0xBE0000;  // 0xFFBE0000 behind the ROM2 window at 0xFF000000
constexpr uint64_t kRecordOffset = 0x200;         // where the default board's record starts
constexpr uint64_t kSetupBytes = kMainStoreOffset + kRecordOffset + 14;

TEST(TypicalBoot, PatchesTheMainStoreFromTheHobAndReturnsTheWriteBacksStatus) {
  sim::Board board;
  const std::vector<uint8_t> before = board.ExportState().flash;
  const auto cmos_before = board.cmos().extended();

  const sim::BootResult boot = board.Boot();

  ASSERT_FALSE(boot.fault) << *boot.fault;
  EXPECT_EQ(boot.status, EFI_SUCCESS);
  ASSERT_EQ(board.flash_service()->write_backs().size(), 1u);
  EXPECT_EQ(board.flash_service()->write_backs()[0].address, 0xFFBE0000u);
  EXPECT_EQ(board.flash_service()->write_backs()[0].size, 0x20000u);
  EXPECT_EQ(boot.store_address, 0xFFBE0000u);
  EXPECT_EQ(boot.key_offset, kRecordOffset);
  ASSERT_TRUE(boot.setup);
  EXPECT_EQ(boot.setup->source, sim::SetupSource::kHob);

  // Exactly the two bytes behind the name changed, to the HOB's LvdsControl and PanelType.
  const std::vector<uint8_t> after = board.ExportState().flash;
  std::vector<size_t> changed;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) changed.push_back(i);
  }
  EXPECT_EQ(changed, (std::vector<size_t>{kSetupBytes, kSetupBytes + 1}));
  EXPECT_EQ(after[kSetupBytes], 0x01);
  EXPECT_EQ(after[kSetupBytes + 1], 0x03);

  // The trace points of the boot-script buffers and of the driver, in order, each leaving its
  // location; the area ends naming LVDSDxe 119.
  const auto locations = test::TraceLocations(cmos_before, boot.cmos_accesses);
  EXPECT_EQ(test::LinesOf(locations, "ZorCspSmmBootSc"), (std::vector<uint16_t>{733, 734}));
  EXPECT_EQ(test::LinesOf(locations, "LVDSDxe"),
            (std::vector<uint16_t>{150, 151, 91, 71, 72, 77, 101, 107, 111, 119}));
  const auto hob_trace = std::ranges::find(locations, test::TraceLocationEntry{"LVDSDxe", 151});
  ASSERT_NE(hob_trace, locations.end());
  EXPECT_EQ(hob_trace[-1], (test::TraceLocationEntry{"LVDSDxe", 150}));
  // Every trace point's message as formatted, beside its location: the whole table in order.
  auto block_of = [&](uint64_t size) {
    const auto& blocks = board.uefi().pool().blocks();
    const auto block = std::ranges::find(blocks, size, &sim::PoolBlock::size);
    return block == blocks.end() ? 0 : static_cast<uint32_t>(block->address);
  };
  auto hex = [](uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return std::string(text);
  };
  const std::vector<std::pair<test::TraceLocationEntry, std::string>> expected_trace = {
      {{"ZorCspSmmBootSc", 733}, "gBooScriptBuffer " + hex(block_of(100)) + "\r\n"},
      {{"ZorCspSmmBootSc", 734}, "gRegBuffer " + hex(block_of(8)) + "\r\n"},
      {{"LVDSDxe", 150}, "LvdsSetupHob->LvdsControl = 1\r\n"},
      {{"LVDSDxe", 151}, "LvdsSetupHob->PanelType = 3\r\n"},
      {{"LVDSDxe", 91}, "UpdateLvdsSetupToNvram Start\r\n"},
      {{"LVDSDxe", 71}, "NvramAddressFlag = E0\r\n"},
      {{"LVDSDxe", 72}, "BackupNvramAddressFlag = FF\r\n"},
      {{"LVDSDxe", 77}, "NvramAddress = FFBE0000\r\n"},
      {{"LVDSDxe", 101}, "NvramBuffer = " + hex(block_of(0x20000)) + "\r\n"},
      {{"LVDSDxe", 107}, "Found LvdsSetup Nvram Address\r\n"},
      {{"LVDSDxe", 111}, "Update Lvds Nvram Registers\r\n"},
      {{"LVDSDxe", 119}, "UpdateLvdsSetupToNvram End\r\n"},
  };
  ASSERT_EQ(boot.trace_texts.size(), locations.size());
  std::vector<std::pair<test::TraceLocationEntry, std::string>> trace;
  for (size_t i = 0; i < locations.size(); ++i) trace.emplace_back(locations[i], boot.trace_texts[i]);
  EXPECT_EQ(trace, expected_trace);

  const auto& cmos = board.cmos().extended();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cmos[0xC0])), "LVDSDxe");
  EXPECT_TRUE(std::all_of(&cmos[0xC7], &cmos[0xCF], [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(cmos[0x90], 0x00);
  EXPECT_EQ(cmos[0x91], 119);

  // The boot-script buffers stay for the platform's life; nothing else is left.
  EXPECT_TRUE(boot.leaks.empty());
  EXPECT_TRUE(boot.service_problems.empty());
  ASSERT_EQ(board.uefi().pool().live().size(), 3u);
}

TEST(TypicalBoot, ASecondBootOnTheKeptStateFindsEqualBytesAndWritesNothing) {
  sim::BoardState state;
  {
    sim::Board first;
    ASSERT_EQ(first.Boot().status, EFI_SUCCESS);
    state = first.ExportState();
  }
  sim::Board second;
  second.ImportState(state);
  const auto cmos_before = second.cmos().extended();
  const sim::BootResult boot = second.Boot();
  EXPECT_EQ(boot.status, EFI_SUCCESS) << "the read's status";
  EXPECT_TRUE(second.flash_service()->write_backs().empty());
  EXPECT_EQ(second.ExportState().flash, state.flash);
  EXPECT_EQ(test::LinesOf(test::TraceLocations(cmos_before, boot.cmos_accesses), "LVDSDxe"),
            (std::vector<uint16_t>{150, 151, 91, 71, 72, 77, 101, 107, 119}));
}

TEST(TypicalBoot, KeptStateOfTheWrongSizeIsRefused) {
  sim::Board board;
  sim::BoardState state = board.ExportState();
  state.flash.pop_back();
  EXPECT_THROW(board.ImportState(state), std::invalid_argument);
  state = board.ExportState();
  state.cmos.push_back(0);
  EXPECT_THROW(board.ImportState(state), std::invalid_argument);
}

}  // namespace
}  // namespace lvdsdxe
