// One simulated board (the typical boot's) for many whole boots, each from a freshly loaded
// image: before every boot the two NVRAM stores get the bytes a case gives (only the part's
// stores and the board's platform are the harness's to change), the part is
// power-cycled and CMOS returns to the board's image; after it, the boot is checked against the
// driver's rules (StoreModel.h): no machine fault, bounded virtual time, no leak and no service
// misuse, the setup bytes from the right source, the active store exactly patched or untouched,
// the other store untouched.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/Board.h"

namespace lvdsdxe::test {

class BootHarness {
 public:
  BootHarness();

  // The stores as the board lays them out by default, to start a case from.
  const std::vector<uint8_t>& default_main() const { return default_main_; }
  const std::vector<uint8_t>& default_backup() const { return default_backup_; }

  // One boot over these store contents (128 KiB each); `prepare` runs on the loaded image and
  // platform first (to replace the HOB list, say). `hob_setup` is the setup bytes the HOB list
  // carries for the driver, nullopt when the driver must fall back to the default.
  sim::BootResult BootAndCheck(std::span<const uint8_t> main, std::span<const uint8_t> backup,
                               std::optional<std::array<uint8_t, 2>> hob_setup,
                               const std::function<void(sim::Board&)>& prepare = {});

  sim::Board& board() { return board_; }

 private:
  // What a store of the part holds since the last boot's check passed: the bytes of `source`,
  // but the setup bytes at `patched_at`. Only the harness's own default stores are known so,
  // since no one else changes them; a caller's bytes are copied in whole every boot.
  struct HeldStore {
    const uint8_t* source = nullptr;
    std::optional<size_t> patched_at;
  };

  std::span<uint8_t> StoreBytes(sim::NvramStore store);
  void LoadStore(sim::NvramStore store, std::span<const uint8_t> bytes);

  sim::Board board_;
  std::vector<uint8_t> default_main_, default_backup_;
  std::array<HeldStore, 2> held_;  // by sim::NvramStore
};

}  // namespace lvdsdxe::test
