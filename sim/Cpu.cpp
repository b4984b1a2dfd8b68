#include "sim/Cpu.h"

#include <fmt/format.h>

#include "sim/MachineFault.h"

namespace lvdsdxe::sim {

void Cpu::Cpuid(uint32_t leaf, uint32_t regs[4]) const {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 1) regs[0] = config_.signature;
  if (leaf == 0x80000001) regs[0] = config_.extended_signature;
}

uint64_t Cpu::ReadMsr(uint32_t index) const {
  if (auto it = config_.msrs.find(index); it != config_.msrs.end()) return it->second;
  throw MachineFault(fmt::format("general protection: RDMSR of MSR {:#x}, which this board does not have", index));
}

// floor(time_ns * tsc_hz / 1e9), read on every stall of the firmware: whole seconds and the rest
// apart keep it in 64-bit arithmetic (a 128-bit division is a library call) for every rate
// below 2^34 Hz.
uint64_t Cpu::TscAt(uint64_t time_ns) const {
  constexpr uint64_t kNsPerSecond = 1'000'000'000;
  const uint64_t hz = config_.tsc_hz;
  if (hz >= (uint64_t{1} << 34)) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(time_ns) * hz / kNsPerSecond);
  }
  return time_ns / kNsPerSecond * hz + time_ns % kNsPerSecond * hz / kNsPerSecond;
}

}  // namespace lvdsdxe::sim
