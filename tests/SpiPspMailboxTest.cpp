// The PSP mailbox double: the record's layout (the double lays it out by offsets, the test reads
// it through the firmware's own struct, so the two must agree), the command it carries, and its
// faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "sim/Machine.h"
#include "sim/spi/SpiSubsystem.h"

namespace lvdsdxe {
namespace {

using Bytes = std::vector<uint8_t>;

PspSpiMailbox& Record(sim::SpiSubsystem& spi) { return *static_cast<PspSpiMailbox*>(spi.psp()->record()); }

// Fills the command buffer as the firmware does and calls the service.
EFI_STATUS Submit(PspSpiMailbox& record, uint8_t opcode, const Bytes& sent, uint8_t rx) {
  PspSpiCommandBuffer& command = record.CommandBuffer;
  command = {};
  command.Reserved1 = 1;
  command.Reserved4 = 1;
  command.TxCount = static_cast<uint8_t>(sent.size());
  command.RxCount = rx;
  command.Opcode = opcode;
  std::ranges::copy(sent, command.Data);
  command.Submit = 1;
  return record.PspExecuteCommand();
}

TEST(PspMailboxDouble, CarriesTheCommandToThePart) {
  sim::Machine machine;
  sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{}});
  sim::SpiCommandRecorder recorder;
  spi.part().SetCommandSink(&recorder);
  spi.part().contents()[0x10] = 0xAB;
  auto& record = Record(spi);
  EXPECT_EQ(record.UsePsp, 1);
  ASSERT_EQ(Submit(record, 0x03, {0x00, 0x00, 0x10}, 2), EFI_SUCCESS);
  EXPECT_EQ(record.CommandBuffer.Result & 0xF, 1);
  EXPECT_EQ(record.CommandBuffer.Data[3], 0xAB);
  EXPECT_EQ(record.CommandBuffer.Data[4], 0xFF);
  ASSERT_EQ(recorder.log().size(), 1u);
  EXPECT_EQ(recorder.log()[0].path, sim::SpiPath::kPspMailbox);
  EXPECT_EQ(recorder.log()[0].sent, (Bytes{0x00, 0x00, 0x10}));
  EXPECT_GE(machine.now_ns(), sim::PspMailboxConfig{}.latency_ns);
}

TEST(PspMailboxDouble, Faults) {
  sim::Machine machine;
  {
    sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{.status = EFI_DEVICE_ERROR}});
    EXPECT_EQ(Submit(Record(spi), 0x9F, {}, 3), EFI_DEVICE_ERROR);
    EXPECT_EQ(spi.part().counts().commands, 0u);
  }
  {
    sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{.result = 0x0003}});
    auto& record = Record(spi);
    EXPECT_EQ(Submit(record, 0x9F, {}, 3), EFI_SUCCESS);
    EXPECT_EQ(record.CommandBuffer.Result, 0x0003);
    EXPECT_EQ(spi.part().counts().commands, 0u);
  }
  {
    // A command larger than the buffer is refused, not run past its end.
    sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{}});
    auto& record = Record(spi);
    EXPECT_EQ(Submit(record, 0x03, Bytes(255, 0), 255), EFI_SUCCESS);
    EXPECT_NE(record.CommandBuffer.Result & 0xF, 1);
    EXPECT_EQ(spi.part().counts().commands, 0u);
    EXPECT_THROW(sim::PspMailboxDouble(machine, spi.part()), std::logic_error);
  }
}

}  // namespace
}  // namespace lvdsdxe
