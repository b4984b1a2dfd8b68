// What one simulated access costs the host, on the typical board with a loaded image: the
// firmware's one-microsecond stall (some fifty counter reads and as many pauses), one read of
// the SPI controller's status register, and one status-read command through the controller
// (registers, execute, completion wait, FIFO). A wait of the flash library is these three over
// and over, so they bound what a whole-chip operation through the firmware costs.
#include <benchmark/benchmark.h>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFchCommandLib.h"
#include "core/ModuleEntry.h"
#include "core/TscTimer.h"
#include "platform/Hardware.h"
#include "sim/Board.h"

namespace lvdsdxe::bench {
namespace {

constexpr UINT64 kControllerStatus = 0xFEC1004C;

// Also reports the simulated accesses of one stall, counted off the virtual clock: each loop
// round is one counter read and one pause.
void Stall(benchmark::State& state) {
  sim::Board board;
  sim::FirmwareImage& image = board.LoadImage();
  const auto stall = IMAGE_SYMBOL(image, StallOneMicrosecond);
  const uint64_t started_ns = board.machine().now_ns();
  for (auto _ : state) benchmark::DoNotOptimize(stall());
  const sim::AccessCosts& costs = board.machine().costs();
  const double rounds = static_cast<double>(board.machine().now_ns() - started_ns) /
                        static_cast<double>(costs.tsc_read_ns + costs.pause_ns);
  state.counters["accesses"] = 2 * rounds / static_cast<double>(state.iterations());
}

void ControllerRegisterRead(benchmark::State& state) {
  sim::Board board;
  sim::FirmwareImage& image = board.LoadImage();
  const auto read = IMAGE_SYMBOL(image, MmioRead32);
  for (auto _ : state) benchmark::DoNotOptimize(read(kControllerStatus));
}

void StatusReadCommand(benchmark::State& state) {
  sim::Board board;
  sim::FirmwareImage& image = board.LoadImage();
  IMAGE_SYMBOL(image, RunLibraryStartup)(nullptr, board.uefi().system_table());
  const auto execute = IMAGE_SYMBOL(image, FchSpiExecute);
  UINT8 status = 0;
  for (auto _ : state) benchmark::DoNotOptimize(execute(0x05, 0, 1, 0, 0, &status, FALSE));
}

BENCHMARK(Stall)->Name("SimulatedAccess/ours/one-microsecond-stall");
BENCHMARK(ControllerRegisterRead)->Name("SimulatedAccess/ours/controller-register-read");
BENCHMARK(StatusReadCommand)->Name("SimulatedAccess/ours/status-read-command");

}  // namespace
}  // namespace lvdsdxe::bench
