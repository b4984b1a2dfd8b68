// The FCH SPI controller driven through the machine's MMIO, as firmware drives it.
#include <gtest/gtest.h>

#include "sim/Machine.h"
#include "sim/spi/SpiSubsystem.h"

namespace lvdsdxe {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kBase = sim::FchSpiController::kBase;

// The members are destroyed in reverse order, so the subsystem goes while the machine and the log
// it was given still exist. Keep spi_ declared last.
class SpiControllerTest : public ::testing::Test {
 protected:
  // May be called several times in a test for a fresh board. The machine is kept, so virtual time
  // runs on, but the log restarts empty.
  void Board(sim::SpiSubsystemConfig config = {}) {
    spi_.reset();
    spi_.emplace(machine_, config);
    log_.Clear();
    // The sink belongs to the part, and a new board brings a new part, so it has to be attached
    // again here or Log() would stay empty.
    spi_->part().SetCommandSink(&log_);
  }
  // Loads a command and sets the execute bit; returns whether the bit cleared within `polls`.
  bool Run(uint8_t opcode, const Bytes& sent, uint8_t rx, int polls = 1000) {
    machine_.MmioWrite(kBase + 0x45, 1, opcode);
    machine_.MmioWrite(kBase + 0x48, 1, sent.size());
    machine_.MmioWrite(kBase + 0x4B, 1, rx);
    for (size_t i = 0; i < sent.size(); ++i) machine_.MmioWrite(kBase + 0x80 + i, 1, sent[i]);
    // Comes last because it starts the command with whatever the registers and the FIFO hold.
    // Reading first keeps the register's other bits.
    machine_.MmioWrite(kBase + 0x47, 1, machine_.MmioRead(kBase + 0x47, 1) | 0x80);
    // Register reads cost virtual time, so polling by itself carries the command to its end.
    for (int i = 0; i < polls; ++i) {
      if ((machine_.MmioRead(kBase + 0x47, 1) & 0x80) == 0) return true;
    }
    return false;
  }
  // Received bytes follow the sent ones, so `from` is normally the number of bytes sent.
  Bytes Fifo(size_t from, size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = machine_.MmioRead(kBase + 0x80 + from + i, 1);
    return bytes;
  }
  const sim::SpiCommandLog& Log() { return log_.log(); }

  sim::SpiCommandRecorder log_;
  sim::Machine machine_;
  std::optional<sim::SpiSubsystem> spi_;
};

TEST_F(SpiControllerTest, TransferShapes) {
  Board();
  for (uint32_t i = 0; i < 64; ++i) spi_->part().contents()[0x123400 + i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(Run(0x06, {}, 0));
  ASSERT_TRUE(Run(0x03, {0x12, 0x34, 0x00}, 64));
  Bytes expected(64);
  for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Fifo(3, 64), expected) << "received bytes follow the sent ones";
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].opcode, 0x06);
  EXPECT_TRUE(Log()[0].sent.empty() && Log()[0].received.empty());
  EXPECT_EQ(Log()[1].sent, (Bytes{0x12, 0x34, 0x00}));
  EXPECT_EQ(Log()[1].received, expected);

  // A 4-byte program of 64 bytes fills 68 FIFO bytes; the part sees them in order.
  Board({.part = "Winbond W25Q256JV"});
  Bytes sent = {0x01, 0x00, 0x00, 0x40};
  // The last value is 0xC0 + 63 = 0xFF, which is then expected at 0x1000040 + 63 = 0x100007F.
  for (int i = 0; i < 64; ++i) sent.push_back(static_cast<uint8_t>(0xC0 + i));
  ASSERT_TRUE(Run(0x06, {}, 0));
  ASSERT_TRUE(Run(0x12, sent, 0));
  EXPECT_EQ(Log().back().sent, sent);
  EXPECT_EQ(spi_->part().contents()[0x1000040], 0xC0);
  EXPECT_EQ(spi_->part().contents()[0x100007F], 0xFF);
}

