// One whole boot of the default board on the simulator, a fresh image included, against the bare
// memory work a boot cannot avoid: reading the 128 KiB store, scanning it for the LVDS name and
// writing it back. Then the same boot in its parts, each timed alone on a fresh image that the
// untimed steps before it have brought to where the boot would be.
//
// Every boot patches the setup bytes and writes the store back, as the typical boot does: the
// whole boot by giving the HOB other bytes each time, the parts by putting the store back
// before each one (untimed).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiAddressTranslation.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashIdentification.h"
#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashLibrary.h"
#include "LVDS/LVDSDxe.h"
#include "chipset/AmdCfgPcdBuf.h"
#include "chipset/ChipsetMmioBase.h"
#include "core/HobList.h"
#include "core/LibraryServices.h"
#include "core/ModuleEntry.h"
#include "Library/ZorCspSmmBootScriptLib/ZorCspSmmBootScriptLib.h"
#include "sim/Board.h"

namespace lvdsdxe::bench {
namespace {

// The default board, with the main store's bytes as they were before any boot.
class TypicalBoard {
 public:
  TypicalBoard() {
    const auto store = board_.Store(sim::NvramStore::kMain);
    original_.assign(store.begin(), store.end());
  }

  void PutStoreBack() { std::memcpy(StoreBytes().data(), original_.data(), original_.size()); }
  std::span<uint8_t> StoreBytes() {
    const uint64_t offset = *board_.FlashOffsetOf(sim::kMainNvramAddress);
    return board_.spi().part().contents().subspan(offset, sim::kNvramStoreSize);
  }

  // The two setup bytes the store holds before any boot.
  std::array<uint8_t, 2> StoredSetup() const {
    const uint64_t name = *sim::FindLvdsRecord(original_) + sim::kLvdsSetupName.size();
    return {original_[name + 1], original_[name + 2]};
  }

  sim::Board& board() { return board_; }
  EFI_SYSTEM_TABLE* system_table() { return board_.uefi().system_table(); }

 private:
  sim::Board board_;
  std::vector<uint8_t> original_;
};

void CountBoots(benchmark::State& state) {
  state.counters["boots/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void WholeBoot(benchmark::State& state) {
  TypicalBoard typical;
  // Boot after boot the HOB's bytes alternate between the typical ones and the store's own, so
  // that every boot patches the store and writes it back (either way a bit returns to 1: one
  // erase and the same commands) with no reset between boots for the clock to skip: stopping
  // and restarting it reads the process clocks twice a boot, and part of that lands in the time.
  std::array<uint8_t, 2>& setup = *typical.board().config().hob.lvds_setup;
  const std::array<uint8_t, 2> typical_setup = setup;
  const std::array<uint8_t, 2> stored = typical.StoredSetup();
  uint64_t commands = 0;
  for (auto _ : state) {
    const sim::BootResult result = typical.board().Boot();
    if (result.write_backs != 1) return state.SkipWithError("the boot did not write the store back");
    if (commands == 0) commands = result.spi_counts.commands;
    if (result.spi_counts.commands != commands) return state.SkipWithError("a boot took other SPI commands");
    setup = setup == typical_setup ? stored : typical_setup;
  }
  CountBoots(state);
}

// Reading the store into a buffer, finding the name, patching two bytes and writing it back.
void BareMemoryWork(benchmark::State& state) {
  TypicalBoard typical;
  std::vector<uint8_t> buffer(sim::kNvramStoreSize);
  constexpr std::string_view kKey = sim::kLvdsSetupName;
  for (auto _ : state) {
    const std::span<uint8_t> store = typical.StoreBytes();
    std::memcpy(buffer.data(), store.data(), buffer.size());
    auto* found = static_cast<uint8_t*>(memmem(buffer.data(), buffer.size(), kKey.data(), kKey.size()));
    if (found == nullptr) return state.SkipWithError("no record in the store");
    found[kKey.size() + 1] ^= 1;
    std::memcpy(store.data(), buffer.data(), buffer.size());
    benchmark::ClobberMemory();
  }
  CountBoots(state);
}

// The steps of a boot, in order; a part is timed alone after the steps before it ran untimed.
enum class BootPart { kImageLoad, kStartup, kIdentification, kStoreUpdate };

void RunUpTo(TypicalBoard& typical, BootPart part) {
  sim::FirmwareImage& image = typical.board().LoadImage();
  EFI_SYSTEM_TABLE* table = typical.system_table();
  if (part == BootPart::kStartup) return;
  if (part == BootPart::kIdentification) {
    // The start-up's steps before identification, in its order.
    *IMAGE_SYMBOL(image, gBootServices) = table->BootServices;
    *IMAGE_SYMBOL(image, gSystemTable) = table;
    *IMAGE_SYMBOL(image, gRuntimeServices) = table->RuntimeServices;
    IMAGE_SYMBOL(image, AmdCfgPcdBufLibDxeConstructor)();
    IMAGE_SYMBOL(image, ZorCspSmmBootScriptLibConstructor)();
    IMAGE_SYMBOL(image, ChipsetMmioBaseLibConstructor)();
    IMAGE_SYMBOL(image, TakeSpiRegisterSnapshot)();
    IMAGE_SYMBOL(image, ReadRom2Window)();
    IMAGE_SYMBOL(image, DetectRom3Window)();
    IMAGE_SYMBOL(image, LocateHobList)(IMAGE_SYMBOL(image, gSpiHobList));
    return;
  }
  IMAGE_SYMBOL(image, RunLibraryStartup)(nullptr, table);
  *IMAGE_SYMBOL(image, gDriverSystemTable) = table;
  *IMAGE_SYMBOL(image, gDriverBootServices) = table->BootServices;
  *IMAGE_SYMBOL(image, gDriverRuntimeServices) = table->RuntimeServices;
}

void Part(benchmark::State& state, BootPart part) {
  TypicalBoard typical;
  const auto& setup = *typical.board().config().hob.lvds_setup;
  for (auto _ : state) {
    state.PauseTiming();
    typical.PutStoreBack();
    // What a boot's observation kept of the part before: a boot starts from none.
    typical.board().cmos().ClearLog();
    typical.board().machine().TakeTraceTexts(0);
    if (part != BootPart::kImageLoad) RunUpTo(typical, part);
    state.ResumeTiming();
    switch (part) {
      case BootPart::kImageLoad:
        typical.board().LoadImage();
        break;
      case BootPart::kStartup:
        IMAGE_SYMBOL(typical.board().image(), RunLibraryStartup)(nullptr, typical.system_table());
        break;
      case BootPart::kIdentification:
        IMAGE_SYMBOL(typical.board().image(), IdentifyFlashPart)();
        break;
      case BootPart::kStoreUpdate:
        IMAGE_SYMBOL(typical.board().image(), UpdateLvdsSetupToNvram)(setup[0], setup[1]);
        break;
    }
  }
  CountBoots(state);
}

BENCHMARK(WholeBoot)->Name("Boot/ours/default-board")->Unit(benchmark::kMicrosecond);
BENCHMARK(BareMemoryWork)->Name("Boot/read-scan-write-128KiB/default-board")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Part, image_load, BootPart::kImageLoad)->Name("BootPart/image-load")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Part, startup, BootPart::kStartup)->Name("BootPart/start-up")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Part, identification, BootPart::kIdentification)
    ->Name("BootPart/identification")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Part, store_update, BootPart::kStoreUpdate)
    ->Name("BootPart/store-update")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lvdsdxe::bench
