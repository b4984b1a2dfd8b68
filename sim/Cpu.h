// The simulated processor: CPUID signatures and the AMD P-state MSRs; its time-stamp counter
// runs on the machine's virtual clock. An MSR the board does not have is a machine fault.
#pragma once

#include <cstdint>
#include <map>

namespace lvdsdxe::sim {

inline constexpr uint32_t kPStateStatusMsr = 0xC0010063;
inline constexpr uint32_t kPStateDefinitionMsr = 0xC0010064;  // eight definitions from here

struct CpuConfig {
  uint32_t signature = 0x00830F10;           // CPUID leaf 1 EAX: family 17h, model 31h
  uint32_t extended_signature = 0x00830F10;  // CPUID leaf 0x80000001 EAX
  // The MSRs the board has: the P-state status (current P-state in bits 2-0) and the P-state
  // definitions; P-state 0 here is FID 0x90 with DID 8, 3.6 GHz in the older encoding.
  std::map<uint32_t, uint64_t> msrs = {{kPStateStatusMsr, 0}, {kPStateDefinitionMsr, 0x0890}};
  uint64_t tsc_hz = 3'600'000'000;  // rate at which the counter advances with virtual time
};

class Cpu {
 public:
  explicit Cpu(CpuConfig config = {}) : config_(config) {}

  void Cpuid(uint32_t leaf, uint32_t regs[4]) const;
  uint64_t ReadMsr(uint32_t index) const;  // throws MachineFault for an MSR the board lacks

  const CpuConfig& config() const { return config_; }
  CpuConfig& config() { return config_; }

 private:
  CpuConfig config_;
};

}  // namespace lvdsdxe::sim
