// The simulated machine core: one address space, port I/O dispatch, the processor, and the
// virtual clock that every counter read, pause and device access advances. Devices and the UEFI
// platform are added on top; the machine is what a loaded firmware image's hardware layer sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/HostBus.h"
#include "sim/AddressSpace.h"
#include "sim/Cpu.h"

namespace lvdsdxe::sim {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

// Virtual time that each kind of access costs, in nanoseconds.
struct AccessCosts {
  uint64_t tsc_read_ns = 10;
  uint64_t pause_ns = 10;
  uint64_t mmio_ns = 50;
  uint64_t port_ns = 500;
};

class Machine final : public HostBus {
 public:
  // The counter's rate is taken from `cpu` here, once.
  explicit Machine(CpuConfig cpu = {})
      : access_{.memory = {},
                .costs = {},
                .clock = {.tsc_read_ns = AccessCosts{}.tsc_read_ns, .pause_ns = AccessCosts{}.pause_ns, .tsc_hz = cpu.tsc_hz}},
        cpu_(cpu) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  AddressSpace& memory() { return access_.memory; }
  Cpu& cpu() { return cpu_; }
  const AccessCosts& costs() const { return access_.costs; }

  // Ports first..last go to `device` from now on, in place of any device mapped there before.
  void MapPorts(uint16_t first, uint16_t last, PortDevice& device);

  uint64_t now_ns() const { return access_.clock.now_ns; }
  // The clock itself, for devices that read the time at every command: reading it there checks
  // no dynamic type, as each call of a member of the machine does under the sanitizer.
  const VirtualClock& clock() const { return access_.clock; }
  void Advance(uint64_t ns) { access_.clock.now_ns += ns; }
  // From now on, a firmware access that finds the clock past `deadline_ns` is a machine fault
  // with this diagnostic, so a run that would never end stops; UINT64_MAX: no deadline.
  void SetDeadline(uint64_t deadline_ns, std::string diagnostic = {});

  // HostBus: the firmware's hardware layer.
  uint64_t MmioRead(uint64_t address, unsigned width) override;
  void MmioWrite(uint64_t address, unsigned width, uint64_t value) override;
  uint8_t IoRead8(uint16_t port) override;
  void IoWrite8(uint16_t port, uint8_t value) override;
  void Cpuid(uint32_t leaf, uint32_t regs[4]) override;
  uint64_t ReadMsr(uint32_t index) override;
  VirtualClock& Clock() override { return access_.clock; }
  [[noreturn]] void PassedDeadline() const override;
  const void* PhysicalToPointer(uint64_t address) override;
  void TraceText(const char* text, uint64_t length) override {
    if (keep_trace_texts_) trace_texts_.emplace_back(text, length);
  }
  // Whether trace point messages are kept from now on (the default).
  void KeepTraceTexts(bool keep) { keep_trace_texts_ = keep; }

  // Every trace point message the firmware formatted, in order.
  const std::vector<std::string>& trace_texts() const { return trace_texts_; }
  // The messages from the `first`-th on, which the machine then no longer keeps.
  std::vector<std::string> TakeTraceTexts(size_t first) {
    std::vector<std::string> taken(std::make_move_iterator(trace_texts_.begin() + static_cast<std::ptrdiff_t>(first)),
                                   std::make_move_iterator(trace_texts_.end()));
    trace_texts_.resize(first);
    return taken;
  }

 private:
  PortDevice& PortOwner(uint16_t port, bool write);
  // What every firmware access touches, in a plain struct reached through one reference: the
  // undefined-behaviour sanitizer checks the machine's dynamic type at each member access.
  struct AccessPath {
    AddressSpace memory;
    AccessCosts costs;
    VirtualClock clock;
    // Advances the clock; true when that passes the deadline.
    bool Spend(uint64_t ns) {
      clock.now_ns += ns;
      return clock.PastDeadline();
    }
  };

  AccessPath access_;
  Cpu cpu_;
  struct PortRange {
    uint16_t first, last;
    PortDevice* device;
  };
  std::vector<PortRange> ports_;  // a board maps a few ranges; the latest mapping of a port counts
  std::string deadline_diagnostic_;
  std::vector<std::string> trace_texts_;
  bool keep_trace_texts_ = true;
};

}  // namespace lvdsdxe::sim
