// SPI command execution against the simulated controller and part: the transfer shapes that
// reach the part, the register writes that start a command, the bounded waits in virtual time,
// and the PSP mailbox path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <algorithm>
#include <map>
#include <functional>
#include <span>
#include <string>

#include <fmt/format.h>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressingMode.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiPartProtection.h"
#include "core/TscTimer.h"
#include "tests/support/SpiBoard.h"

namespace lvdsdxe {
namespace {

using test::Address;
using test::Command;
using test::SpiBoard;

// Recorded maps its recorder at this address, so it has to be where the image addresses the
// controller; otherwise no register access would be recorded.
constexpr uint64_t kControllerBase = 0xFEC10000;

// Sits in front of the controller and records every register write, and counts the reads, by
// offset.
class RegisterRecorder final : public sim::MmioDevice {
 public:
  // The defaulted comparison lets a test compare a whole list of writes, order included, in one
  // EXPECT_EQ. The access width is not kept, so such a comparison says nothing about it.
  struct Access {
    uint64_t offset;
    bool write;
    uint64_t value;
    bool operator==(const Access&) const = default;
  };
  explicit RegisterRecorder(sim::MmioDevice& controller) : controller_(controller) {}
  uint64_t Read(uint64_t offset, unsigned width) override {
    ++reads[offset];
    return controller_.Read(offset, width);
  }
  void Write(uint64_t offset, unsigned width, uint64_t value) override {
    writes.push_back({offset, true, value});
    controller_.Write(offset, width, value);
  }
  std::vector<Access> writes;
  // Reads are only counted, because the polling loops make hundreds of them. The counts add up
  // over calls, so a test clears the map right before the call it measures.
  std::map<uint64_t, size_t> reads;

 private:
  sim::MmioDevice& controller_;
};

// The SpiBoard base is built first, so the controller exists when the recorder takes its
// reference. The constructor body then swaps the mapping, and from there the image's accesses
// reach the controller through the recorder.
struct Recorded : SpiBoard {
  explicit Recorded(const sim::SpiSubsystemConfig& config = {}) : SpiBoard(config), recorder(spi.controller()) {
    machine.memory().Unmap("spi-controller");
    machine.memory().MapDevice("recorded-spi-controller", kControllerBase, 0x100, recorder);
  }
  RegisterRecorder recorder;
};

// The count tx covers the address bytes and the data that follows them, but not the opcode: a
// program of 64 bytes with a 4-byte address passes 68. A plain read with a 3-byte address passes
// tx 3 and puts the data length in rx.
EFI_STATUS Execute(SpiBoard& board, uint8_t opcode, uint8_t tx, uint8_t rx, uint8_t address_bytes,
                   uint64_t address, uint8_t* data, BOOLEAN wait) {
  return IMAGE_SYMBOL(board.image, SpiExecuteCommand)(opcode, tx, rx, address_bytes, address, data,
                                                      wait);
}

TEST(SpiExecuteCommand, WriteEnableWritesOnlyTheOpcodeTheCountsAndTheExecuteBit) {
  sim::SpiSubsystemConfig config;
  // The registers are little-endian, so the top byte of the value at 0x44 is register 0x47, here
  // 0x15. Setting bit 7 gives 0x15 | 0x80 = 0x95, the last write expected below.
  config.controller.registers[0x44] = 0x15000000;  // register 0x47 holds other bits
  Recorded board(config);
  EXPECT_EQ(Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0), EFI_SUCCESS);
  using Access = RegisterRecorder::Access;
  // The order matters as well as the values: the write to 0x47 starts the command, so the opcode
  // and both counts have to be in place before it. No write goes to the FIFO because there is
  // neither address nor data.
  EXPECT_EQ(board.recorder.writes, (std::vector<Access>{{0x45, true, 0x06},
                                                        {0x48, true, 0},
                                                        {0x4B, true, 0},
                                                        {0x47, true, 0x95}}))
      << "the start sets bit 7 of 0x47 and keeps its other bits";
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x06, {}, 0}}));
}

