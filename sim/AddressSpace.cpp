/*
 * Routes each simulated read, write or pointer translation to the most recently mapped region that
 * covers its address. Lookups try two remembered stretches first; a miss searches the region list
 * from newest to oldest and refills the older entry. That cache points into the region vector, so
 * every mapping change empties it. Accesses that no region can serve end in one place, which logs
 * them and, in strict mode, throws.
 */
#include "sim/AddressSpace.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "sim/MachineFault.h"

namespace lvdsdxe::sim {
namespace {

// The MMIO and flash hole below 4 GiB, where memory-mapped flash and device registers live.
constexpr uint64_t kHoleBase = 0xE0000000;
constexpr uint64_t kHoleEnd = 0x100000000;
// Open bus serves plain reads that run from an unclaimed address; no copy of the firmware
// reads more than one store or window segment at once.
constexpr size_t kOpenBusSize = 16 << 20;

// The shift is used only below 8 bytes, since shifting a 64-bit value by 64 is undefined. Width 2
// gives 0xFFFF.
uint64_t AllOnes(unsigned width) { return width >= 8 ? ~0ULL : (1ULL << (8 * width)) - 1; }

}  // namespace

// The lambdas capture nothing, so they convert to plain function pointers and get the device back
// as their state. The region holds only that pointer, so the device must outlive its mapping.
void AddressSpace::MapDevice(std::string name, uint64_t base, uint64_t size, MmioDevice& device) {
  MapDevice(std::move(name), base, size,
            {.state = &device,
             .read = [](void* state, uint64_t offset, unsigned width) {
               return static_cast<MmioDevice*>(state)->Read(offset, width);
             },
             .write = [](void* state, uint64_t offset, unsigned width, uint64_t value) {
               static_cast<MmioDevice*>(state)->Write(offset, width, value);
             }});
}

void AddressSpace::MapDevice(std::string name, uint64_t base, uint64_t size, DeviceAccess device) {
  regions_.push_back({std::move(name), base, size, device, {}, false});
  // Growing the vector may move the regions that the cache points to, and the new region may claim
  // part of a cached stretch.
  recent_ = {};
}

void AddressSpace::MapMemory(std::string name, uint64_t base, uint64_t size, View view,
                             bool writable) {
  regions_.push_back({std::move(name), base, size, {}, std::move(view), writable});
  recent_ = {};
}

void AddressSpace::Unmap(const std::string& name) {
  std::erase_if(regions_, [&](const Region& r) { return r.name == name; });
  recent_ = {};
}

AddressSpace::Region* AddressSpace::Find(uint64_t address) const {
  // One unsigned comparison checks both ends: an address below the stretch wraps to a huge
  // difference and fails, and an empty entry with size 0 never matches.
  if (const Stretch& latest = recent_[latest_]; address - latest.first < latest.size) return latest.region;
  if (const Stretch& other = recent_[latest_ ^ 1]; address - other.first < other.size) {
    latest_ ^= 1;
    return other.region;
  }
  return Search(address);
}

AddressSpace::Region* AddressSpace::Search(uint64_t address) const {
  // The latest mapping wins where regions overlap, as a decoder with priorities would.
  auto winner = regions_.rbegin();
  while (winner != regions_.rend() && !(address >= winner->base && address - winner->base < winner->size)) ++winner;
  if (winner == regions_.rend()) return nullptr;
  // The winner serves its whole range but where later mappings claim some of it: none of them
  // holds the address, so each lies wholly above or below it.
  uint64_t first = winner->base, end = winner->base + winner->size;
  // For a region at 0x1000 of size 0x1000 with a later one at 0x1800 of size 0x100, address 0x1400
  // gives the stretch 0x1000 to 0x1800, and address 0x1900 gives 0x1900 to 0x2000.
  for (auto later = regions_.rbegin(); later != winner; ++later) {
    const uint64_t later_end = later->base + later->size;
    if (later->base > address) {
      end = std::min(end, later->base);
    } else {
      first = std::max(first, later_end);
    }
  }
  Region* region = const_cast<Region*>(&*winner);
  latest_ ^= 1;
  recent_[latest_] = {first, end - first, region};
  return region;
}

void AddressSpace::Unclaimed(uint64_t address, unsigned width, bool write, uint64_t value) {
  // Logged before the throw, so the access that stops a strict run is in the log too.
  unclaimed_.push_back({address, width, write, value});
  if (strict_) {
    throw MachineFault(fmt::format("unclaimed {}-byte {} at physical address {:#x}", width,
                                   write ? "write" : "read", address));
  }
}

uint64_t AddressSpace::Read(uint64_t address, unsigned width) {
  Region* region = Find(address);
  // An access that starts inside a region but runs past its end is unclaimed as a whole: 4 bytes
  // read 2 bytes before the end give 0xFFFFFFFF, not a mix.
  if (region == nullptr || address - region->base + width > region->size) {
    Unclaimed(address, width, false, 0);
    return AllOnes(width);
  }
  const uint64_t offset = address - region->base;
  if (region->is_device()) return region->device.read(region->device.state, offset, width);
  const uint8_t* bytes = region->view() + offset;
  uint64_t value = 0;
  // Bytes are joined in little-endian order: 34 12 reads as 0x1234.
  for (unsigned i = 0; i < width; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

void AddressSpace::ReadBytes(uint64_t address, std::span<uint8_t> out) {
  for (size_t done = 0; done < out.size();) {
    const uint64_t at = address + done;
    Region* region = Find(at);
    if (region == nullptr || region->is_device()) {
      out[done++] = static_cast<uint8_t>(Read(at, 1));
      continue;
    }
    // The region serves up to its end or to the start of a later mapping, which wins there.
    uint64_t end = region->base + region->size;
    // Regions further on in the vector were mapped later. One that starts at or below this address
    // must also end there, or Find would have returned it, so only starts above it can cut the
    // copy short.
    for (const Region* later = region + 1; later != regions_.data() + regions_.size(); ++later) {
      if (later->base > at && later->base < end) end = later->base;
    }
    const size_t length = std::min<uint64_t>(end - at, out.size() - done);
    std::memcpy(out.data() + done, region->view() + (at - region->base), length);
    done += length;
  }
}

void AddressSpace::Write(uint64_t address, unsigned width, uint64_t value) {
  Region* region = Find(address);
  if (region == nullptr || address - region->base + width > region->size ||
      (!region->is_device() && !region->writable)) {
    Unclaimed(address, width, true, value);
    return;
  }
  const uint64_t offset = address - region->base;
  if (region->is_device()) {
    region->device.write(region->device.state, offset, width, value);
    return;
  }
  uint8_t* bytes = region->view() + offset;
  for (unsigned i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool AddressSpace::IsSimulated(uint64_t address) const {
  // The hole counts even where nothing is mapped, so that Translate does not take such an address
  // for a host pointer.
  return (address >= kHoleBase && address < kHoleEnd) || Find(address) != nullptr;
}

const void* AddressSpace::Translate(uint64_t address) {
  if (Region* region = Find(address); region != nullptr && !region->is_device()) {
    return region->view() + (address - region->base);
  }
  if (!IsSimulated(address)) return reinterpret_cast<const void*>(address);
  // Reached for device registers and for unmapped addresses in the hole. The length the caller
  // will read is unknown, so one byte is logged, and the caller gets the start of the shared
  // all-ones buffer, whatever the address.
  Unclaimed(address, 1, false, 0);
  if (open_bus_.empty()) open_bus_.assign(kOpenBusSize, 0xFF);
  return open_bus_.data();
}

}  // namespace lvdsdxe::sim
