// The whole board: its default is the typical boot's hardware, a machine fault ends a boot with
// its diagnostic instead of ending the program, a boot that keeps no records judges alike, and
// a kept log keeps what its boot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashPart.h"
#include "sim/Board.h"

namespace lvdsdxe {
namespace {

TEST(DefaultBoard, IdentifiesTheWinbondPartBehindA16MiBRom2WindowWithoutRom3) {
  sim::Board board;
  ASSERT_EQ(board.Boot().status, EFI_SUCCESS);
  sim::FirmwareImage& image = board.image();
  const FlashPartDescriptor& descriptor = *IMAGE_SYMBOL(image, gFlashPartDescriptor);
  ASSERT_EQ(*IMAGE_SYMBOL(image, gFlashPart), &descriptor.Part);
  EXPECT_STREQ(descriptor.Part.Name, "Winbond 25X/Q Series");
  EXPECT_EQ(descriptor.Capacity, 16u << 20);
  EXPECT_EQ(descriptor.JedecId, 0x1840EFu);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRom2WindowBase), 0xFF000000u);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRom2WindowSize), 16u << 20);
  EXPECT_EQ(*IMAGE_SYMBOL(image, gRom3WindowEnabled), 0);
}

TEST(BoardBoot, AMachineFaultEndsTheBootWithItsDiagnostic) {
  sim::BoardConfig config;
  config.pcd.erase(1101);
  sim::Board board(std::move(config));
  const sim::BootResult boot = board.Boot();
  ASSERT_TRUE(boot.fault);
  EXPECT_NE(boot.fault->find("PCD_PROTOCOL.Get8"), std::string::npos) << *boot.fault;
  EXPECT_NE(boot.fault->find("1101"), std::string::npos) << *boot.fault;
  EXPECT_FALSE(boot.setup);
  EXPECT_EQ(boot.leaks.size(), 0u) << "the fault came before any allocation";

  // A faulted boot leaves nothing behind that changes the next one.
  EXPECT_EQ(board.Boot().fault, boot.fault);
}

TEST(BoardBoot, ABootWithoutTheDebugServiceStillReportsNothingAndGoesOn) {
  sim::BoardConfig config;
  config.protocols.debug_service = false;
  config.protocols.pcd = false;
  sim::Board board(std::move(config));
  const sim::BootResult boot = board.Boot();
  EXPECT_EQ(boot.status, EFI_SUCCESS);
  EXPECT_TRUE(boot.debug_service_calls.empty());
  EXPECT_EQ(boot.write_backs, 1u);
}

TEST(BoardBoot, ABootThatKeepsNoRecordsStillCountsAndJudgesAlike) {
  sim::Board board;
  const sim::BoardState fresh = board.ExportState();
  board.KeepBootRecords(false);
  const sim::BootResult lean = board.Boot();
  const std::vector<uint8_t> store(board.Store(sim::NvramStore::kMain).begin(), board.Store(sim::NvramStore::kMain).end());
  // Keeping them again holds from the next boot on.
  board.ImportState(fresh);
  board.KeepBootRecords(true);
  const sim::BootResult kept = board.Boot();

  ASSERT_FALSE(kept.spi_commands.empty());
  ASSERT_FALSE(kept.service_calls.empty());
  ASSERT_FALSE(kept.cmos_accesses.empty());
  ASSERT_FALSE(kept.trace_texts.empty());
  EXPECT_TRUE(lean.spi_commands.empty());
  EXPECT_TRUE(lean.service_calls.empty());
  EXPECT_TRUE(lean.cmos_accesses.empty());
  EXPECT_TRUE(lean.trace_texts.empty());
  EXPECT_TRUE(board.machine().trace_texts().empty()) << "a boot keeps no texts on the machine either way";

  EXPECT_EQ(lean.spi_counts.commands, kept.spi_commands.size());
  EXPECT_EQ(lean.spi_counts.bus_bytes, kept.spi_counts.bus_bytes);
  EXPECT_EQ(lean.spi_counts.by_opcode, kept.spi_counts.by_opcode);
  ASSERT_TRUE(lean.setup && kept.setup);
  EXPECT_EQ(lean.setup->source, kept.setup->source);
  EXPECT_EQ(lean.setup->bytes, kept.setup->bytes);
  EXPECT_EQ(lean.write_backs, 1u);
  EXPECT_EQ(lean.allocations, kept.allocations);
  EXPECT_EQ(lean.frees, kept.frees);
  EXPECT_TRUE(std::ranges::equal(store, board.Store(sim::NvramStore::kMain)));
}