// The FIFO bytes each command wrote at or past its transmit count, as "opcode: FIFO byte (TxCount)":
// a command's transmitted bytes are FIFO bytes 0 to TxCount - 1, and it writes no other.
std::vector<std::string> FifoWritesPastTxCount(const std::vector<RegisterRecorder::Access>& writes) {
  std::vector<std::string> found;
  uint64_t opcode = 0, tx = 0;
  std::vector<uint64_t> fifo;
  for (const auto& w : writes) {
    if (w.offset == 0x45) opcode = w.value;
    if (w.offset == 0x48) tx = w.value;
    if (w.offset >= 0x80) fifo.push_back(w.offset - 0x80);
    if (w.offset != 0x47 || (w.value & 0x80) == 0) continue;
    for (uint64_t index : fifo) {
      if (index >= tx) found.push_back(fmt::format("{:02X}: FIFO byte {} ({})", opcode, index, tx));
    }
    fifo.clear();
  }
  return found;
}

// Every library path that sends a command with no transmit bytes: the mode switches with the
// write enable and disable around them, the write enable before a status write, an erase and a
// program, the SST global unlock, Spansion's clear status after a refused program, and the status
// reads of each wait, of the protection code and the addressing-mode probe.
TEST(SpiExecuteCommand, ACommandWithNoTransmitBytesWritesNoFifoByte) {
  using Image = sim::FirmwareImage;
  struct Case {
    const char* what;
    sim::SpiSubsystemConfig config;
    std::function<void(Image&)> run;  // after the start-up
  };
  const auto unprotect = [](Image& image) { IMAGE_SYMBOL(image, PartUnprotect)(); };
  const auto erase_and_program = [](Image& image) {
    const uint8_t data[4] = {1, 2, 3, 4};
    UINT32 size = sizeof data;
    EXPECT_EQ(IMAGE_SYMBOL(image, PartEraseRange)(0, 0x1000, FALSE), EFI_SUCCESS);
    EXPECT_TRUE(IMAGE_SYMBOL(image, PartProgram)(0, data, &size, FALSE));
  };
  const Case cases[] = {
      {"Micron start-up without ROM3: 06 E9 04", test::WithoutRom3({.part = "Micron MT25QL256ABA"}), [](Image&) {}},
      {"Micron start-up with ROM3: 06 B7 04", {.part = "Micron MT25QL256ABA"}, [](Image&) {}},
      {"status write after 06", {.power_up = {.status = 0x1C}}, unprotect},
      {"SST 26VF global unlock: 06 98", {.part = "SST 26VF032B"}, unprotect},
      {"erase and program after 06", {}, erase_and_program},
      {"erase and program above 16 MiB: the mode probe 15", {.part = "Winbond W25Q256JV"}, erase_and_program},
      {"the slow-write wait's status reads", {},
       [](Image& image) {
         IMAGE_SYMBOL(image, SpiExecuteCommand)(0x06, 0, 0, 0, 0, nullptr, 0);
         IMAGE_SYMBOL(image, SpiExecuteCommand)(0x20, 3, 0, 3, 0, nullptr, 0);
         EXPECT_EQ(IMAGE_SYMBOL(image, SpiWaitForSlowWrite)(), EFI_SUCCESS);
       }},
      {"Spansion refused program, then 30", {.part = "Spansion S25FL128S", .power_up = {.status = 0x1C}},
       [](Image& image) {
         const uint8_t data = 0;
         UINT32 size = 1;
         EXPECT_FALSE(IMAGE_SYMBOL(image, PartProgram)(0, &data, &size, FALSE));
       }},
  };
  for (const Case& c : cases) {
    Recorded board(c.config);
    IMAGE_SYMBOL(board.image, SpiFlashLibraryStartup)();
    c.run(board.image);
    EXPECT_EQ(FifoWritesPastTxCount(board.recorder.writes), std::vector<std::string>{}) << c.what;
  }
}

