// The generic flash part against datasheet behaviour, driven by whole transactions.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/Machine.h"
#include "sim/spi/SpiFlashPart.h"

namespace lvdsdxe {
namespace {

using Bytes = std::vector<uint8_t>;

// Each test builds a part from its catalogue row on one simulated machine, then drives it through
// Send as a bus host would. The helpers on top of Send add the write enable, the address bytes and
// the wait that a program or erase needs. Simulated time moves only when a test or WaitReady
// advances the machine. Results are checked by bus reads, or through contents(), which reaches the
// array without any command and so sets up or inspects bytes that protection would keep from a
// program or erase.
class SpiFlashPartTest : public ::testing::Test {
 protected:
  // Replaces the part of an earlier call, so one test can go through several parts; a reference
  // from that earlier call is then no longer valid. The machine and its clock carry on. The name
  // must be in the catalogue.
  sim::SpiFlashPart& Make(const char* name, sim::FlashPartFaults faults = {},
                          sim::FlashPartPowerUp power_up = {}) {
    const sim::FlashPartDatasheet* datasheet = sim::FindFlashPart(name);
    EXPECT_NE(datasheet, nullptr) << name;
    part_.emplace(*datasheet, machine_, std::move(faults), power_up);
    return *part_;
  }
  // Address bytes are part of `sent`; the opcode is not. The result holds the `rx` bytes read
  // after them, 0xFF where the part drives nothing.
  Bytes Send(uint8_t opcode, Bytes sent = {}, size_t rx = 0) {
    return part_->Transfer(opcode, sent, rx);
  }
  uint8_t Status() { return Send(0x05, {}, 1)[0]; }
  // Steps the clock 1 ms at a time until the busy bit clears. A part made with never_ready would
  // keep this looping forever, so tests of that fault send their commands directly.
  void WaitReady() {
    while (Status() & sim::SpiFlashPart::kStatusBusy) machine_.Advance(1'000'000);
  }
  // Sends write enable first because a finished program clears the latch. The address goes out
  // highest byte first: 0x20FE with three bytes is 00 20 FE.
  void Program(uint32_t address, Bytes data, unsigned address_bytes = 3) {
    Send(0x06);
    Bytes sent;
    for (unsigned i = address_bytes; i-- > 0;) sent.push_back(static_cast<uint8_t>(address >> (8 * i)));
    sent.insert(sent.end(), data.begin(), data.end());
    // Outside 4-byte mode 0x02 would take the fourth address byte as data, so a 4-byte address
    // needs 0x12 there. In 4-byte mode 0x02 itself takes four.
    Send(address_bytes == 4 && !part_->four_byte_mode() ? 0x12 : 0x02, sent);
    WaitReady();
  }
  // The address is three bytes whatever the mode, so this reaches only the first 16 MiB and is not
  // for a part in 4-byte mode.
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

