// What whole flash operations through the firmware cost in the simulation, pinned to recorded
// figures: the commands, bus bytes and virtual time of a program, an erase and a read, and a
// digest of every command with the time the part took it. The simulation may get faster; none
// of these may move.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "core/ModuleEntry.h"
#include "sim/Board.h"
#include "sim/spi/SpiTraffic.h"

namespace lvdsdxe {
namespace {

// FNV-1a over every command: its time, path, opcode, busy flag and bytes.
class CommandDigest final : public sim::SpiCommandSink {
 public:
  void Take(const sim::SpiCommandView& c) override {
    Mix(c.time_ns);
    Mix(static_cast<uint64_t>(c.path) << 16 | uint64_t{c.opcode} << 8 | (c.busy ? 1 : 0));
    for (uint8_t byte : c.sent) Mix(byte);
    Mix(0x100);  // keeps the sent bytes apart from the received ones
    for (uint8_t byte : c.received) Mix(byte);
  }
  uint64_t value() const { return hash_; }

 private:
  void Mix(uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((word >> (8 * i)) & 0xFF)) * 0x100000001B3;
    }
  }
  uint64_t hash_ = 0xCBF29CE484222325;
};

struct Cost {
  uint64_t commands;
  uint64_t bus_bytes;
  uint64_t time_ns;
  uint64_t digest;
  bool operator==(const Cost&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cost& c) {
  return out << "{" << c.commands << ", " << c.bus_bytes << ", " << c.time_ns << ", 0x" << std::hex << c.digest
             << std::dec << "}";
}

// A board after the library's start-up, whose operations are measured one at a time.
class MeasuredBoard {
 public:
  explicit MeasuredBoard(sim::BoardConfig config) : board_(std::move(config)), image_(board_.LoadImage()) {
    IMAGE_SYMBOL(image_, RunLibraryStartup)(nullptr, board_.uefi().system_table());
    board_.spi().part().SetCommandSink(&digest_);
  }
  ~MeasuredBoard() { board_.spi().part().SetCommandSink(nullptr); }

  template <typename Operation>
  Cost Measure(Operation&& operation) {
    digest_ = {};
    const sim::SpiTrafficMeter meter(board_.spi().part(), board_.machine());
    operation(image_);
    const sim::SpiTraffic used = meter.Read();
    return {used.commands, used.bus_bytes, used.time_ns, digest_.value()};
  }

 private:
  sim::Board board_;
  sim::FirmwareImage& image_;
  CommandDigest digest_;
};

std::vector<uint8_t> RandomBytes(size_t size) {
  std::vector<uint8_t> data(size);
  std::mt19937 random(16);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

// Program, erase and read back `size` bytes at `address` (Translate as given) on `part`.
std::vector<Cost> ProgramEraseRead(const std::string& part, uint64_t address, uint32_t size, BOOLEAN translate) {
  sim::BoardConfig config;
  config.spi.part = part;
  MeasuredBoard board(config);
  const std::vector<uint8_t> data = RandomBytes(size);
  std::vector<uint8_t> read(size);
  std::vector<Cost> costs;
  costs.push_back(board.Measure([&](sim::FirmwareImage& image) {
    for (uint32_t left = size; left != 0;) {
      const uint32_t at = size - left;
      ASSERT_TRUE(IMAGE_SYMBOL(image, PartProgram)(address + at, data.data() + at, &left, translate) & 1);
    }
  }));
  costs.push_back(board.Measure([&](sim::FirmwareImage& image) {
    uint32_t left = size;
    IMAGE_SYMBOL(image, PartRead)(address, read.data(), &left, translate);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(read, data);
  }));
  costs.push_back(board.Measure([&](sim::FirmwareImage& image) {
    ASSERT_EQ(IMAGE_SYMBOL(image, PartEraseRange)(address, size, translate), EFI_SUCCESS);
  }));
  return costs;
}

TEST(FlashOperationCost, ProgramReadAndEraseThroughTheRom2WindowCostWhatTheyDid) {
  // W25Q128JV on the typical board: 128 KiB from the start of the ROM2 window; reads and the
  // verification copy from the window.
  EXPECT_EQ(ProgramEraseRead("Winbond W25Q128JV", 0xFF000000, 0x20000, TRUE),
            (std::vector<Cost>{{321536, 776192, 833884160, 0x4e0edcd9bf5b4972},
                               {0, 0, 0, 0xcbf29ce484222325},
                               {120486, 240974, 300006260, 0x9ac2e227feb42b03}}));
}

TEST(FlashOperationCost, ProgramReadAndEraseAbove16MiBByCommandsCostWhatTheyDid) {
  // W25Q512JV: 64 KiB at 48 MiB, which no window shows, so reads and verification are 4-byte
  // read commands.
  EXPECT_EQ(ProgramEraseRead("Winbond W25Q512JV", 0x3000000, 0x10000, FALSE),
            (std::vector<Cost>{{163840, 463872, 441374720, 0xe1957ec9e02f4203},
                               {1025, 70658, 21372350, 0xbbc7f10dec901a88},
                               {62294, 193265, 172903150, 0x35aceafc286debfa}}));
}

}  // namespace
}  // namespace lvdsdxe