TEST(SpiExecuteCommand, SendsAddressMostSignificantFirstThenDataAndReceivesAfterThem) {
  Recorded board(sim::SpiSubsystemConfig{.part = "Winbond W25Q256JV"});
  const auto contents = board.spi.part().contents();
  // The largest value is 63 * 3 = 189, so no two of the 64 bytes are equal and a shifted or
  // swapped byte would show in the comparison.
  for (size_t i = 0; i < 64; ++i) contents[0x123400 + i] = static_cast<uint8_t>(i * 3);

  // A 3-byte-address read of 64 bytes: the received bytes come from FIFO byte 3 on.
  std::array<uint8_t, 64> read{};
  Execute(board, 0x03, 3, 64, 3, 0x00123400, read.data(), 0);
  EXPECT_EQ(0, std::memcmp(read.data(), &contents[0x123400], 64));
  std::vector<RegisterRecorder::Access> fifo;
  for (const auto& access : board.recorder.writes) {
    // The FIFO starts at offset 0x80. Finding just three writes there shows that a read sends its
    // address and nothing from the receive buffer.
    if (access.offset >= 0x80) fifo.push_back(access);
  }
  EXPECT_EQ(fifo, (std::vector<RegisterRecorder::Access>{
                      {0x80, true, 0x12}, {0x81, true, 0x34}, {0x82, true, 0x00}}));

  // A 4-byte-address program of 64 bytes: FIFO 0-3 the address, 4-67 the data.
  board.ClearLog();
  std::array<uint8_t, 64> data{};
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 ^ i);
  // A flash part accepts a program only after a write enable, so 0x06 has to come first.
  Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
  // The address lies above 16 MiB, out of reach of three bytes, which is why the test uses a 32
  // MiB part. Waiting here lets the program end before the contents are compared.
  Execute(board, 0x12, 68, 0, 4, 0x01000040, data.data(), 1);
  std::vector<uint8_t> sent = Address(0x01000040, 4);
  sent.insert(sent.end(), data.begin(), data.end());
  EXPECT_EQ(board.Commands(false), (std::vector<Command>{{0x06, {}, 0}, {0x12, sent, 0}}));
  EXPECT_EQ(0, std::memcmp(&contents[0x1000040], data.data(), 64));

  // Only the low AddressBytes bytes of the address go on the bus.
  board.ClearLog();
  // The low three bytes are 0x332211 and go out as 33 22 11; with four, 0x44 comes in front. The
  // upper half of the 64-bit value never appears.
  Execute(board, 0x03, 3, 1, 3, 0xAABBCCDD44332211, read.data(), 0);
  Execute(board, 0x13, 4, 1, 4, 0xAABBCCDD44332211, read.data(), 0);
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x03, {0x33, 0x22, 0x11}, 1},
                                                    {0x13, {0x44, 0x33, 0x22, 0x11}, 1}}));
}

TEST(SpiExecuteCommand, RunsWithoutDataAndWaitsOnlyForAWaitForReadyOfOne) {
  SpiBoard board;
  // With a null data pointer the three answer bytes are still clocked on the bus, as the received
  // count of 3 shows; they are just not copied anywhere.
  Execute(board, 0x9F, 0, 3, 0, 0, nullptr, 0);
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x9F, {}, 3}}));

  // A sector erase leaves the part busy for tens of milliseconds.
  for (BOOLEAN wait : {2, 0}) {
    board.ClearLog();
    Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
    Execute(board, 0x20, 3, 0, 3, 0x1000, nullptr, wait);
    EXPECT_EQ(board.Commands().size(), 2u) << "WaitForReady " << int(wait) << " does not wait";
    // One second of virtual time lets the erase finish, so the next round does not send its
    // commands to a busy part.
    board.machine.Advance(1'000'000'000);
  }
  board.ClearLog();
  Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
  Execute(board, 0x20, 3, 0, 3, 0x1000, nullptr, 1);
  const auto commands = board.Commands();
  // Write enable, erase and at least two status reads: the part was seen busy at least once before
  // it was seen ready.
  ASSERT_GT(commands.size(), 3u);
  for (size_t i = 2; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i], (Command{0x05, {}, 1})) << "the fixed status opcode, one byte";
  }
  EXPECT_FALSE(board.spi.part().busy()) << "the wait ends when the erase has";
}

