// The byte-range primitives against the C library's memset, memmove and memcmp.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/MemoryPrimitives.h"
#include "sim/FirmwareImage.h"
#include "sim/Machine.h"

namespace lvdsdxe::bench {
namespace {

constexpr int64_t kSizes[] = {27, 4096, 128 * 1024};

// A loaded image for the duration of one benchmark.
struct Firmware {
  sim::Machine machine;
  sim::FirmwareImage image{machine};
};

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ZeroOurs(benchmark::State& state) {
  Firmware firmware;
  auto zero = IMAGE_SYMBOL(firmware.image, ZeroBytes);
  std::vector<uint8_t> buffer(state.range(0));
  for (auto _ : state) {
    zero(buffer.data(), buffer.size());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void ZeroLibc(benchmark::State& state) {
  std::vector<uint8_t> buffer(state.range(0));
  for (auto _ : state) {
    std::memset(buffer.data(), 0, buffer.size());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void FillOurs(benchmark::State& state) {
  Firmware firmware;
  auto fill = IMAGE_SYMBOL(firmware.image, FillBytes);
  std::vector<uint8_t> buffer(state.range(0));
  for (auto _ : state) {
    fill(buffer.data(), buffer.size(), 0xA5);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void FillLibc(benchmark::State& state) {
  std::vector<uint8_t> buffer(state.range(0));
  for (auto _ : state) {
    std::memset(buffer.data(), 0xA5, buffer.size());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

// Forward: two separate buffers. Backward: the source one byte below an overlapping destination.
struct MoveBuffers {
  MoveBuffers(size_t length, bool backward) : bytes(length + 1, 0x5A), other(length) {
    source = bytes.data();
    destination = backward ? source + 1 : other.data();
  }
  std::vector<uint8_t> bytes, other;
  uint8_t* source;
  uint8_t* destination;
};

template <bool kBackward>
void MoveOurs(benchmark::State& state) {
  Firmware firmware;
  auto move = IMAGE_SYMBOL(firmware.image, MoveBytes);
  MoveBuffers buffers(state.range(0), kBackward);
  for (auto _ : state) {
    move(buffers.destination, buffers.source, state.range(0));
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

template <bool kBackward>
void MoveLibc(benchmark::State& state) {
  MoveBuffers buffers(state.range(0), kBackward);
  for (auto _ : state) {
    std::memmove(buffers.destination, buffers.source, state.range(0));
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

// Equal ranges: the compare runs to the end.
void CompareOurs(benchmark::State& state) {
  Firmware firmware;
  auto compare = IMAGE_SYMBOL(firmware.image, CompareBytes);
  std::vector<uint8_t> first(state.range(0), 0x33), second(state.range(0), 0x33);
  for (auto _ : state) benchmark::DoNotOptimize(compare(first.data(), second.data(), first.size()));
  SetBytes(state);
}

void CompareLibc(benchmark::State& state) {
  std::vector<uint8_t> first(state.range(0), 0x33), second(state.range(0), 0x33);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(first.data(), second.data(), first.size()));
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

#define PRIMITIVE_BENCHMARK(name, function) \
  BENCHMARK(function)->Name(name)->ArgsProduct({{std::begin(kSizes), std::end(kSizes)}})

PRIMITIVE_BENCHMARK("ZeroBytes/ours", ZeroOurs);
PRIMITIVE_BENCHMARK("ZeroBytes/memset", ZeroLibc);
PRIMITIVE_BENCHMARK("FillBytes/ours", FillOurs);
PRIMITIVE_BENCHMARK("FillBytes/memset", FillLibc);
PRIMITIVE_BENCHMARK("MoveBytes-forward/ours", MoveOurs<false>);
PRIMITIVE_BENCHMARK("MoveBytes-forward/memmove", MoveLibc<false>);
PRIMITIVE_BENCHMARK("MoveBytes-backward/ours", MoveOurs<true>);
PRIMITIVE_BENCHMARK("MoveBytes-backward/memmove", MoveLibc<true>);
PRIMITIVE_BENCHMARK("CompareBytes/ours", CompareOurs);
PRIMITIVE_BENCHMARK("CompareBytes/memcmp", CompareLibc);

}  // namespace
}  // namespace lvdsdxe::bench
