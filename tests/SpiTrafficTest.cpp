#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "core/ModuleEntry.h"
#include "sim/Board.h"
#include "sim/spi/SpiTraffic.h"

namespace lvdsdxe {
namespace {

constexpr uint32_t k64K = 0x10000;

struct Bus {
  sim::FlashPartDatasheet part = *sim::FindFlashPart("Winbond W25Q128JV");
  sim::FchSpiControllerConfig bus;
  // Bus time of one command of this many bytes, opcode included: the fixed overhead plus the
  // clocking of the bytes. The part's busy time is added separately.
  uint64_t Clocked(uint64_t bytes) const { return bus.command_overhead_ns + bytes * bus.byte_ns; }
};

TEST(SpiTraffic, ABlankRangeAndAllOnesDataNeedNothing) {
  const Bus b;
  const std::vector<uint8_t> erased(4 * k64K, 0xFF);
  const sim::SpiTraffic erase = sim::MinimumEraseTraffic(b.part, b.bus, erased, k64K, 2 * k64K);
  const sim::SpiTraffic program = sim::MinimumProgramTraffic(b.part, b.bus, std::span(erased).first(1000), 0x30);
  for (const sim::SpiTraffic& t : {erase, program}) {
    EXPECT_EQ(t.commands, 0u);
    EXPECT_EQ(t.bus_bytes, 0u);
    EXPECT_EQ(t.time_ns, 0u);
  }
}

TEST(SpiTraffic, EachDirtyUnitNeedsAWriteEnableTheCommandAndOneStatusRead) {
  const Bus b;
  std::vector<uint8_t> contents(4 * k64K, 0xFF);
  contents[k64K + 5] = 0;      // one dirty 64 KiB block
  contents[3 * k64K + 0x1000] = 0;  // a dirty sector in the unaligned tail
  // The range 0x10000 to 0x32000 holds two whole blocks and a tail of two sectors. Only the block
  // at 0x10000 and the sector at 0x31000 are dirty, which leaves two erases.
  const sim::SpiTraffic erase = sim::MinimumEraseTraffic(b.part, b.bus, contents, k64K, 2 * k64K + 0x2000);
  EXPECT_EQ(erase.commands, 2 * 3u);
  // Per erase: 1 byte of write enable, 4 of opcode and address, 2 of status read; 14 in all.
  EXPECT_EQ(erase.bus_bytes, 2 * (1 + 4 + 2u));
  EXPECT_EQ(erase.time_ns, b.Clocked(1) + 150'000'000 + b.Clocked(2) + b.Clocked(1) + 45'000'000 + b.Clocked(2));

  // 100 bytes from 0xF0: a 16-byte piece up to the page's end, then 64 and 20 bytes; the
  // middle piece is all 0xFF.
  std::vector<uint8_t> data(100, 0x00);
  std::fill(data.begin() + 16, data.begin() + 80, 0xFF);
  const sim::SpiTraffic program = sim::MinimumProgramTraffic(b.part, b.bus, data, 0xF0);
  EXPECT_EQ(program.commands, 2 * 3u);
  EXPECT_EQ(program.bus_bytes, (1 + 4 + 16 + 2) + (1 + 4 + 20 + 2u));
}

TEST(SpiTraffic, TheLeastEraseIsTheOneThePartHas) {
  // S25FL128S with 256 KiB sectors has no 4 KiB or 64 KiB erase: one dirty byte costs one
  // 256 KiB sector erase and its time.
  Bus b;
  b.part = *sim::FindFlashPart("Spansion S25FL128S");
  std::vector<uint8_t> contents(0x80000, 0xFF);
  contents[0x40005] = 0;
  const sim::SpiTraffic erase = sim::MinimumEraseTraffic(b.part, b.bus, contents, 0, 0x80000);
  const auto sector = std::ranges::find(b.part.erase, uint8_t{0xD8}, &sim::EraseCommand::opcode);
  ASSERT_EQ(sector->size, 0x40000u);
  EXPECT_EQ(erase.commands, 3u);
  EXPECT_EQ(erase.time_ns, b.Clocked(1) + sector->time_ns + b.Clocked(2));
}

TEST(SpiTraffic, TheMeterCountsWhatAnOperationSentAndTheTimeItTook) {
  sim::Board board;
  sim::FirmwareImage& image = board.LoadImage();
  IMAGE_SYMBOL(image, RunLibraryStartup)(nullptr, board.uefi().system_table());
  const uint32_t offset = static_cast<uint32_t>(*board.FlashOffsetOf(0xFF000000));
  board.spi().part().contents()[offset + 7] = 0x12;
  const sim::SpiTraffic least = sim::MinimumEraseTraffic(board.spi().part().datasheet(), board.spi().controller().config(),
                                                         board.spi().part().contents(), offset, k64K);

  // Built after start-up, so that the identification commands stay out of the count. The recorder
  // joins before the next command, so both see the same traffic.
  const sim::SpiTrafficMeter meter(board.spi().part(), board.machine());
  sim::SpiCommandRecorder recorder;
  board.spi().part().SetCommandSink(&recorder);
  ASSERT_EQ(IMAGE_SYMBOL(image, PartEraseRange)(0xFF000000, k64K, TRUE), EFI_SUCCESS);
  const sim::SpiTraffic used = meter.Read();
  board.spi().part().SetCommandSink(nullptr);

  const sim::SpiCommandLog& log = recorder.log();
  uint64_t bus_bytes = 0;
  for (const sim::SpiCommand& c : log) bus_bytes += 1 + c.sent.size() + c.received.size();
  EXPECT_EQ(used.commands, log.size());
  EXPECT_EQ(used.bus_bytes, bus_bytes);
  EXPECT_GE(used.commands, least.commands);
  EXPECT_GE(used.time_ns, least.time_ns);
  EXPECT_EQ(log.front().opcode, 0x06);
  EXPECT_EQ(log[1].opcode, 0xD8);
}

}  // namespace
}  // namespace lvdsdxe