// Virtual time that one call takes.
template <class Call>
uint64_t Elapsed(SpiBoard& board, Call call) {
  // This status read runs before the clock is sampled, so work done once on first use stays out of
  // the measurement. It also leaves a command in the log and register reads in the recorder, which
  // callers have to allow for.
  IMAGE_SYMBOL(board.image, SpiExecuteCommand)(0x05, 0, 1, 0, 0, nullptr, 0);  // rate derived
  const uint64_t start = board.machine.now_ns();
  call();
  return board.machine.now_ns() - start;
}

TEST(SpiExecuteCommand, WaitsAreBoundedInVirtualTime) {
  {
    Recorded board(sim::SpiSubsystemConfig{.controller = {.busy_forever = true}});
    board.ClearLog();
    const uint64_t ns = Elapsed(board, [&] { Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0); });
    // The lower bound is 255 readings at one microsecond each; the upper one leaves room for the
    // cost of the register accesses.
    EXPECT_GE(ns, 255'000u);
    EXPECT_LT(ns, 300'000u);
    EXPECT_TRUE(board.Commands().empty()) << "a controller busy for 255 readings gets no command";
    // Both commands issued through Elapsed polled 0x4C too, so their readings have to go before a
    // single call can be counted.
    board.recorder.reads.clear();
    Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(board.recorder.reads[0x4C], 255u);
  }
  // These two values sit on either side of the limit: after 254 busy readings the 255th shows idle
  // and the command goes out, while 255 busy readings use up the wait.
  for (uint32_t busy : {254u, 255u}) {
    SpiBoard board(sim::SpiSubsystemConfig{.controller = {.busy_readings = busy}});
    Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(board.Commands().size(), busy < 255 ? 1u : 0u) << "busy for " << busy << " readings";
  }
  {
    Recorded board(sim::SpiSubsystemConfig{.controller = {.execute_never_clears = true}});
    const uint64_t ns = Elapsed(board, [&] { Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0); });
    EXPECT_GE(ns, 255'000u);
    EXPECT_LT(ns, 300'000u);
    board.recorder.reads.clear();
    Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(board.recorder.reads[0x47], 1u + 255) << "the start's read, then 255 readings";
  }
  {
    // Only bit 0 means a write in progress: a part showing every other status bit is ready.
    SpiBoard board(sim::SpiSubsystemConfig{.power_up = {.status = 0xFC}});
    Execute(board, 0x06, 0, 0, 0, 0, nullptr, 1);
    EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x06, {}, 0}, {0x05, {}, 1}}));
  }
  {
    SpiBoard board(sim::SpiSubsystemConfig{.part_faults = {.never_ready = true}});
    Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
    uint8_t byte = 0;
    // The 4 bytes sent are three of address and one of data. Elapsed puts its own status read
    // between the write enable and this program, which accounts for the extra one counted below.
    const uint64_t ns = Elapsed(board, [&] { Execute(board, 0x02, 4, 0, 3, 0, &byte, 1); });
    size_t status_reads = 0;
    for (const Command& c : board.Commands()) status_reads += c.opcode == 0x05;
    EXPECT_EQ(status_reads, 65535u + 1) << "65535 readings after the first one of Elapsed";
    EXPECT_GE(ns, 65535u * 1000);
    EXPECT_LT(ns, 65535u * 20'000);
  }
}

