// The SPI NOR host layer and its two policies: the platform's flash service driver and the
// tool's programmer leave the same bytes with the same kinds of command on a part of two dies,
// a part reached above 16 MiB only in 4-byte mode, and a protected part; the layer's error
// states, its refusal of an offset no command reaches, and its protection decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "sim/Machine.h"
#include "sim/spi/SpiNorHost.h"
#include "sim/spi/SpiNorPart.h"
#include "sim/spi/SpiNorProtection.h"
#include "sim/uefi/SpiFlashDriver.h"
#include "tools/flash/FlashProgrammer.h"

namespace lvdsdxe {
namespace {

using Opcodes = std::set<uint8_t>;

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// One part on a machine of its own, every command recorded.
struct Side {
  Side(const char* name, sim::FlashPartPowerUp power_up, sim::FlashPartFaults faults = {})
      : part(*sim::FindFlashPart(name), machine, std::move(faults), power_up) {
    part.SetCommandSink(&recorder);
  }
  ~Side() { part.SetCommandSink(nullptr); }
  Opcodes Kinds() const {
    Opcodes kinds;
    for (const sim::SpiCommand& c : recorder.log()) kinds.insert(c.opcode);
    return kinds;
  }
  sim::Machine machine;
  sim::SpiCommandRecorder recorder;
  sim::SpiNorPart part;
};

struct SameWrite {
  const char* name;
  const char* part;
  std::optional<uint8_t> status;  // at power-up
  uint64_t offset;
  uint32_t length;
  bool refused;
  Opcodes shown;  // kinds the write must use (or, refused, must not)
};

void PrintTo(const SameWrite& c, std::ostream* out) { *out << c.name; }

class PoliciesAgree : public ::testing::TestWithParam<SameWrite> {};

TEST_P(PoliciesAgree, TheFlashServiceAndTheProgrammerLeaveTheSameBytesWithTheSameCommandKinds) {
  const SameWrite& c = GetParam();
  Side service(c.part, {.status = c.status}), programmer(c.part, {.status = c.status});
  // Bytes around the range that the write must keep, and some that need an erase.
  const uint64_t around = 0x2000;
  const std::vector<uint8_t> before = RandomBytes(c.length + 2 * around, 1);
  const std::vector<uint8_t> data = RandomBytes(c.length, 2);
  for (Side* side : {&service, &programmer}) {
    std::ranges::copy(before, side->part.contents().begin() + (c.offset - around));
    // Offset 0 and the same place in the next 16 MiB tell apart where a 3-byte read at 0 lands.
    side->part.contents()[0] = 0x11;
    if (side->part.contents().size() > 0x1000000) side->part.contents()[0x1000000] = 0x22;
  }

  const sim::SpiDriverCosts costs;
  sim::FixedBuffers buffers;
  const EFI_STATUS status = sim::SpiFlashDriver(service.machine, service.part, costs, buffers).Write(c.offset, data);
  bool programmer_refused = false;
  {
    tool::FlashProgrammer flash(programmer.part, programmer.machine, {});
    try {
      flash.Write(static_cast<uint32_t>(c.offset), data, tool::NoProgress);
    } catch (const tool::FlashOperationError&) {
      programmer_refused = true;
    }
  }
  EXPECT_EQ(status, c.refused ? EFI_DEVICE_ERROR : EFI_SUCCESS);
  EXPECT_EQ(programmer_refused, c.refused);

  std::vector<uint8_t> expected = before;
  if (!c.refused) std::ranges::copy(data, expected.begin() + around);
  for (Side* side : {&service, &programmer}) {
    const auto now = side->part.contents().subspan(c.offset - around, expected.size());
    EXPECT_TRUE(std::ranges::equal(now, expected)) << (side == &service ? "flash service" : "programmer");
    EXPECT_EQ(side->part.selected_die(), 0) << "the die the session found is given back";
    EXPECT_FALSE(side->part.four_byte_mode()) << "and the addressing mode";
    EXPECT_EQ(side->part.Transfer(0x03, std::vector<uint8_t>{0, 0, 0}, 1)[0], side->part.contents()[0])
        << "and the extended address register: a 3-byte read at 0 reaches offset 0";
  }
  EXPECT_TRUE(std::ranges::equal(service.part.contents(), programmer.part.contents()));
  EXPECT_EQ(service.Kinds(), programmer.Kinds());
  for (uint8_t opcode : c.shown) EXPECT_EQ(service.Kinds().contains(opcode), !c.refused) << std::hex << int{opcode};
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PoliciesAgree,
    ::testing::Values(
        // Across the line between the dies: die 0 above 16 MiB by 4-byte opcodes, die 1 from 0
        // by 3-byte ones, each chosen by die select.
        SameWrite{"TwoDies", "Winbond W25M512JV", {}, 0x1FFF800, 0x1800, false, {0xC2, 0x13, 0x12, 0x21, 0x03, 0x02, 0x20}},
        // No 4-byte opcodes: 4-byte mode for the upper 16 MiB, and out of it afterwards.
        SameWrite{"FourByteMode", "Winbond W25Q256FV", {}, 0x1800100, 0x1F00, false, {0xB7, 0x03, 0x20, 0x02, 0xE9}},
        // BP0 set: the top 256 KiB protected; a write into it changes nothing, one below it goes.
        SameWrite{"ProtectedTop", "Winbond W25Q128JV", 0x04, 0xFBF800, 0x1000, true, {0x06, 0x20, 0x02}},
        SameWrite{"BelowTheProtection", "Winbond W25Q128JV", 0x04, 0x10000, 0x1000, false, {0x35, 0x06, 0x20, 0x02}}),
    [](const auto& info) { return std::string(info.param.name); });

// A wait policy that gives up after `reads` busy status reads, 1 ms apart.
class CountedWait final : public sim::SpiNorReadyWait {
 public:
  uint64_t Begin(uint64_t, uint64_t) override {
    left_ = 100;
    return 0;
  }
  std::optional<uint64_t> Next() override {
    if (left_-- == 0) return std::nullopt;
    return 1'000'000;
  }

