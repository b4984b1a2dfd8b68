// Whole boots under faults, one row each: a fault of the flash hardware, the platform's
// services or the hand-off data, and the outcome it must give. Every boot must end in bounded
// virtual time without a machine fault, leave no pool block behind that it should have freed,
// misuse no service, and leave the active NVRAM store untouched, exactly patched, or (on a part
// that never finishes a write) with the erased unit that the flash service's erase left.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/StoreModel.h"
#include "sim/Board.h"

namespace lvdsdxe {
namespace {

// The longest bounded wait of the start-up (65535 ready polls of a part that is never ready)
// stays well inside this.
constexpr uint64_t kVirtualTimeLimitNs = 10'000'000'000;

enum class Store { kUntouched, kPatched, kRecordUnitErased };

// The flash service erases the store in 4 KiB units; the record of the default board lies in the first.
constexpr size_t kEraseUnit = 0x1000;

struct FaultRow {
  std::string name;
  std::function<void(sim::BoardConfig&)> fault;
  EFI_STATUS status;
  Store store;
  std::array<uint8_t, 2> setup = {0x01, 0x03};  // the bytes a patch writes: the HOB's by default
};

// A HOB list of raw bytes: the hand-off information HOB, then `rest`.
std::vector<uint8_t> RawHobList(std::vector<uint8_t> rest) {
  std::vector<uint8_t> list = {0x01, 0x00, 56, 0x00};
  list.resize(56, 0);
  list.insert(list.end(), rest.begin(), rest.end());
  return list;
}
const std::vector<uint8_t> kEndHob = {0xFF, 0xFF, 8, 0, 0, 0, 0, 0};
// The LVDS setup HOB's name, BAC0EB0C-04ED-4D63-A4C5-6710EC3EA4E8, as it lies in memory.
const std::vector<uint8_t> kSetupHobName = {0x0C, 0xEB, 0xC0, 0xBA, 0xED, 0x04, 0x63, 0x4D,
                                            0xA4, 0xC5, 0x67, 0x10, 0xEC, 0x3E, 0xA4, 0xE8};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The store's record holds bytes that differ from the default setup (2, 0), so a boot on the
// default shows as a patch.
void RecordDiffersFromDefault(sim::BoardConfig& c) { c.nvram.record->bytes = {0x09, 0x09}; }

std::vector<FaultRow> Rows() {
  using sim::BoardConfig;
  std::vector<FaultRow> rows = {
      {"controller stuck busy", [](BoardConfig& c) { c.spi.controller.busy_forever = true; }, EFI_SUCCESS,
       Store::kPatched},
      {"controller absent", [](BoardConfig& c) { c.spi.controller.absent = true; }, EFI_SUCCESS, Store::kPatched},
      // The service's wait for the erase it started runs out; the unit stays erased.
      {"part never ready", [](BoardConfig& c) { c.spi.part_faults.never_ready = true; }, EFI_DEVICE_ERROR,
       Store::kRecordUnitErased},
      {"part with stuck bits",
       [](BoardConfig& c) { c.spi.part_faults.stuck_bits = {{0x1000, 0xFF, 0x00}, {0xBE0000 + 0x8F, 0x01, 0x00}}; },
       EFI_SUCCESS, Store::kPatched},
      {"write-protected part", [](BoardConfig& c) { c.spi.power_up.status = 0x1C; }, EFI_DEVICE_ERROR,
       Store::kUntouched},
      {"part ignores identification", [](BoardConfig& c) { c.spi.part_faults.ignored_opcodes = {0x9F, 0x90}; },
       EFI_SUCCESS, Store::kPatched},
      {"part ignores write enable", [](BoardConfig& c) { c.spi.part_faults.ignored_opcodes = {0x06}; },
       EFI_DEVICE_ERROR, Store::kUntouched},
      {"flash service absent", [](BoardConfig& c) { c.protocols.flash_service = false; }, EFI_UNSUPPORTED,
       Store::kUntouched},
      {"read error", [](BoardConfig& c) { c.faults.flash_service.read_error = EFI_DEVICE_ERROR; },
       EFI_DEVICE_ERROR, Store::kUntouched},
      {"short read", [](BoardConfig& c) { c.faults.flash_service.short_read = 0x100; }, EFI_DEVICE_ERROR,
       Store::kUntouched},
      {"write-back error", [](BoardConfig& c) { c.faults.flash_service.write_error = EFI_DEVICE_ERROR; },
       EFI_DEVICE_ERROR, Store::kUntouched},
      {"variable too large",
       [](BoardConfig& c) {
         c.hob.lvds_setup.reset();
         c.lvds_setup_variable = std::vector<uint8_t>{0x05, 0x06, 0x07};
         RecordDiffersFromDefault(c);
       },
       EFI_SUCCESS, Store::kPatched, {2, 0}},
      {"variable unreadable",
       [](BoardConfig& c) {
         c.hob.lvds_setup.reset();
         c.lvds_setup_variable = std::vector<uint8_t>{0x05, 0x06};
         c.faults.get_variable = EFI_DEVICE_ERROR;
         RecordDiffersFromDefault(c);
       },
       EFI_SUCCESS, Store::kPatched, {2, 0}},
      {"HOB of zero length",
       [](BoardConfig& c) {
         c.hob.raw = RawHobList(Concat({{0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0}, kEndHob}));
         RecordDiffersFromDefault(c);
       },
       EFI_SUCCESS, Store::kPatched, {2, 0}},
      {"HOB list without end",
       [](BoardConfig& c) {
         c.hob.raw = RawHobList({0x03, 0x00, 16, 0x00, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
         RecordDiffersFromDefault(c);
       },
       EFI_SUCCESS, Store::kPatched, {2, 0}},
      {"truncated GUID HOB",
       [](BoardConfig& c) {
         c.hob.raw = RawHobList(Concat({{0x04, 0x00, 24, 0x00, 0, 0, 0, 0}, kSetupHobName, kEndHob}));
         RecordDiffersFromDefault(c);
       },
       EFI_SUCCESS, Store::kPatched, {2, 0}},
      {"no HOB list published",
       [](BoardConfig& c) {
         c.hob.published = false;
         RecordDiffersFromDefault(c);
       },
       EFI_SUCCESS, Store::kPatched, {2, 0}},
      {"debug service absent", [](BoardConfig& c) { c.protocols.debug_service = false; }, EFI_SUCCESS,
       Store::kPatched},
      {"PCD protocols absent",
       [](BoardConfig& c) {
         c.protocols.pcd = false;
         c.protocols.efi_pcd = false;
       },
       EFI_SUCCESS, Store::kPatched},
      {"PCD protocols and debug service absent",
       [](BoardConfig& c) {
         c.protocols.pcd = false;
         c.protocols.efi_pcd = false;
         c.protocols.debug_service = false;
       },
       EFI_SUCCESS, Store::kPatched},
  };
  // Every allocation of a typical boot fails in turn: the three boot-script buffers, whose
  // start-up reports and goes on, and the store buffer, without which nothing is read or written.
  for (uint32_t call = 1; call <= 4; ++call) {
    rows.push_back({"allocation " + std::to_string(call) + " fails",
                    [call](BoardConfig& c) { c.faults.pool.failing_calls = {call}; },
                    call == 4 ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS, call == 4 ? Store::kUntouched : Store::kPatched});
  }
  return rows;
}

TEST(FaultScenarios, EveryFaultEndsAsItsRowSays) {
  for (const FaultRow& row : Rows()) {
    SCOPED_TRACE(row.name);
    sim::BoardConfig config = sim::DefaultBoardConfig();
    row.fault(config);
    sim::Board board(config);
    const auto main = board.Store(sim::NvramStore::kMain);
    const std::vector<uint8_t> before(main.begin(), main.end());

    const sim::BootResult boot = board.Boot();

    ASSERT_FALSE(boot.fault) << *boot.fault;
    EXPECT_EQ(boot.status, row.status);
    EXPECT_LT(boot.finished_ns - boot.started_ns, kVirtualTimeLimitNs);
    EXPECT_TRUE(boot.leaks.empty()) << boot.leaks.size() << " blocks left behind";
    EXPECT_TRUE(boot.service_problems.empty()) << boot.service_problems.front();
    const auto after = board.Store(sim::NvramStore::kMain);
    std::vector<uint8_t> expected =
        row.store == Store::kPatched ? test::PatchedStore(before, row.setup[0], row.setup[1]) : before;
    if (row.store == Store::kRecordUnitErased) std::fill_n(expected.begin(), kEraseUnit, 0xFF);
    if (row.store == Store::kPatched) {
      EXPECT_NE(expected, before) << "the row's boot must need a patch";
    }
    EXPECT_TRUE(std::ranges::equal(after, expected)) << "the main store is not as the row says";
  }
}

}  // namespace
}  // namespace lvdsdxe