// The longer wait after a wait for ready ran out: 10000 status readings, each followed by 1000
// stalls of one microsecond, so at least 10 s on a part that never gets ready.
TEST(SpiWaitForSlowWrite, ReadsTheStatusOncePerMillisecondTenThousandTimes) {
  SpiBoard board(sim::SpiSubsystemConfig{.part_faults = {.never_ready = true}});
  uint8_t byte = 0;
  Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
  // The program is started without a wait, so the part is already busy when the slow wait is
  // called and the short wait adds no readings.
  Execute(board, 0x02, 4, 0, 3, 0, &byte, 0);
  // The cost of one reading and of 1000 stalls is measured rather than assumed, so the expected
  // gap follows the costs of the simulated machine.
  const uint64_t reading_ns = Elapsed(board, [&] { Execute(board, 0x05, 0, 1, 0, 0, &byte, 0); });
  const uint64_t millisecond_ns = Elapsed(board, [&] {
    for (int i = 0; i < 1000; ++i) IMAGE_SYMBOL(board.image, StallOneMicrosecond)();
  });
  ASSERT_GE(millisecond_ns, 1'000'000u);
  // Drops the set-up commands and those of Elapsed, so that the log holds the readings of the wait
  // alone.
  board.ClearLog();

  EXPECT_EQ(IMAGE_SYMBOL(board.image, SpiWaitForSlowWrite)(), EFI_TIMEOUT);
  EXPECT_EQ(board.Commands(), std::vector<Command>(10000, Command{0x05, {}, 1}));
  const sim::SpiCommandLog& log = board.log();
  for (size_t i = 1; i < log.size(); ++i) {
    const uint64_t gap = log[i].time_ns - log[i - 1].time_ns;
    // The tolerance is a 2000th of 1000 stalls, half of one stall: about 500 ns when a stall takes
    // a microsecond. One stall too many or too few would fail.
    ASSERT_NEAR(static_cast<double>(gap), static_cast<double>(reading_ns + millisecond_ns),
                static_cast<double>(millisecond_ns) / 2000)
        << "reading " << i << ": one reading and 1000 microseconds after the one before";
  }
}

// The PSP mailbox path, with the simulated mailbox service.
struct PspBoard : SpiBoard {
  // The image's mailbox pointer is set to the record of the simulated service, so both work on the
  // same memory. It can be set only after the base has built the service.
  explicit PspBoard(sim::PspMailboxConfig psp = {})
      : SpiBoard(sim::SpiSubsystemConfig{.psp = psp}) {
    *IMAGE_SYMBOL(image, gPspSpiMailbox) = reinterpret_cast<PspSpiMailbox*>(spi.psp()->record());
  }
  // Follows the record's pointer on each call and returns the live buffer, not a copy, so a test
  // sees what the image left there.
  PspSpiCommandBuffer& buffer() {
    return reinterpret_cast<PspSpiMailbox*>(spi.psp()->record())->CommandBuffer;
  }
};

// Looks at raw bytes rather than fields, so gaps between fields and unused data bytes have to be
// zero too.
bool AllZero(const PspSpiCommandBuffer& buffer) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&buffer);
  return std::all_of(bytes, bytes + sizeof buffer, [](uint8_t b) { return b == 0; });
}

TEST(PspSpiExecute, CarriesCommandsThroughTheMailboxAndClearsTheBufferAfterwards) {
  PspBoard board;
  uint8_t id[3] = {};
  Execute(board, 0x9F, 0, 3, 0, 0, id, 0);
  EXPECT_EQ(std::vector<uint8_t>(id, id + 3), (std::vector<uint8_t>{0xEF, 0x40, 0x18}));
  ASSERT_EQ(board.log().size(), 1u);
  EXPECT_EQ(board.log()[0].path, sim::SpiPath::kPspMailbox);
  EXPECT_TRUE(AllZero(board.buffer()));

  board.ClearLog();
  uint8_t data[2] = {0x12, 0x34};
  Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
  Execute(board, 0x02, 5, 0, 3, 0x00ABCDEF, data, 1);
  const auto commands = board.Commands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[1], (Command{0x02, {0xAB, 0xCD, 0xEF, 0x12, 0x34}, 0}));
  EXPECT_EQ(commands.back(), (Command{0x05, {}, 1})) << "waits for the program through the mailbox";
  EXPECT_EQ(board.spi.part().contents()[0xABCDEF], 0x12);
  for (const sim::SpiCommand& c : board.log()) EXPECT_EQ(c.path, sim::SpiPath::kPspMailbox);
}