 private:
  unsigned left_ = 0;
};

struct FailedErase {
  const char* name;
  const char* part;
  std::optional<uint8_t> status;
  sim::FlashPartFaults faults;
  sim::SpiNorError error;
  std::vector<uint8_t> tail;  // the last commands, in order
};

void PrintTo(const FailedErase& c, std::ostream* out) { *out << c.name; }

class LayerErrors : public ::testing::TestWithParam<FailedErase> {};

TEST_P(LayerErrors, AFailedEraseSaysWhyAndLeavesThePartReadyForTheNext) {
  const FailedErase& c = GetParam();
  Side side(c.part, {.status = c.status}, c.faults);
  CountedWait wait;
  const sim::SpiNorBus bus;
  sim::SpiNorHost host(side.part, side.machine, bus, wait);
  const sim::SpiNorOutcome outcome = host.Erase(*host.erases().unit(), 0);
  EXPECT_EQ(outcome.error, c.error);
  const sim::SpiCommandLog& log = side.recorder.log();
  ASSERT_GE(log.size(), c.tail.size());
  for (size_t i = 0; i < c.tail.size(); ++i) EXPECT_EQ(log[log.size() - c.tail.size() + i].opcode, c.tail[i]) << i;
  if (c.error == sim::SpiNorError::kWriteError) {
    EXPECT_FALSE(side.part.busy()) << "the error state is cleared";
    if (side.part.datasheet().write_error_report == sim::WriteErrorReport::kFlagStatus) {
      EXPECT_EQ(side.part.Transfer(0x70, {}, 1)[0] & 0x32, 0) << "no flag status error left";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LayerErrors,
    ::testing::Values(
        // Spansion holds busy with E_ERR after a refused erase until Clear Status.
        FailedErase{"SpansionErrorBits", "Spansion S25FL256S", 0x1C, {}, sim::SpiNorError::kWriteError, {0x05, 0x30}},
        // Micron tells it in the flag status register, cleared by 0x50.
        FailedErase{"MicronFlagStatus", "Micron N25Q256A", 0x5C, {}, sim::SpiNorError::kWriteError, {0x05, 0x70, 0x50}},
        FailedErase{"NoWriteEnable", "Winbond W25Q128JV", {}, {.ignored_opcodes = {0x06}},
                    sim::SpiNorError::kWriteEnableRefused, {0x06, 0x05}},
        FailedErase{"NeverReady", "Winbond W25Q128JV", {}, {.never_ready = true}, sim::SpiNorError::kBusy, {0x05}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpiNorHost, WithoutFourByteOpcodesOrModeTheExtendedAddressRegisterReachesTheUpperHalfOrNothingDoes) {
  // W25Q256FV without 4-byte mode: above 16 MiB only its extended address register (0xC5,
  // after write enable) reaches, and the session sets it back to 0; without it nothing does.
  for (const bool register_kept : {true, false}) {
    sim::FlashPartDatasheet sheet = *sim::FindFlashPart("Winbond W25Q256FV");
    sheet.enter_4byte = sheet.exit_4byte = 0;
    sheet.extended_address_register = register_kept;
    sim::Machine machine;
    sim::SpiNorPart part(sheet, machine);
    part.contents()[0x10] = 0x5A;
    part.contents()[0x1000010] = 0xA5;
    sim::SpiCommandRecorder recorder;
    part.SetCommandSink(&recorder);
    CountedWait wait;
    const sim::SpiNorBus bus;
    uint8_t low = 0, high = 0;
    sim::SpiNorOutcome outcome;
    {
      sim::SpiNorHost host(part, machine, bus, wait);
      EXPECT_TRUE(host.Read(0x10, {&low, 1}).ok());
      outcome = host.Read(0x1000010, {&high, 1});
    }
    part.SetCommandSink(nullptr);
    EXPECT_EQ(low, 0x5A);
    if (register_kept) {
      EXPECT_TRUE(outcome.ok());
      EXPECT_EQ(high, 0xA5);
      std::vector<std::pair<uint8_t, std::vector<uint8_t>>> commands;
      for (const sim::SpiCommand& c : recorder.log()) {
        commands.emplace_back(c.opcode, std::vector<uint8_t>(c.sent.begin(), c.sent.end()));
      }
      using C = std::vector<std::pair<uint8_t, std::vector<uint8_t>>>;
      EXPECT_EQ(commands, (C{{0x03, {0x00, 0x00, 0x10}}, {0x06, {}}, {0xC5, {0x01}}, {0x03, {0x00, 0x00, 0x10}},
                             {0x06, {}}, {0xC5, {0x00}}}));
      EXPECT_EQ(part.Transfer(0xC8, {}, 1)[0], 0x00);
    } else {
      EXPECT_EQ(outcome.error, sim::SpiNorError::kUnreachable);
      EXPECT_EQ(high, 0x00) << "not the byte 16 MiB lower";
    }
  }
}

TEST(SpiNorHost, ReadsTheProtectionOfAtmelSectorsOneByOneWhenSomeAreProtected) {
  Side side("Atmel AT25DF081", {});
  // Every sector powers up protected; unprotect the second 64 KiB one (write enable, 0x39).
  side.part.Transfer(0x06, {}, 0);
  side.part.Transfer(0x39, std::vector<uint8_t>{0x01, 0x00, 0x00}, 0);
  CountedWait wait;
  const sim::SpiNorBus bus;
  sim::SpiNorHost host(side.part, side.machine, bus, wait);
  EXPECT_TRUE(host.CheckWritable(0x10000, 0x10000).ok());
  sim::SpiNorProtection protection;
  EXPECT_EQ(host.CheckWritable(0x18000, 0x10000, &protection).error, sim::SpiNorError::kProtected);
  EXPECT_EQ(protection.range, (sim::SpiNorRange{0x20000, 0x10000})) << "the first protected sector of the range";
}

TEST(SpiNorHost, TheProgrammerUnlocksAPartThatPowersUpLockedOnceASession) {
  Side side("SST 26VF064B", {});
  const std::vector<uint8_t> data = RandomBytes(0x3000, 3);
  {
    tool::FlashProgrammer flash(side.part, side.machine, {});
    flash.Write(0x7000, data, tool::NoProgress);
    flash.Write(0x20000, data, tool::NoProgress);
  }
  EXPECT_TRUE(std::ranges::equal(side.part.contents().subspan(0x20000, data.size()), data));
  EXPECT_EQ(std::ranges::count(side.recorder.log(), uint8_t{0x98}, &sim::SpiCommand::opcode), 1);
}

// SST26VF032B's block protection register with these bits set, highest byte first (DS20005218,
// Block-Protection Register table: 79-64 the 8 KiB blocks' read/write pairs, the top four from
// 0x3FE000 down, then the bottom four from 0x006000 down; 63 and 62 the top and bottom 32 KiB
// blocks; 61-0 the 64 KiB blocks, 0 at 0x010000).
std::vector<uint8_t> Sst26vf032bRegister(std::initializer_list<unsigned> bits) {
  std::vector<uint8_t> bytes(10, 0x00);
  for (unsigned bit : bits) bytes[9 - bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  return bytes;
}

void WriteRegisterDirectly(sim::SpiNorPart& part, const std::vector<uint8_t>& bytes, bool lock_down = false) {
  part.Transfer(0x06, {}, 0);
  part.Transfer(0x42, bytes, 0);
  if (lock_down) {
    part.Transfer(0x06, {}, 0);
    part.Transfer(0x8D, {}, 0);
  }
}

TEST(SpiNorHost, DecodesTheBlockProtectionRegisterIntoMergedRunsAndRefusesWritesIntoItsLockedBlocks) {
  Side side("SST 26VF032B", {});
  CountedWait wait;
  const sim::SpiNorBus bus;
  sim::SpiNorHost host(side.part, side.machine, bus, wait);
  const sim::SpiNorProtection& at_power_up = host.Protection(0);
  EXPECT_EQ(at_power_up.block_protection,
            (std::vector<uint8_t>{0x55, 0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(at_power_up.write_locked, (std::vector<sim::SpiNorRange>{{0, 0x400000}}));
  EXPECT_TRUE(at_power_up.read_locked.empty());
  host.Unlock();
  EXPECT_TRUE(host.Protection(0).write_locked.empty()) << "read anew after the global unlock";

  // 0x000000 and 0x002000 (one run), 0x020000; the read-lock of 0x3FE000.
  ASSERT_TRUE(host.WriteBlockProtection(Sst26vf032bRegister({64, 66, 1, 79})).ok());
  EXPECT_EQ(host.ReadBlockProtection(), Sst26vf032bRegister({64, 66, 1, 79}));
  const sim::SpiNorProtection& protection = host.Protection(0);
  EXPECT_EQ(protection.write_locked, (std::vector<sim::SpiNorRange>{{0, 0x4000}, {0x20000, 0x10000}}));
  EXPECT_EQ(protection.read_locked, (std::vector<sim::SpiNorRange>{{0x3FE000, 0x2000}}));
  EXPECT_TRUE(host.CheckWritable(0x4000, 0x1C000).ok());
  sim::SpiNorProtection found;
  EXPECT_EQ(host.CheckWritable(0x1F000, 0x2000, &found).error, sim::SpiNorError::kProtected);
  EXPECT_EQ(found.range, (sim::SpiNorRange{0x20000, 0x10000}));
  EXPECT_EQ(sim::DescribeProtection(found),
            "the block protection register reads 0x80050000000000000002, which write-locks 0x0-0x3FFF, 0x20000-0x2FFFF");
}

// Both policies refuse a write that meets a write-locked block before changing anything, the
// unlocked block beside it included; the programmer sends the global unlock first, so only a
// register locked down (LBPR) keeps a block locked for it.
TEST(SpiNorHost, TheFlashServiceAndTheProgrammerRefuseAWriteIntoAWriteLockedBlock) {
  const std::vector<uint8_t> data = RandomBytes(0x2000, 4);
  const sim::SpiDriverCosts costs;
  sim::FixedBuffers buffers;
  Side service("SST 26VF032B", {});
  const std::vector<uint8_t> before(service.part.contents().begin(), service.part.contents().end());
  EXPECT_EQ(sim::SpiFlashDriver(service.machine, service.part, costs, buffers).Write(0x10000, data), EFI_DEVICE_ERROR)
      << "every block is write-locked at power-up";
  WriteRegisterDirectly(service.part, Sst26vf032bRegister({1}));
  EXPECT_EQ(sim::SpiFlashDriver(service.machine, service.part, costs, buffers).Write(0x1F000, data), EFI_DEVICE_ERROR);
  EXPECT_TRUE(std::ranges::equal(service.part.contents(), before));
  for (uint8_t opcode : {0x02, 0x20, 0xD8}) EXPECT_FALSE(service.Kinds().contains(opcode)) << std::hex << int{opcode};
  EXPECT_EQ(sim::SpiFlashDriver(service.machine, service.part, costs, buffers).Write(0x10000, data), EFI_SUCCESS);

  Side programmer("SST 26VF032B", {});
  WriteRegisterDirectly(programmer.part, Sst26vf032bRegister({1}), true);
  tool::FlashProgrammer flash(programmer.part, programmer.machine, {});
  try {
    flash.Write(0x1F000, data, tool::NoProgress);
    ADD_FAILURE() << "the write into 0x20000 went through";
  } catch (const tool::FlashOperationError& error) {
    EXPECT_NE(std::string(error.what()).find("which write-locks 0x20000-0x2FFFF; nothing was changed"), std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(std::ranges::equal(programmer.part.contents(), before));
  flash.Write(0x10000, data, tool::NoProgress);
  EXPECT_TRUE(std::ranges::equal(programmer.part.contents().subspan(0x10000, data.size()), data));
}

// A read-locked block does not give its data: both policies fail a read that meets one rather
// than hand back other bytes, and read the blocks beside it.
TEST(SpiNorHost, TheFlashServiceAndTheProgrammerRefuseToReadAReadLockedBlock) {
  const sim::SpiDriverCosts costs;
  sim::FixedBuffers buffers;
  std::vector<uint8_t> out(0x2000);
  Side service("SST 26VF032B", {});
  std::ranges::fill(service.part.contents(), 0x5A);
  WriteRegisterDirectly(service.part, Sst26vf032bRegister({79}));  // the read-lock of 0x3FE000
  sim::SpiFlashDriver driver(service.machine, service.part, costs, buffers);
  EXPECT_EQ(driver.Read(0x3FD000, out.size()).status, EFI_DEVICE_ERROR);
  const sim::SpiFlashRead beside = driver.Read(0x3FC000, out.size());
  EXPECT_EQ(beside.status, EFI_SUCCESS);
  EXPECT_TRUE(std::ranges::equal(beside.bytes, std::vector<uint8_t>(out.size(), 0x5A)));

  Side programmer("SST 26VF032B", {});
  WriteRegisterDirectly(programmer.part, Sst26vf032bRegister({79}));
  tool::FlashProgrammer flash(programmer.part, programmer.machine, {});
  try {
    flash.Read(0x3FD000, out, tool::NoProgress);
    ADD_FAILURE() << "a read of a read-locked block succeeded";
  } catch (const tool::FlashOperationError& error) {
    EXPECT_NE(std::string(error.what()).find("0x3FD000-0x3FEFFF is read-locked: the block protection register reads "
                                             "0x80000000000000000000, which read-locks 0x3FE000-0x3FFFFF"),
              std::string::npos)
        << error.what();
  }
}

struct Decoded {
  const char* part;
  uint16_t word;
  sim::SpiNorRange range;
  bool some_sectors = false;
};

TEST(SpiNorProtection, DecodesTheStatusWordAsTheDatasheetsTablesHaveIt) {
  constexpr uint64_t k1M = 0x100000, k16M = 0x1000000, k32M = 0x2000000;
  // W25Q128JV: BP2-0 bits 2-4, TB bit 5, SEC bit 6, CMP register 2 bit 6; W25Q256JV: BP3-0
  // bits 2-5, TB bit 6 (the datasheets' status register protection tables). AT25DF: status
  // bits 3-2 tell no, some or all sectors protected (AT25DF081 datasheet 10.1).
  for (const Decoded& c : std::vector<Decoded>{
           {"Winbond W25Q128JV", 0x0000, {}},
           {"Winbond W25Q128JV", 0x0004, {k16M - 0x40000, 0x40000}},  // upper 1/64
           {"Winbond W25Q128JV", 0x0018, {k16M / 2, k16M / 2}},       // upper 1/2
           {"Winbond W25Q128JV", 0x001C, {0, k16M}},
           {"Winbond W25Q128JV", 0x0024, {0, 0x40000}},               // lower 1/64
           {"Winbond W25Q128JV", 0x0044, {k16M - 0x1000, 0x1000}},    // upper 4 KiB
           {"Winbond W25Q128JV", 0x0050, {k16M - 0x8000, 0x8000}},    // upper 32 KiB
           {"Winbond W25Q128JV", 0x0058, {k16M - 0x8000, 0x8000}},    // and no more
           {"Winbond W25Q128JV", 0x0064, {0, 0x1000}},                // lower 4 KiB
           {"Winbond W25Q128JV", 0x4004, {0, k16M - 0x40000}},        // lower 63/64
           {"Winbond W25Q128JV", 0x4000, {0, k16M}},
           {"Winbond W25Q128JV", 0x401C, {}},
           {"Winbond W25Q256JV", 0x0004, {k32M - 0x10000, 0x10000}},  // upper 64 KiB
           {"Winbond W25Q256JV", 0x0044, {0, 0x10000}},
           {"Winbond W25Q256JV", 0x0020, {k32M - 0x800000, 0x800000}},  // BP3 alone: 8 MiB
           {"Winbond W25Q256JV", 0x0028, {0, k32M}},
           {"Atmel AT25DF081", 0x000C, {0, k1M}},
           {"Atmel AT25DF081", 0x0004, {}, true},
           {"Atmel AT25DF081", 0x0010, {}},
       }) {
    const sim::FlashPartDatasheet& part = *sim::FindFlashPart(c.part);
    sim::SpiNorStatusWord status{static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8)};
    const sim::SpiNorProtection decoded = sim::DecodeProtection(part, status);
    EXPECT_EQ(decoded.range, c.range) << c.part << " " << std::hex << c.word << ": " << decoded.range.first << "+"
                                      << decoded.range.length;
    EXPECT_EQ(decoded.some_sectors, c.some_sectors) << c.part << " " << std::hex << c.word;
  }
}

}  // namespace
}  // namespace lvdsdxe
