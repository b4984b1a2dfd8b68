// The PSP mailbox double: the record's layout, the command it carries, and its faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sim/Machine.h"
#include "sim/spi/SpiSubsystem.h"

namespace lvdsdxe {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills the command buffer as the firmware does and calls the service.
EFI_STATUS Submit(sim::PspMailboxRecord& record, uint8_t opcode, const Bytes& sent, uint8_t rx) {
  uint8_t* buffer = record.CommandBuffer;
  std::memset(buffer, 0, sim::PspMailboxRecord::kCommandBufferSize);
  buffer[1] = 1;
  buffer[4] = 1;
  buffer[6] = static_cast<uint8_t>(sent.size());
  buffer[7] = rx;
  buffer[8] = opcode;
  std::copy(sent.begin(), sent.end(), buffer + 12);
  buffer[0] = 1;
  return record.PspExecuteCommand();
}

uint16_t Result(const sim::PspMailboxRecord& record) {
  uint16_t result;
  std::memcpy(&result, record.CommandBuffer + 2, sizeof result);
  return result;
}

TEST(PspMailboxDouble, CarriesTheCommandToThePart) {
  sim::Machine machine;
  sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{}});
  spi.part().contents()[0x10] = 0xAB;
  auto& record = *spi.psp()->record();
  EXPECT_EQ(record.UsePsp, 1);
  ASSERT_EQ(Submit(record, 0x03, {0x00, 0x00, 0x10}, 2), EFI_SUCCESS);
  EXPECT_EQ(Result(record) & 0xF, 1);
  EXPECT_EQ(record.CommandBuffer[15], 0xAB);
  EXPECT_EQ(record.CommandBuffer[16], 0xFF);
  ASSERT_EQ(spi.log().size(), 1u);
  EXPECT_EQ(spi.log()[0].path, sim::SpiPath::kPspMailbox);
  EXPECT_EQ(spi.log()[0].sent, (Bytes{0x00, 0x00, 0x10}));
  EXPECT_GE(machine.now_ns(), sim::PspMailboxConfig{}.latency_ns);
}

TEST(PspMailboxDouble, Faults) {
  sim::Machine machine;
  {
    sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{.status = EFI_DEVICE_ERROR}});
    EXPECT_EQ(Submit(*spi.psp()->record(), 0x9F, {}, 3), EFI_DEVICE_ERROR);
    EXPECT_TRUE(spi.log().empty());
  }
  {
    sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{.result = 0x0003}});
    auto& record = *spi.psp()->record();
    EXPECT_EQ(Submit(record, 0x9F, {}, 3), EFI_SUCCESS);
    EXPECT_EQ(Result(record), 0x0003);
    EXPECT_TRUE(spi.log().empty());
  }
  {
    // A command larger than the buffer is refused, not run past its end.
    sim::SpiSubsystem spi(machine, {.psp = sim::PspMailboxConfig{}});
    auto& record = *spi.psp()->record();
    EXPECT_EQ(Submit(record, 0x03, Bytes(255, 0), 255), EFI_SUCCESS);
    EXPECT_NE(Result(record) & 0xF, 1);
    EXPECT_TRUE(spi.log().empty());
    EXPECT_THROW(sim::PspMailboxDouble(machine, spi.part()), std::logic_error);
  }
}

}  // namespace
}  // namespace lvdsdxe