TEST(PspSpiExecute, HandsOverACommandBufferClearedButForTheCommandAndItsFixedFields) {
  PspBoard board;
  // A nonzero fill makes leftovers visible: a byte the image failed to clear would be handed over
  // as 0xA5.
  std::ranges::fill(std::span(reinterpret_cast<uint8_t*>(&board.buffer()), sizeof(PspSpiCommandBuffer)), 0xA5);
  uint8_t data[2] = {0x77, 0x88};
  Execute(board, 0x03, 5, 2, 3, 0x00123456, data, 0);
  // 324 bytes are 12 of fixed fields and 312 of data.
  std::array<uint8_t, 324> expected{};
  expected[0] = 1;   // Submit
  expected[1] = 1;
  expected[4] = 1;   // the 16-bit 1 at offset 4
  expected[6] = 5;   // TxCount
  expected[7] = 2;   // RxCount
  expected[8] = 0x03;
  const uint8_t sent[] = {0x12, 0x34, 0x56, 0x77, 0x88};
  std::ranges::copy(sent, expected.begin() + 12);
  // The comparison uses what the service was given, since the live buffer is already cleared by
  // the time Execute returns.
  const auto handed_over = board.spi.psp()->handed_over();
  EXPECT_EQ(std::vector<uint8_t>(handed_over.begin(), handed_over.end()),
            std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_TRUE(AllZero(board.buffer())) << "cleared again after the command";
}

TEST(PspSpiExecute, AStatusReadTheMailboxFailsEndsTheWait) {
  PspBoard board(sim::PspMailboxConfig{.good_calls = 1});
  uint8_t byte = 0x00;
  EXPECT_EQ(Execute(board, 0x02, 4, 0, 3, 0, &byte, 1), EFI_SUCCESS);
  // The one good call goes to the program. The status read after it fails and ends the wait at
  // once, instead of running to the 65535 readings of a busy part.
  EXPECT_EQ(board.spi.psp()->calls(), 2u) << "the program, then one status read";
  // The longer wait too: a status read that received nothing does not show a write in progress.
  EXPECT_EQ(IMAGE_SYMBOL(board.image, SpiWaitForSlowWrite)(), EFI_SUCCESS);
  EXPECT_EQ(board.spi.psp()->calls(), 3u);
}

TEST(PspSpiExecute, ReceivesOneByteAndRunsWithoutData) {
  PspBoard board;
  board.spi.part().contents()[0x000100] = 0x5C;
  uint8_t byte = 0;
  Execute(board, 0x03, 3, 1, 3, 0x000100, &byte, 0);
  EXPECT_EQ(byte, 0x5C);
  Execute(board, 0x9F, 0, 3, 0, 0, nullptr, 0);  // nothing to copy the answer to
  EXPECT_EQ(board.Commands(), (std::vector<Command>{{0x03, {0x00, 0x01, 0x00}, 1}, {0x9F, {}, 3}}));
}

TEST(PspSpiExecute, AProbeTheMailboxFailsReadsAsThreeByteAddressing) {
  PspBoard board(sim::PspMailboxConfig{.status = EFI_DEVICE_ERROR});
  // Read from the low byte up, the id is EF 40 19, whose last byte codes 32 MiB. The size alone
  // therefore does not select 4-byte addressing when the probe fails.
  EXPECT_EQ(IMAGE_SYMBOL(board.image, GetAddressMode)(0x1940EF), 3);
}

TEST(PspSpiExecute, AMailboxRecordWithoutUsePspLeavesCommandsOnTheController) {
  PspBoard board(sim::PspMailboxConfig{.use_psp = false});
  Execute(board, 0x06, 0, 0, 0, 0, nullptr, 0);
  ASSERT_EQ(board.log().size(), 1u);
  EXPECT_EQ(board.log()[0].path, sim::SpiPath::kController);
}

TEST(PspSpiExecute, AFailedCommandLeavesItsTracePointReceivesNothingAndKeepsTheBuffer) {
  // One failure to provoke, with the source line and the message its trace point has to leave.
  struct Case {
    sim::PspMailboxConfig psp;
    uint16_t line;
    const char* text;
  };
  // Only the low four bits of the result tell: 9 is no success although its low three bits are 1.
  for (const Case& c : {Case{{.status = EFI_DEVICE_ERROR}, 80, "PspExecuteCommand error: Device Error\r\n"},
                        Case{{.result = 0x0102}, 86, "PspExecuteCommand result: 102\r\n"},
                        Case{{.result = 0x0009}, 86, "PspExecuteCommand result: 9\r\n"}}) {
    PspBoard board(c.psp);
    board.cmos.extended()[0x98] = 1;  // the trace area is initialised
    uint8_t data[2] = {0x5A, 0x5A};
    // The return value reports a wait that ran out, not a failed command, so a caller cannot learn
    // of the failure from it.
    EXPECT_EQ(Execute(board, 0x03, 3, 2, 3, 0x000100, data, 1), EFI_SUCCESS) << "no wait ran out";
    EXPECT_EQ(data[0], 0x5A) << "nothing received";
    EXPECT_EQ(board.spi.psp()->calls(), 1u) << "no status reads after a failure";
    EXPECT_EQ(board.buffer().Opcode, 0x03) << "the failed command stays in the buffer";
    EXPECT_EQ(board.buffer().TxCount, 3);
    // The address 0x000100 is stored as 00 01 00, so its middle byte is at index 1.
    EXPECT_EQ(board.buffer().Data[1], 0x01);

    const auto& cmos = board.cmos.extended();
    // Fifteen characters of the name are stored, from 0xC0 to 0xCE.
    EXPECT_EQ(std::string(cmos.begin() + 0xC0, cmos.begin() + 0xCF), "SpiFchCommandLi");
    // The line number is stored high byte first: 80 is 0x00 at 0x90 and 0x50 at 0x91.
    EXPECT_EQ(cmos[0x90] << 8 | cmos[0x91], c.line);
    EXPECT_EQ(board.machine.trace_texts(), std::vector<std::string>{c.text});
  }
}

TEST(PspSpiExecute, RefusesACommandThatDoesNotFitTheBuffer) {
  PspBoard board;
  std::vector<uint8_t> data(512, 0xEE);
  Execute(board, 0x03, 3, 255, 3, 0, data.data(), 0);  // 312 bytes fit: 3 + 255 does
  EXPECT_EQ(board.spi.psp()->calls(), 1u);
  // The sum is 315, more than 312 although each count fits alone. It also exceeds a byte: cut to 8
  // bits it would be 59 and seem to fit.
  Execute(board, 0x02, 255, 60, 3, 0, data.data(), 0);
  EXPECT_EQ(board.spi.psp()->calls(), 1u) << "255 sent and 60 received bytes would not fit";
  EXPECT_EQ(board.Commands().size(), 1u);
  // The 312 bytes behind the buffer's fixed fields, exactly, fit.
  EXPECT_EQ(Execute(board, 0x0B, 57, 255, 3, 0, data.data(), 0), EFI_SUCCESS);
  EXPECT_EQ(board.spi.psp()->calls(), 2u);
  // 58 + 255 = 313, one byte over the limit. The call still returns success, so the unchanged call
  // count is what shows the refusal.
  EXPECT_EQ(Execute(board, 0x0B, 58, 255, 3, 0, data.data(), 0), EFI_SUCCESS) << "refused, not failed";
  EXPECT_EQ(board.spi.psp()->calls(), 2u);
}

}  // namespace
}  // namespace lvdsdxe
