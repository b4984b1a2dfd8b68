// SPI efficiency of the flash library's erase and program, as a flash client calls them: 1 MiB
// programmed with random data into an erased range, then erased, then erased again while
// blank, on three parts. Each run reports the commands, bytes on the bus and simulated time the
// operation took, beside the least it needs (min_*): the counters, not the host time, are the
// figures here.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Flash/SPI/ClientFch/SpiFchCommandLib/SpiFlashData.h"
#include "core/ModuleEntry.h"
#include "sim/Board.h"
#include "sim/spi/SpiTraffic.h"

namespace lvdsdxe::bench {
namespace {

constexpr uint64_t kAddress = 0xFF000000;  // the start of the ROM2 window
constexpr uint32_t kSize = 0x100000;

enum class Operation { kProgram, kErase, kEraseBlank };

void Report(benchmark::State& state, const sim::SpiTraffic& used, const sim::SpiTraffic& least) {
  state.counters["commands"] = static_cast<double>(used.commands);
  state.counters["bus_bytes"] = static_cast<double>(used.bus_bytes);
  state.counters["sim_ms"] = static_cast<double>(used.time_ns) / 1e6;
  state.counters["min_commands"] = static_cast<double>(least.commands);
  state.counters["min_bus_bytes"] = static_cast<double>(least.bus_bytes);
  state.counters["min_sim_ms"] = static_cast<double>(least.time_ns) / 1e6;
}

void FlashOperation(benchmark::State& state, const std::string& part, Operation operation) {
  sim::BoardConfig config;
  config.spi.part = part;
  sim::Board board(config);
  std::vector<uint8_t> data(kSize);
  std::mt19937 random(3);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  const uint32_t offset = static_cast<uint32_t>(*board.FlashOffsetOf(kAddress));

  for (auto _ : state) {
    state.PauseTiming();
    sim::FirmwareImage& image = board.LoadImage();
    IMAGE_SYMBOL(image, RunLibraryStartup)(nullptr, board.uefi().system_table());
    const auto contents = board.spi().part().contents();
    if (operation == Operation::kProgram) std::fill_n(contents.begin() + offset, kSize, 0xFF);
    if (operation == Operation::kErase) std::copy(data.begin(), data.end(), contents.begin() + offset);
    const sim::FlashPartDatasheet& datasheet = board.spi().part().datasheet();
    const sim::FchSpiControllerConfig& bus = board.spi().controller().config();
    const sim::SpiTraffic least = operation == Operation::kProgram
                                      ? sim::MinimumProgramTraffic(datasheet, bus, data, offset)
                                      : sim::MinimumEraseTraffic(datasheet, bus, contents, offset, kSize);
    const sim::SpiTrafficMeter meter(board.spi().part(), board.machine());
    state.ResumeTiming();

    bool done = true;
    if (operation == Operation::kProgram) {
      const auto program = IMAGE_SYMBOL(image, PartProgram);
      for (uint32_t left = kSize; done && left != 0;) {
        const uint32_t at = kSize - left;
        done = program(kAddress + at, data.data() + at, &left, TRUE) & 1;
      }
    } else {
      done = !EFI_ERROR(IMAGE_SYMBOL(image, PartEraseRange)(kAddress, kSize, TRUE));
    }

    state.PauseTiming();
    if (!done) return state.SkipWithError("the operation failed");
    Report(state, meter.Read(), least);
    state.ResumeTiming();
  }
}

const bool kRegistered = [] {
  const char* parts[][2] = {{"Winbond W25Q128JV", "W25Q128JV"},
                            {"Macronix MX25L25645G", "MX25L25645G"},
                            {"Micron N25Q256A", "N25Q256A"}};
  const std::pair<Operation, const char*> operations[] = {
      {Operation::kProgram, "program"}, {Operation::kErase, "erase"}, {Operation::kEraseBlank, "erase-blank"}};
  for (const auto& [name, short_name] : parts) {
    for (const auto& [operation, operation_name] : operations) {
      benchmark::RegisterBenchmark((std::string("SpiFlash/") + operation_name + "-1MiB/" + short_name).c_str(),
                                   FlashOperation, std::string(name), operation)
          ->Iterations(1)
          ->Repetitions(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace lvdsdxe::bench
