// The boot harness of the whole-boot fuzz targets keeps one board from input to input and resets
// only what an input can change; so every boot must end as the same input's boot on a fresh
// harness does, whatever inputs came before it (failing ones too), or a failure found after
// many inputs would not come back when its input runs alone.
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sim/uefi/HobListImage.h"
#include "sim/uefi/InterfaceGuids.h"
#include "tests/support/BootHarness.h"
#include "tests/support/StoreModel.h"

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZED
#endif
#endif

namespace lvdsdxe {
namespace {

std::vector<uint8_t> ListBytes(const std::vector<sim::HobDescription>& hobs) {
  const sim::HobListImage image = sim::HobListImage::Build({hobs});
  return {image.bytes().begin(), image.bytes().end()};
}

struct Input {
  const char* name;
  std::vector<uint8_t> hob_list;
  std::optional<std::vector<uint8_t>> main;  // the harness's default store when not given
};

// What a lean boot tells, and the stores the part holds after it.
using Outcome = std::tuple<EFI_STATUS, std::optional<sim::SetupSource>, std::optional<std::array<uint8_t, 2>>,
                           uint32_t, uint32_t, uint32_t, uint64_t, uint64_t, std::array<uint64_t, 256>, uint64_t,
                           std::optional<uint64_t>, std::vector<uint8_t>, std::vector<uint8_t>>;

// A caller's store goes through one buffer of its own, rewritten for each input, as a fuzz
// target's does.
Outcome Boot(test::BootHarness& harness, const Input& input, std::vector<uint8_t>& caller_store) {
  const std::span<const uint8_t> list(input.hob_list);
  if (input.main) caller_store.assign(input.main->begin(), input.main->end());
  const std::span<const uint8_t> main = input.main ? std::span<const uint8_t>(caller_store) : harness.default_main();
  const sim::BootResult boot =
      harness.BootAndCheck(main, harness.default_backup(), test::LvdsSetupInRawHobList(list),
                           [list](sim::Board& board) { board.uefi().InstallHobList(list); });
  const auto stores = [&](sim::NvramStore store) {
    const auto bytes = harness.board().Store(store);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  return {boot.status,
          boot.setup ? std::optional(boot.setup->source) : std::nullopt,
          boot.setup ? boot.setup->bytes : std::nullopt,
          boot.write_backs,
          boot.allocations,
          boot.frees,
          boot.spi_counts.commands,
          boot.spi_counts.bus_bytes,
          boot.spi_counts.by_opcode,
          boot.finished_ns - boot.started_ns,
          boot.key_offset,
          stores(sim::NvramStore::kMain),
          stores(sim::NvramStore::kBackup)};
}

// As the HOB walk target has it: the input's list is the only one installed.
struct HobWalkHarness : test::BootHarness {
  HobWalkHarness() { board().config().hob.published = false; }
};

TEST(BootHarness, EveryBootEndsAsItsInputsFirstBootOnAFreshHarness) {
  std::vector<Input> inputs;
  {
    test::BootHarness probe;
    const std::vector<uint8_t>& store = probe.default_main();
    const size_t at = *test::PatchOffset(store);
    const std::vector<uint8_t> own = {store[at], store[at + 1]};
    const sim::HobDescription other{EFI_HOB_TYPE_GUID_EXTENSION, std::vector<uint8_t>(24, 0x33)};
    // A list that ends without an end HOB: the walk runs on into the zero bytes behind it,
    // where the longer list before it held a setup HOB.
    std::vector<uint8_t> runs_off = ListBytes({other});
    runs_off.resize(runs_off.size() - sizeof(EFI_HOB_GENERIC_HEADER));
    std::vector<uint8_t> no_record(sim::kNvramStoreSize, 0xFF);
    no_record[sim::kNvramFlagOffset] = store[sim::kNvramFlagOffset];
    std::vector<uint8_t> other_bytes = store;
    other_bytes[at] = 0x0A;
    other_bytes[at + 1] = 0x0B;
    inputs = {
        {"the store's own setup bytes: nothing to write", ListBytes({sim::GuidHob(sim::kLvdsSetupHobGuid, own)}), {}},
        {"other setup bytes, a long list: the store patched",
         ListBytes({other, other, sim::GuidHob(sim::kLvdsSetupHobGuid, {0x0A, 0x0B})}),
         {}},
        {"a list that runs off its end: the default setup bytes", runs_off, {}},
        {"a store without the record: nothing found", ListBytes({}), no_record},
        {"a caller's store with other setup bytes: patched back", ListBytes({sim::GuidHob(sim::kLvdsSetupHobGuid, own)}),
         other_bytes},
        {"the store's own setup bytes again", ListBytes({sim::GuidHob(sim::kLvdsSetupHobGuid, own)}), {}},
    };
  }
  std::vector<Outcome> first;
  for (const Input& input : inputs) {
    HobWalkHarness fresh;
    std::vector<uint8_t> caller_store;
    first.push_back(Boot(fresh, input, caller_store));
  }
  HobWalkHarness harness;
  std::vector<uint8_t> caller_store;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_EQ(Boot(harness, inputs[i], caller_store), first[i]) << inputs[i].name << ", round " << round;
    }
  }
}

// A list refilled into the memory of a longer one is what a fresh image of it is: its bytes,
// then zeros as far as a walk may reach, and (under AddressSanitizer) nothing further.
TEST(HobListImage, ARefilledListHoldsZerosBehindItAsAFreshOneDoes) {
  std::vector<uint8_t> longer(4000, 0x5A);
  sim::HobListImage image = sim::HobListImage::FromBytes(longer);
  const std::vector<uint8_t> shorter = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  image.Refill(shorter);
  const sim::HobListImage fresh = sim::HobListImage::FromBytes(shorter);
  ASSERT_EQ(image.bytes_with_run_off().size(), fresh.bytes_with_run_off().size());
  EXPECT_TRUE(std::ranges::equal(image.bytes_with_run_off(), fresh.bytes_with_run_off()));
  EXPECT_TRUE(std::ranges::equal(image.bytes(), shorter));
#ifdef ADDRESS_SANITIZED
  EXPECT_NE(__asan_address_is_poisoned(image.bytes_with_run_off().data() + image.bytes_with_run_off().size()), 0);
#endif
  image.Refill(longer);
  EXPECT_TRUE(std::ranges::equal(image.bytes(), longer));
}

// A list rebuilt in the memory of a longer one, whose run-off a walk has written over, is what
// a fresh image of it is: its HOBs, the end HOB's address in its own memory, then zeros.
TEST(HobListImage, ARebuiltListHoldsZerosBehindItAsAFreshOneDoes) {
  const std::vector<sim::HobDescription> longer = {{EFI_HOB_TYPE_GUID_EXTENSION, std::vector<uint8_t>(4000, 0x5A)}};
  const std::vector<sim::HobDescription> shorter = {{EFI_HOB_TYPE_GUID_EXTENSION, std::vector<uint8_t>(21, 0xC3)}};
  sim::HobListImage image = sim::HobListImage::Build({longer});
  const auto dirty = image.bytes_with_run_off();
  std::memset(const_cast<uint8_t*>(dirty.data()) + dirty.size() - 64, 0xA5, 64);
  image.Rebuild({shorter});
  const sim::HobListImage fresh = sim::HobListImage::Build({shorter});
  ASSERT_EQ(image.bytes_with_run_off().size(), fresh.bytes_with_run_off().size());
  std::vector<uint8_t> rebuilt(image.bytes_with_run_off().begin(), image.bytes_with_run_off().end());
  std::vector<uint8_t> expected(fresh.bytes_with_run_off().begin(), fresh.bytes_with_run_off().end());
  const size_t end_at = offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList);
  uint64_t end_hob = 0;
  std::memcpy(&end_hob, rebuilt.data() + end_at, sizeof end_hob);
  EXPECT_EQ(end_hob, reinterpret_cast<uint64_t>(image.first()) + image.bytes().size() - sizeof(EFI_HOB_GENERIC_HEADER));
  std::memset(rebuilt.data() + end_at, 0, sizeof end_hob);
  std::memset(expected.data() + end_at, 0, sizeof end_hob);
  EXPECT_EQ(rebuilt, expected);
#ifdef ADDRESS_SANITIZED
  EXPECT_NE(__asan_address_is_poisoned(image.bytes_with_run_off().data() + image.bytes_with_run_off().size()), 0);
#endif
}

}  // namespace
}  // namespace lvdsdxe
