#include "tests/support/BootHarness.h"

#include <algorithm>
#include <cstring>

#include "tests/support/CheckOrAbort.h"
#include "tests/support/StoreModel.h"

namespace lvdsdxe::test {
namespace {

// A boot's waits are all bounded; ten seconds of virtual time is far beyond them.
constexpr uint64_t kVirtualTimeLimitNs = 10'000'000'000;
// With no "LVDSSetupData" variable on the board, the driver takes these.
constexpr std::array<uint8_t, 2> kDefaultSetup = {2, 0};

}  // namespace

BootHarness::BootHarness() {
  board_.KeepBootRecords(false);  // no check reads them, and a boot's store read is 128 KiB of SPI commands
  const auto main = board_.Store(sim::NvramStore::kMain);
  const auto backup = board_.Store(sim::NvramStore::kBackup);
  default_main_.assign(main.begin(), main.end());
  default_backup_.assign(backup.begin(), backup.end());
}

std::span<uint8_t> BootHarness::StoreBytes(sim::NvramStore store) {
  const uint64_t offset = *board_.FlashOffsetOf(sim::StoreAddress(store));
  return board_.spi().part().contents().subspan(offset, sim::kNvramStoreSize);
}

void BootHarness::LoadStore(sim::NvramStore store, std::span<const uint8_t> bytes) {
  HeldStore& held = held_[static_cast<size_t>(store)];
  const std::span<uint8_t> part = StoreBytes(store);
  const bool own_default = bytes.data() == default_main_.data() || bytes.data() == default_backup_.data();
  if (own_default && held.source == bytes.data()) {
    // The part holds this store but for the two bytes the last boot patched.
    if (held.patched_at) std::memcpy(part.data() + *held.patched_at, bytes.data() + *held.patched_at, 2);
  } else {
    std::memcpy(part.data(), bytes.data(), bytes.size());
  }
  held = {};  // known again once this boot's check has passed
}

sim::BootResult BootHarness::BootAndCheck(std::span<const uint8_t> main, std::span<const uint8_t> backup,
                                        std::optional<std::array<uint8_t, 2>> hob_setup,
                                        const std::function<void(sim::Board&)>& prepare) {
  CHECK_OR_ABORT(main.size() == sim::kNvramStoreSize && backup.size() == sim::kNvramStoreSize, "store sizes");
  LoadStore(sim::NvramStore::kMain, main);
  LoadStore(sim::NvramStore::kBackup, backup);
  board_.spi().part().PowerCycle();
  board_.cmos().ImportImage(board_.config().cmos.image);

  const sim::BootResult boot = board_.Boot([&](sim::FirmwareImage&) {
    if (prepare) prepare(board_);
  });

  CHECK_OR_ABORT(!boot.fault, "machine fault: %s", boot.fault->c_str());
  CHECK_OR_ABORT(boot.finished_ns - boot.started_ns < kVirtualTimeLimitNs, "the boot took %llu ns",
             static_cast<unsigned long long>(boot.finished_ns - boot.started_ns));
  CHECK_OR_ABORT(boot.leaks.empty(), "%zu pool blocks leaked", boot.leaks.size());
  CHECK_OR_ABORT(boot.service_problems.empty(), "service misuse: %s", boot.service_problems.front().c_str());

  const std::array<uint8_t, 2> setup = hob_setup.value_or(kDefaultSetup);
  CHECK_OR_ABORT(boot.setup && boot.setup->source == (hob_setup ? sim::SetupSource::kHob : sim::SetupSource::kDefault),
             "setup bytes from the wrong source");
  const bool backup_active = BackupStoreActive(main[sim::kNvramFlagOffset], backup[sim::kNvramFlagOffset]);
  const std::span<const uint8_t> active = backup_active ? backup : main;
  const std::span<const uint8_t> other = backup_active ? main : backup;
  // With a whole record in the store (the patch offset lies inside it) the update reaches the
  // setup bytes, and they are the right ones.
  const std::optional<size_t> patch_at = PatchOffset(active);
  const std::optional<std::array<uint8_t, 2>> seen = boot.setup->bytes;
  CHECK_OR_ABORT(seen.has_value() == patch_at.has_value(), "setup bytes %s in the store update",
                 seen ? "seen" : "not seen");
  CHECK_OR_ABORT(!seen || *seen == setup, "setup bytes %02x %02x", (*seen)[0], (*seen)[1]);
  // The active store as the patch leaves it, compared piece by piece rather than built: the
  // bytes before and after the patch as they were, the patch's two bytes the setup bytes.
  const size_t at = patch_at.value_or(active.size());
  const size_t after = patch_at ? at + 2 : active.size();
  const auto active_after = StoreBytes(backup_active ? sim::NvramStore::kBackup : sim::NvramStore::kMain);
  const auto other_after = StoreBytes(backup_active ? sim::NvramStore::kMain : sim::NvramStore::kBackup);
  CHECK_OR_ABORT(std::ranges::equal(active_after.first(at), active.first(at)) &&
                     (!patch_at || (active_after[at] == setup[0] && active_after[at + 1] == setup[1])) &&
                     std::ranges::equal(active_after.subspan(after), active.subspan(after)),
                 "the active store is not exactly patched");
  CHECK_OR_ABORT(std::ranges::equal(other_after, other), "the inactive store changed");
  const bool patched = patch_at && (active[at] != setup[0] || active[at + 1] != setup[1]);
  CHECK_OR_ABORT(boot.write_backs == (patched ? 1u : 0u), "%u write-backs for a store that %s", boot.write_backs,
             patched ? "needed the patch" : "needed none");
  CHECK_OR_ABORT(boot.status == EFI_SUCCESS, "entry status %#llx", static_cast<unsigned long long>(boot.status));
  held_[static_cast<size_t>(backup_active ? sim::NvramStore::kBackup : sim::NvramStore::kMain)] = {active.data(), patch_at};
  held_[static_cast<size_t>(backup_active ? sim::NvramStore::kMain : sim::NvramStore::kBackup)] = {other.data(), {}};
  return boot;
}

}  // namespace lvdsdxe::test
