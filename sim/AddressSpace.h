// The simulated physical address space: device regions (register callbacks) and memory regions
// (host-backed views such as the flash windows). An address nothing claims reads all ones and
// drops writes; both are logged, and in strict mode they are machine faults.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lvdsdxe::sim {

class MmioDevice {
 public:
  virtual ~MmioDevice() = default;
  virtual uint64_t Read(uint64_t offset, unsigned width) = 0;
  virtual void Write(uint64_t offset, unsigned width, uint64_t value) = 0;
};

// A device's register accesses as plain functions of its state. A device whose state is a plain
// object maps these, so that an access checks no dynamic type on its way: the undefined-behaviour
// sanitizer checks one at every member call of a polymorphic object.
struct DeviceAccess {
  void* state = nullptr;
  uint64_t (*read)(void* state, uint64_t offset, unsigned width) = nullptr;
  void (*write)(void* state, uint64_t offset, unsigned width, uint64_t value) = nullptr;
};

struct UnclaimedAccess {
  uint64_t address;
  unsigned width;
  bool write;
  uint64_t value;  // the value written; reads see all ones
};

class AddressSpace {
 public:
  // A view returns the current bytes of a memory region, at least the region's size of them.
  // It is asked on every access, so that a view can keep itself coherent with its device.
  using View = std::function<uint8_t*()>;

  void MapDevice(std::string name, uint64_t base, uint64_t size, MmioDevice& device);
  void MapDevice(std::string name, uint64_t base, uint64_t size, DeviceAccess device);
  void MapMemory(std::string name, uint64_t base, uint64_t size, View view, bool writable = false);
  void Unmap(const std::string& name);

  uint64_t Read(uint64_t address, unsigned width);
  // Exactly what one-byte reads of each address in turn would give (and log), with the
  // stretches that one memory region serves copied whole.
  void ReadBytes(uint64_t address, std::span<uint8_t> out);
  void Write(uint64_t address, unsigned width, uint64_t value);

  // The host pointer behind a simulated physical address for plain memory reads; an address in
  // the simulated ranges that no memory region claims reads as open bus (all ones). Any other
  // address is an ordinary host buffer and is passed through unchanged.
  const void* Translate(uint64_t address);

  // Whether an address belongs to the simulated physical ranges (the hole below 4 GiB and the
  // ranges of mapped regions) rather than to host memory.
  bool IsSimulated(uint64_t address) const;

  void SetStrict(bool strict) { strict_ = strict; }
  const std::vector<UnclaimedAccess>& unclaimed() const { return unclaimed_; }

 private:
  struct Region {
    bool is_device() const { return device.read != nullptr; }

    std::string name;
    uint64_t base;
    uint64_t size;
    DeviceAccess device;  // no functions for memory regions
    View view;
    bool writable;
  };

  // A stretch of addresses that one region serves whole: no later mapping claims any of it.
  struct Stretch {
    uint64_t first = 0;
    uint64_t size = 0;  // 0: holds nothing
    Region* region = nullptr;
  };

  Region* Find(uint64_t address) const;
  Region* Search(uint64_t address) const;
  void Unclaimed(uint64_t address, unsigned width, bool write, uint64_t value);

  std::vector<Region> regions_;
  // The two stretches found last, `latest_` the index of the later: firmware alternates between
  // a device's registers and a memory window, and every access would otherwise search every
  // region. Cleared whenever the mappings change.
  mutable std::array<Stretch, 2> recent_{};
  mutable unsigned latest_ = 0;
  std::vector<UnclaimedAccess> unclaimed_;
  std::vector<uint8_t> open_bus_;
  bool strict_ = false;
};

}  // namespace lvdsdxe::sim
