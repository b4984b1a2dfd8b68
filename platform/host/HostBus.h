// What the host backend of the hardware access layer forwards to: the simulated board.
// The board implements this interface and attaches itself to a loaded firmware image.
#pragma once

#include <cstdint>

namespace lvdsdxe {

class HostBus {
 public:
  virtual uint64_t MmioRead(uint64_t address, unsigned width) = 0;
  virtual void MmioWrite(uint64_t address, unsigned width, uint64_t value) = 0;
  virtual uint8_t IoRead8(uint16_t port) = 0;
  virtual void IoWrite8(uint16_t port, uint8_t value) = 0;
  virtual void Cpuid(uint32_t leaf, uint32_t regs[4]) = 0;
  virtual uint64_t ReadMsr(uint32_t index) = 0;
  virtual uint64_t ReadTsc() = 0;
  virtual void Pause() = 0;
  // A host pointer for a simulated physical address, or the address itself when it is an
  // ordinary host buffer.
  virtual const void* PhysicalToPointer(uint64_t address) = 0;
  // The text of a trace point's message as the firmware formatted it. Only the host image
  // hands it over, for tests; the real image's text goes nowhere.
  virtual void TraceText(const char* text, uint64_t length) = 0;

 protected:
  ~HostBus() = default;
};

}  // namespace lvdsdxe

// Exported by the firmware image: the bus that its hardware layer forwards to from now on.
extern "C" void LvdsHostAttachBus(lvdsdxe::HostBus* bus);