TEST_F(SpiControllerTest, ACommandTakesBusTimePerByteAndShowsBusyMeanwhile) {
  Board();
  const auto& config = spi_->controller().config();
  // Three set-up writes and the execute write come before the command starts, hence four access
  // costs.
  const uint64_t start = machine_.now_ns() + machine_.costs().mmio_ns * 4;  // the execute write
  machine_.MmioWrite(kBase + 0x45, 1, 0x9F);
  machine_.MmioWrite(kBase + 0x48, 1, 0);
  machine_.MmioWrite(kBase + 0x4B, 1, 3);
  machine_.MmioWrite(kBase + 0x47, 1, 0x80);
  EXPECT_TRUE(machine_.MmioRead(kBase + 0x4C, 4) & 0x80000000u);
  while (machine_.MmioRead(kBase + 0x47, 1) & 0x80) {
  }
  // Four bytes cross the bus: the opcode and the three of the answer.
  const uint64_t duration = config.command_overhead_ns + 4 * config.byte_ns;
  EXPECT_GE(machine_.now_ns(), start + duration);
  // The loop notices the end at the first read after it, so it can be late by less than one
  // access.
  EXPECT_LT(machine_.now_ns(), start + duration + machine_.costs().mmio_ns);
  EXPECT_FALSE(machine_.MmioRead(kBase + 0x4C, 4) & 0x80000000u);
  EXPECT_EQ(Fifo(0, 3), (Bytes{0xEF, 0x40, 0x18}));
}

TEST_F(SpiControllerTest, BoardRegistersReadBackAndAreNotWritable) {
  Board({.controller = {.registers = {{0x00, 0x12345678}, {0x30, 0x0000000C}, {0x5C, 0x01}}}});
  EXPECT_EQ(machine_.MmioRead(kBase + 0x00, 4), 0x12345678u);
  // The value is stored as 78 56 34 12, so two bytes from offset 1 are 56 34, read as 0x3456.
  EXPECT_EQ(machine_.MmioRead(kBase + 0x01, 2), 0x3456u) << "unaligned reads compose bytes";
  EXPECT_EQ(machine_.MmioRead(kBase + 0x30, 4), 0x0Cu);
  EXPECT_EQ(machine_.MmioRead(kBase + 0x64, 4), 0u) << "unlisted registers read 0";
  machine_.MmioWrite(kBase + 0x30, 4, 0xFFFFFFFF);
  EXPECT_EQ(machine_.MmioRead(kBase + 0x30, 4), 0x0Cu);
  // The old board is gone before the new one throws, so spi_ is empty afterwards and nothing may
  // use it; this check has to stay last.
  EXPECT_THROW(Board({.controller = {.registers = {{0x68, 1}}}}), std::invalid_argument);
}

TEST_F(SpiControllerTest, Faults) {
  // Busy for N readings of the status register, then idle.
  Board({.controller = {.busy_readings = 3}});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(machine_.MmioRead(kBase + 0x4C, 4) & 0x80000000u);
  EXPECT_FALSE(machine_.MmioRead(kBase + 0x4C, 4) & 0x80000000u);

  Board({.controller = {.busy_forever = true}});
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(machine_.MmioRead(kBase + 0x4C, 4) & 0x80000000u);

  // The execute bit never clears, yet the command reached the part.
  Board({.controller = {.execute_never_clears = true}});
  EXPECT_FALSE(Run(0x9F, {}, 3));
  // The log and the FIFO show that the command ran in full, so a stuck bit alone does not mean
  // that nothing happened.
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(Fifo(0, 3), (Bytes{0xEF, 0x40, 0x18}));

  // No controller: every register reads all ones and nothing reaches the part.
  Board({.controller = {.absent = true}});
  EXPECT_EQ(machine_.MmioRead(kBase + 0x00, 4), 0xFFFFFFFFu);
  EXPECT_EQ(machine_.MmioRead(kBase + 0x47, 1), 0xFFu);
  // All ones include the execute bit, so Run never sees it clear and uses up its polls.
  EXPECT_FALSE(Run(0x9F, {}, 3));
  EXPECT_TRUE(Log().empty());
}

// The SPI100 FIFO is 71 bytes at 0x80-0xC6 (flashrom's sb600spi): a received byte whose index
// passes 70 lands at FIFO byte 0, and 0xC7 is no FIFO byte.
TEST_F(SpiControllerTest, TheFifoHolds71BytesAndWrapsToItsStart) {
  Board();
  Bytes sent(70, 0xFF);
  sent[0] = sent[1] = sent[2] = 0;  // read at 0, the rest clocked while the part sends data
  spi_->part().contents()[67] = 0xA1;
  spi_->part().contents()[68] = 0xA2;
  spi_->part().contents()[69] = 0xA3;
  ASSERT_TRUE(Run(0x03, sent, 3));
  EXPECT_EQ(Fifo(70, 1), Bytes{0xA1});
  EXPECT_EQ(Fifo(0, 2), (Bytes{0xA2, 0xA3}));
  machine_.MmioWrite(kBase + 0xC7, 1, 0x5A);
  EXPECT_EQ(Fifo(71, 1), Bytes{0x00});
}

}  // namespace
}  // namespace lvdsdxe
