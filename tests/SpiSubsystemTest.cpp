#include <gtest/gtest.h>

#include "sim/Machine.h"
#include "sim/spi/SpiSubsystem.h"

namespace lvdsdxe {
namespace {

using sim::FchSpiController;

// Runs one command through the controller registers as firmware does, returning the FIFO bytes
// received.
std::vector<uint8_t> RunCommand(sim::Machine& machine, uint8_t opcode, std::vector<uint8_t> sent,
                                uint8_t rx) {
  const uint64_t base = FchSpiController::kBase;
  machine.MmioWrite(base + 0x45, 1, opcode);
  machine.MmioWrite(base + 0x48, 1, sent.size());
  machine.MmioWrite(base + 0x4B, 1, rx);
  for (size_t i = 0; i < sent.size(); ++i) machine.MmioWrite(base + 0x80 + i, 1, sent[i]);
  machine.MmioWrite(base + 0x47, 1, machine.MmioRead(base + 0x47, 1) | 0x80);
  while (machine.MmioRead(base + 0x47, 1) & 0x80) {
  }
  std::vector<uint8_t> received(rx);
  for (size_t i = 0; i < rx; ++i) received[i] = machine.MmioRead(base + 0x80 + sent.size() + i, 1);
  return received;
}

TEST(SpiSubsystem, DefaultBoardIdentifiesAndShowsContentsInTheWindow) {
  sim::Machine machine;
  sim::SpiSubsystem spi(machine, {.contents = {0x5A, 0xA5}});
  EXPECT_EQ(RunCommand(machine, 0x9F, {}, 3), (std::vector<uint8_t>{0xEF, 0x40, 0x18}));
  EXPECT_EQ(machine.MmioRead(0xFEC10000, 4), 0x00040000u);
  EXPECT_EQ(machine.MmioRead(0xE00A306C, 2), 0xFF00u);
  EXPECT_EQ(machine.MmioRead(0xE00A306E, 2), 0xFFFFu);
  EXPECT_EQ(machine.MmioRead(0xE0000000, 4), 0xFFFFFFFFu);
  // The default processor has 64 MiB addressing: the top ROM2 segment shows flash segment 1,
  // which a 16 MiB part aliases to its only segment.
  EXPECT_EQ(machine.MmioRead(0xFF000000, 2), 0xA55Au);
  EXPECT_EQ(machine.MmioRead(0xFD00000000, 2), 0xA55Au);
  spi.part().contents()[1] = 0x11;
  EXPECT_EQ(machine.MmioRead(0xFF000001, 1), 0x11u);
}

}  // namespace
}  // namespace lvdsdxe
