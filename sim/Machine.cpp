/*
 * Routes port, memory and processor accesses to the simulated devices. Memory and port accesses
 * first charge their cost to the virtual clock, and one that passes the deadline throws before it
 * reaches its target. CPUID, MSR reads and address translation charge nothing here.
 */
#include "sim/Machine.h"

#include <fmt/format.h>

#include "sim/MachineFault.h"

namespace lvdsdxe::sim {

// Both ends are inclusive; only the device's address is kept, so the device must outlive its
// mapping.
void Machine::MapPorts(uint16_t first, uint16_t last, PortDevice& device) {
  ports_.push_back({first, last, &device});
}

PortDevice& Machine::PortOwner(uint16_t port, bool write) {
  // Newest first, so the later mapping wins an overlap: after 0x70-0x77 and then 0x72-0x73, port
  // 0x72 goes to the second device.
  for (auto range = ports_.rbegin(); range != ports_.rend(); ++range) {
    if (port >= range->first && port <= range->last) return *range->device;
  }
  throw MachineFault(fmt::format("general protection: {} of I/O port {:#04x}, which this board does not have",
                                 write ? "OUT" : "IN", port));
}

void Machine::SetDeadline(uint64_t deadline_ns, std::string diagnostic) {
  access_.clock.deadline_ns = deadline_ns;
  deadline_diagnostic_ = std::move(diagnostic);
}

// Never returns, which is what makes the callers skip the access.
void Machine::PassedDeadline() const { throw MachineFault(deadline_diagnostic_); }

uint64_t Machine::MmioRead(uint64_t address, unsigned width) {
  AccessPath& access = access_;
  if (access.Spend(access.costs.mmio_ns)) [[unlikely]] PassedDeadline();
  return access.memory.Read(address, width);
}

void Machine::MmioWrite(uint64_t address, unsigned width, uint64_t value) {
  AccessPath& access = access_;
  if (access.Spend(access.costs.mmio_ns)) [[unlikely]] PassedDeadline();
  access.memory.Write(address, width, value);
}

uint8_t Machine::IoRead8(uint16_t port) {
  if (access_.Spend(access_.costs.port_ns)) [[unlikely]] PassedDeadline();
  return PortOwner(port, false).In(port);
}

void Machine::IoWrite8(uint16_t port, uint8_t value) {
  if (access_.Spend(access_.costs.port_ns)) [[unlikely]] PassedDeadline();
  PortOwner(port, true).Out(port, value);
}

void Machine::Cpuid(uint32_t leaf, uint32_t regs[4]) { cpu_.Cpuid(leaf, regs); }

uint64_t Machine::ReadMsr(uint32_t index) { return cpu_.ReadMsr(index); }

const void* Machine::PhysicalToPointer(uint64_t address) { return access_.memory.Translate(address); }

}  // namespace lvdsdxe::sim
