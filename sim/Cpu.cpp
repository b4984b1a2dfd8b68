/*
 * Answers CPUID and MSR reads from the configuration alone.
 */
#include "sim/Cpu.h"

#include <fmt/format.h>

#include "sim/MachineFault.h"

namespace lvdsdxe::sim {

void Cpu::Cpuid(uint32_t leaf, uint32_t regs[4]) const {
  // Cleared first, so other leaves, and the registers besides EAX, read as zero.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 1) regs[0] = config_.signature;
  if (leaf == 0x80000001) regs[0] = config_.extended_signature;
}

uint64_t Cpu::ReadMsr(uint32_t index) const {
  // An MSR configured as zero still counts as present.
  if (auto it = config_.msrs.find(index); it != config_.msrs.end()) return it->second;
  throw MachineFault(fmt::format("general protection: RDMSR of MSR {:#x}, which this board does not have", index));
}

}  // namespace lvdsdxe::sim
