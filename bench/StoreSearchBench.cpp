// The driver's search of the 128 KiB NVRAM store for "LVDSSetupData" against memmem, over
// random bytes, a store laid out like a real one with the name at its end, and a store full of
// 'L' (each 'L' begins a partial match of the driver's matcher). Each data set is checked to
// give both sides the same answer before it is timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "LVDS/LvdsSetupKeySearch.h"
#include "sim/FirmwareImage.h"
#include "sim/Machine.h"

namespace lvdsdxe::bench {
namespace {

constexpr size_t kStoreSize = 0x20000;
constexpr std::string_view kKey = "LVDSSetupData";

std::vector<uint8_t> RandomBytes() {
  std::vector<uint8_t> bytes(kStoreSize);
  std::mt19937 random(7);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Variable records (a header, a UTF-16 name, data) over the first three quarters, erased flash
// behind them, and the LVDS record (ASCII name, NUL, two setup bytes) in the last 16 bytes.
std::vector<uint8_t> StoreWithKeyAtEnd() {
  std::vector<uint8_t> bytes(kStoreSize, 0xFF);
  const std::string_view names[] = {"Boot0000", "BootOrder", "PlatformLang", "ConIn", "ConOut", "Setup",
                                    "Timeout", "MemoryConfig", "LangCodes", "LastBootTime"};
  std::mt19937 random(11);
  size_t at = 0x100;
  while (at < kStoreSize * 3 / 4) {
    for (int i = 0; i < 24; ++i) bytes[at++] = static_cast<uint8_t>(random());  // header
    for (char c : names[random() % std::size(names)]) bytes[at++] = static_cast<uint8_t>(c), bytes[at++] = 0;
    bytes[at++] = 0, bytes[at++] = 0;
    for (size_t i = random() % 200; i > 0; --i) bytes[at++] = static_cast<uint8_t>(random());
  }
  std::copy(kKey.begin(), kKey.end(), bytes.end() - 16);
  bytes[kStoreSize - 3] = 0;
  return bytes;
}

std::vector<uint8_t> FullOfL() { return std::vector<uint8_t>(kStoreSize, 'L'); }

size_t Memmem(const std::vector<uint8_t>& bytes) {
  const void* found = memmem(bytes.data(), bytes.size(), kKey.data(), kKey.size());
  // The position of the key's last byte, as the driver's search gives it.
  return found == nullptr ? bytes.size() : static_cast<const uint8_t*>(found) - bytes.data() + kKey.size() - 1;
}

struct Firmware {
  sim::Machine machine;
  sim::FirmwareImage image{machine};
};

void SearchOurs(benchmark::State& state, std::vector<uint8_t> (*make)()) {
  Firmware firmware;
  const auto find = IMAGE_SYMBOL(firmware.image, FindLvdsSetupKey);
  const std::vector<uint8_t> bytes = make();
  if (find(bytes.data(), bytes.size()) != Memmem(bytes)) return state.SkipWithError("the searches disagree");
  for (auto _ : state) benchmark::DoNotOptimize(find(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void SearchLibc(benchmark::State& state, std::vector<uint8_t> (*make)()) {
  const std::vector<uint8_t> bytes = make();
  for (auto _ : state) benchmark::DoNotOptimize(Memmem(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK_CAPTURE(SearchOurs, random, RandomBytes)->Name("StoreSearch/ours/random");
BENCHMARK_CAPTURE(SearchLibc, random, RandomBytes)->Name("StoreSearch/memmem/random");
BENCHMARK_CAPTURE(SearchOurs, store, StoreWithKeyAtEnd)->Name("StoreSearch/ours/store-key-at-end");
BENCHMARK_CAPTURE(SearchLibc, store, StoreWithKeyAtEnd)->Name("StoreSearch/memmem/store-key-at-end");
BENCHMARK_CAPTURE(SearchOurs, full_of_l, FullOfL)->Name("StoreSearch/ours/full-of-L");
BENCHMARK_CAPTURE(SearchLibc, full_of_l, FullOfL)->Name("StoreSearch/memmem/full-of-L");

}  // namespace
}  // namespace lvdsdxe::bench
