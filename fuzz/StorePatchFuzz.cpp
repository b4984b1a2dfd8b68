// The store patch on any store contents and setup bytes, through a whole boot on the simulated
// board: the active store after the boot equals its contents before, except at most the two
// bytes behind the first match of the key, which then hold the setup bytes; the other store is
// untouched (BootHarness checks it all).
//
// Input: LvdsControl and PanelType (the HOB's setup bytes), a byte whose bit 0 puts the contents
// into the backup store (and makes it active), then the store contents; a store shorter than
// 128 KiB is filled up with 0xFF.
#include <cstring>
#include <vector>

#include "tests/support/BootHarness.h"
#include "fuzz/FuzzTarget.h"
#include "tests/support/StoreModel.h"
#include "sim/uefi/NvramStores.h"

namespace {
lvdsdxe::test::BootHarness* gBench = nullptr;
// Where the LVDS setup HOB's two bytes sit in the board's HOB list: the hand-off information
// HOB first, then the setup HOB, whose bytes follow its 24-byte header.
size_t gSetupBytesInHobList = 0;
// The board's HOB list as raw bytes, whose setup bytes each input sets.
std::vector<uint8_t>* gHobList = nullptr;
}  // namespace

using namespace lvdsdxe;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gBench = new test::BootHarness();
  gBench->board().LoadImage();
  const auto list = gBench->board().uefi().hob_list()->bytes();
  const uint16_t first_length = static_cast<uint16_t>(list[2] | list[3] << 8);
  gSetupBytesInHobList = first_length + 24;
  // Every boot installs these bytes into the list's memory of the boot before, built once.
  gBench->board().config().hob.raw.emplace(list.begin(), list.end());
  gHobList = &*gBench->board().config().hob.raw;
  // The backup store is active when the main flag is 0xE0 and the backup flag 0xF0.
  FUZZ_CHECK(gBench->default_main()[sim::kNvramFlagOffset] == 0xE0, "the default main store's flag");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader input(data, size);
  const std::array<uint8_t, 2> setup = {input.Take<uint8_t>(), input.Take<uint8_t>()};
  const bool into_backup = input.TakeBool();
  const auto contents = input.TakeBytes(sim::kNvramStoreSize);
  // The input's store is kept from input to input rather than allocated anew (a large block);
  // the other store is the board's default.
  static std::vector<uint8_t> store(sim::kNvramStoreSize);
  if (!contents.empty()) std::memcpy(store.data(), contents.data(), contents.size());
  std::memset(store.data() + contents.size(), 0xFF, store.size() - contents.size());
  if (into_backup) store[sim::kNvramFlagOffset] = 0xF0;
  const std::span<const uint8_t> main = into_backup ? std::span(gBench->default_main()) : std::span(store);
  const std::span<const uint8_t> backup = into_backup ? std::span(store) : std::span(gBench->default_backup());
  (*gHobList)[gSetupBytesInHobList] = setup[0];
  (*gHobList)[gSetupBytesInHobList + 1] = setup[1];
  gBench->BootAndCheck(main, backup, setup);
  return 0;
}