  // Declared before part_, which is built on it, so that the part is destroyed first.
  sim::Machine machine_;
  std::optional<sim::SpiFlashPart> part_;
};

TEST_F(SpiFlashPartTest, IdentificationAnswers) {
  Make("Winbond W25Q128JV");
  EXPECT_EQ(Send(0x9F, {}, 3), (Bytes{0xEF, 0x40, 0x18}));
  EXPECT_EQ(Send(0x90, {}, 2), (Bytes{0xEF, 0x17}));
  // An SST 25LF knows no 0x9F: nothing drives the bus.
  Make("SST 25LF080A");
  EXPECT_EQ(Send(0x9F, {}, 3), (Bytes{0xFF, 0xFF, 0xFF}));
  // Asking for three bytes shows that the two-byte answer repeats.
  EXPECT_EQ(Send(0x90, {}, 3), (Bytes{0xBF, 0x80, 0xBF}));
}

TEST_F(SpiFlashPartTest, ProgramNeedsWriteEnableOnlyClearsBitsAndWrapsInThePage) {
  Make("Winbond W25Q128JV");
  Send(0x02, {0x00, 0x10, 0x00, 0x12});  // no write enable: ignored
  EXPECT_EQ(Read(0x1000, 1), Bytes{0xFF});
  Program(0x1000, {0xF0, 0x0F});
  Program(0x1000, {0x3C, 0xFF});
  // Programming ANDs into the array: 0xF0 & 0x3C = 0x30, and 0x0F & 0xFF leaves 0x0F.
  EXPECT_EQ(Read(0x1000, 2), (Bytes{0x30, 0x0F}));
  EXPECT_FALSE(Status() & sim::SpiFlashPart::kStatusWriteEnable) << "a program clears the latch";
  // Four bytes at page offset 0xFE: the last two land at the start of the same page.
  Program(0x20FE, {1, 2, 3, 4});
  EXPECT_EQ(Read(0x20FE, 2), (Bytes{1, 2}));
  EXPECT_EQ(Read(0x2000, 3), (Bytes{3, 4, 0xFF}));
  EXPECT_EQ(Read(0x2100, 1), Bytes{0xFF});
}

TEST_F(SpiFlashPartTest, ByteProgramPartsTakeOnlyTheFirstByte) {
  // Status 0 at power-up rules out block protection as the reason the second byte stays 0xFF.
  Make("SST 25VF080B", {}, {.status = 0});
  Program(0x10, {0x11, 0x22});
  EXPECT_EQ(Read(0x10, 2), (Bytes{0x11, 0xFF}));
}

TEST_F(SpiFlashPartTest, EraseCommandsSetTheirAlignedBlockToFF) {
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
    // Starts from zeros so that erased bytes stand out and both neighbours can be checked.
    std::ranges::fill(part_->contents(), 0x00);
    // With a size of 0x1000 this is 0x3005: 0x3000-0x3FFF must turn to 0xFF, while 0x2FFF and
    // 0x4000 stay 0.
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

TEST_F(SpiFlashPartTest, WriteInProgressLastsTheDatasheetTimeAndBlocksOtherCommands) {
  Make("Winbond W25Q128JV");
  Send(0x06);
  Send(0x20, {0, 0, 0});
  // Busy (bit 0) and the write-enable latch (bit 1) both stay set while the erase runs.
  EXPECT_EQ(Status() & 0x03, 0x03);
  EXPECT_EQ(Send(0x9F, {}, 1), Bytes{0xFF}) << "a busy part takes only status reads";
  // The erase must still run after 44 ms and be over at 45 ms.
  machine_.Advance(44'000'000);
  EXPECT_TRUE(part_->busy());
  machine_.Advance(1'000'000);
  EXPECT_EQ(Status(), 0x00) << "the finished erase cleared the write-enable latch";
}

TEST_F(SpiFlashPartTest, StatusWriteAndBlockProtection) {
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
  // 256 KiB is 0x40000, so in 16 MiB the protected range starts at 0x1000000 - 0x40000 = 0xFC0000;
  // the checks below take the bytes on either side of that edge.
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

TEST_F(SpiFlashPartTest, PartSpecificStatusWriteRules) {
  // SST: 0x50 arms the status write; it stays armed for the next command only.
  Make("SST 25VF016B");
  EXPECT_EQ(Status(), 0x1C) << "sold protected";
  Send(0x50);
  Send(0x01, {0x00});
  EXPECT_EQ(Status(), 0x00);
  Send(0x50);
  // This status read uses up the arming, so the write of 0x1C after it is ignored and the status
  // stays 0.
  Send(0x05, {}, 1);
  Send(0x01, {0x1C});
  EXPECT_EQ(Status(), 0x00);
  // Atmel: bit 4 (write-protect pin) is read-only, clearing bits 2-3 unprotects all.
  Make("Atmel AT25DF641");
  EXPECT_TRUE(part_->IsProtected(0));
  Send(0x06);
  Send(0x01, {0x10});
  EXPECT_EQ(Status(), 0x10);
  EXPECT_FALSE(part_->IsProtected(0));
  // Micron: BP3 sits in bit 6, beside TB.
  Make("Micron N25Q256A", {}, {.status = 0x40});
  // Bit 6 alone must count as a protection level. Taken as TB it would leave a level of 0, and
  // nothing would be protected.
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

TEST_F(SpiFlashPartTest, ThreeAndFourByteAddressing) {
  Make("Winbond W25Q256JV");
  // The two addresses share their low 24 bits and lie 16 MiB apart, so the byte read back tells
  // which half a command reached.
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
  // No write enable precedes this one, so the mode must not change; the same opcode after 0x06
  // switches it.
  Send(0xB7);
  EXPECT_FALSE(part_->four_byte_mode());
  Send(0x06);
  Send(0xB7);
  EXPECT_EQ(Send(0x70, {}, 1), Bytes{0x01});
  Make("Winbond W25Q128JV");
  EXPECT_EQ(Send(0x13, {0, 0, 0, 0}, 1), Bytes{0xFF});
}

TEST_F(SpiFlashPartTest, ReadsWrapAtTheEndAndIgnoreAddressBitsAboveTheSize) {
  Make("SST 25VF080B");
  part_->contents()[0] = 0x01;
  part_->contents()[0xFFFFF] = 0xFE;
  EXPECT_EQ(Read(0xFFFFF, 2), (Bytes{0xFE, 0x01}));
  // The part holds 1 MiB, so 0x300000 modulo 0x100000 is 0 and the byte at offset 0 comes back.
  EXPECT_EQ(Read(0x300000, 1), Bytes{0x01});
}

TEST_F(SpiFlashPartTest, Faults) {
  // At 0x10 the mask 0x81 holds bits 7 and 0 at the value 0x01: bit 7 stuck at 0, bit 0 at 1.
  // Erased 0xFF therefore reads 0x7F, and a programmed 0x00 reads 0x01.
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
  // Sent directly because Program would wait for a ready state that never comes. Even 10 s of
  // simulated time leaves the part busy.
  Send(0x02, {0, 0, 0, 0x00});
  machine_.Advance(10'000'000'000);
  EXPECT_TRUE(Status() & sim::SpiFlashPart::kStatusBusy);
}

TEST_F(SpiFlashPartTest, EveryCommandIsCountedAndGoesToTheSinkInOrder) {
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
  // Opcode, sent and received bytes all count: 1+1 for the status read, 1 for write enable, 1+3+2
  // for the read. The totals include the command sent before the sink was set, which the log
  // lacks.
  EXPECT_EQ(counts.bus_bytes, 2u + 1u + 6u);
  EXPECT_EQ(counts.by_opcode[0x05], 1u);
  EXPECT_EQ(counts.by_opcode[0x03], 1u);
}

}  // namespace
}  // namespace lvdsdxe