// The flash service's reads are kept as views of the buffers they landed in, and the bytes sent
// in the board's one recorder, kept from boot to boot: a boot's log still holds what that boot
// sent and read after later boots sent and read others.
TEST(BoardBoot, ABootsLogKeepsTheBytesItSentAndReadWhileLaterBootsTakeOthers) {
  sim::Board board;
  const sim::BootResult first = board.Boot();
  std::vector<std::vector<uint8_t>> sent, received;
  for (const sim::SpiCommand& command : first.spi_commands) {
    sent.emplace_back(command.sent.begin(), command.sent.end());
    received.emplace_back(command.received.begin(), command.received.end());
  }
  ASSERT_EQ(first.write_backs, 1u);
  for (int boot = 0; boot < 3; ++boot) {
    const auto store = board.spi().part().contents().subspan(*board.FlashOffsetOf(sim::kMainNvramAddress), sim::kNvramStoreSize);
    std::ranges::fill(store.subspan(0x8000, 0x8000), static_cast<uint8_t>(0x5A + boot));
    // Other setup bytes, so that the pages programmed differ too.
    board.config().hob.lvds_setup = std::array<uint8_t, 2>{static_cast<uint8_t>(0x10 + boot), 0x07};
    const sim::BootResult later = board.Boot();
    ASSERT_EQ(later.status, EFI_SUCCESS);
    ASSERT_EQ(later.write_backs, 1u);
  }
  ASSERT_EQ(first.spi_commands.size(), received.size());
  for (size_t i = 0; i < received.size(); ++i) {
    EXPECT_TRUE(std::ranges::equal(first.spi_commands[i].sent, sent[i])) << "command " << i;
    EXPECT_TRUE(std::ranges::equal(first.spi_commands[i].received, received[i])) << "command " << i;
  }
}

// A boot whose result is gone hands its memory on: the flash service reads the store into the
// same buffer as the boot before, and the SPI log's commands fill the lists of the boots before
// in turn; a result still held keeps both.
TEST(BoardBoot, ABootReusesTheBuffersOfABootWhoseResultIsGone) {
  sim::Board board;
  // Where the boot's store read landed and where its log's commands are.
  const auto memory_of = [&](const sim::BootResult& boot) {
    return std::pair(board.flash_service()->reads().front().data.data(), &boot.spi_commands.front());
  };
  const auto first = memory_of(board.Boot());
  const auto second = memory_of(board.Boot());
  EXPECT_EQ(second.first, first.first);
  EXPECT_EQ(memory_of(board.Boot()), first);
  const sim::BootResult held = board.Boot();
  const auto held_memory = memory_of(held);
  for (int boot = 0; boot < 2; ++boot) {
    const auto next = memory_of(board.Boot());
    EXPECT_NE(next.first, held_memory.first) << "the held log's read stays as it was";
    EXPECT_NE(next.second, held_memory.second);
  }
}

// Boot after boot on one board, each boot's records and results are a first boot's, whatever
// the boots before left in the platform (a variable, faults, missing protocols, a raw HOB list,
// a machine fault halfway): the same commands and bytes, the same calls in order, as many texts
// and CMOS accesses (the texts and call results name pool addresses, which depend on the boots
// before).
TEST(BoardBoot, ABootAfterOthersKeepsTheRecordsOfAFirstBoot) {
  const auto records = [](const sim::BootResult& boot) {
    std::vector<std::tuple<uint8_t, std::vector<uint8_t>, std::vector<uint8_t>>> commands;
    for (const sim::SpiCommand& command : boot.spi_commands) {
      commands.emplace_back(command.opcode, std::vector<uint8_t>(command.sent.begin(), command.sent.end()),
                            std::vector<uint8_t>(command.received.begin(), command.received.end()));
    }
    std::vector<std::string> calls;
    for (const sim::ServiceCall& call : boot.service_calls) calls.push_back(call.member);
    std::vector<std::string> debug_formats;
    for (const auto& call : boot.debug_service_calls) debug_formats.push_back(call.format);
    const auto setup = boot.setup ? std::optional(std::pair(boot.setup->source, boot.setup->bytes)) : std::nullopt;
    return std::tuple(std::tuple(boot.status, boot.fault, setup, boot.store_address, boot.key_offset, boot.write_backs),
                      std::tuple(boot.allocations, boot.frees, boot.leaks.size(), boot.service_problems),
                      std::tuple(commands, boot.spi_counts.bus_bytes, boot.spi_counts.by_opcode),
                      std::tuple(calls, debug_formats, boot.trace_texts.size(), boot.cmos_accesses.size()));
  };
  sim::Board board;
  const sim::BoardState fresh = board.ExportState();
  const auto first = records(board.Boot());
  const std::vector<std::function<void(sim::BoardConfig&)>> others = {
      [](sim::BoardConfig&) {},
      [](sim::BoardConfig& c) {
        c.lvds_setup_variable = std::vector<uint8_t>{0x02, 0x05};
        c.hob.lvds_setup.reset();
        c.faults.flash_service.write_error = EFI_DEVICE_ERROR;
        c.faults.debug_service_status = EFI_DEVICE_ERROR;
        c.protocols.efi_pcd = false;
      },
      [](sim::BoardConfig& c) {
        c.faults.get_variable = EFI_DEVICE_ERROR;
        c.hob.raw = std::vector<uint8_t>(64, 0);
        c.faults.pool.failing_calls = {1};
      },
      [](sim::BoardConfig& c) { c.faults.flash_service.read_error = EFI_DEVICE_ERROR; },
      [](sim::BoardConfig& c) { c.protocols.flash_service = c.protocols.debug_service = false; },
      [](sim::BoardConfig& c) { c.pcd.erase(1101); },  // a machine fault
  };
  for (size_t i = 0; i < others.size(); ++i) {
    board.ImportState(fresh);
    others[i](board.config());
    board.Boot();
    board.config() = sim::DefaultBoardConfig();
    board.ImportState(fresh);
    EXPECT_EQ(records(board.Boot()), first) << "after boot " << i;
  }
}

}  // namespace
}  // namespace lvdsdxe
