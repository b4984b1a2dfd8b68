// What the host backend of the hardware access layer forwards to: the simulated board.
// The board implements this interface and attaches itself to a loaded firmware image.
#pragma once

#include <cstdint>

namespace lvdsdxe {

// The board's virtual time, which every access advances. The backend reads the time-stamp
// counter and pauses on it in place, without a call into the board: those two are nearly every
// access of a wait (a one-microsecond stall reads the counter some fifty times).
struct VirtualClock {
  uint64_t now_ns = 0;
  uint64_t tsc_read_ns = 10;  // what one counter read costs
  uint64_t pause_ns = 10;     // what one pause costs
  uint64_t tsc_hz = 3'600'000'000;  // rate at which the counter advances with virtual time
  // An access that finds the clock past this is a machine fault, so that a run that would
  // never end stops.
  uint64_t deadline_ns = UINT64_MAX;

  uint64_t ReadTsc() {
    now_ns += tsc_read_ns;
    return TscAt(now_ns);
  }
  void Pause() { now_ns += pause_ns; }
  bool PastDeadline() const { return now_ns > deadline_ns; }

  // The counter at a virtual time: floor(time_ns * tsc_hz / 10^9), wrapping at 2^64 as the
  // counter does. Split at whole seconds, so that rates up to 18 GHz need no 128-bit division.
  uint64_t TscAt(uint64_t time_ns) const {
    constexpr uint64_t kNsPerSecond = 1'000'000'000;
    if (tsc_hz > UINT64_MAX / kNsPerSecond) {
      return static_cast<uint64_t>(static_cast<unsigned __int128>(time_ns) * tsc_hz / kNsPerSecond);
    }
    return time_ns / kNsPerSecond * tsc_hz + time_ns % kNsPerSecond * tsc_hz / kNsPerSecond;
  }
};

class HostBus {
 public:
  virtual uint64_t MmioRead(uint64_t address, unsigned width) = 0;
  virtual void MmioWrite(uint64_t address, unsigned width, uint64_t value) = 0;
  virtual uint8_t IoRead8(uint16_t port) = 0;
  virtual void IoWrite8(uint16_t port, uint8_t value) = 0;
  virtual void Cpuid(uint32_t leaf, uint32_t regs[4]) = 0;
  virtual uint64_t ReadMsr(uint32_t index) = 0;
  // The clock that counter reads and pauses advance; it lives as long as the board.
  virtual VirtualClock& Clock() = 0;
  // Ends the run with the board's diagnostic, once an access found the clock past its deadline.
  [[noreturn]] virtual void PassedDeadline() const = 0;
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
