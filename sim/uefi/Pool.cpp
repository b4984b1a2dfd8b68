/*
 * Hands out host memory as UEFI pool blocks and keeps a record of each one. Allocate adds to two
 * lists in step: memory_ owns the storage, while blocks_ holds the address, type and requested
 * size. Free only marks the record and overwrites the bytes, so later lookups still recognise the
 * address. Reset turns the owned storage into spares, which Allocate searches before asking the
 * host for more.
 */
#include "sim/uefi/Pool.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace lvdsdxe::sim {
namespace {

constexpr uint32_t kConventionalMemory = 7;
constexpr uint32_t kPersistentMemory = 14;
constexpr uint32_t kMaxMemoryType = 16;
constexpr uint32_t kFirstOemType = 0x70000000;

// Pool types AllocatePool rejects: conventional and persistent memory and the reserved range.
bool ValidPoolType(uint32_t type) {
  // Accepts 0 to 6, 8 to 13, 15, and everything from 0x70000000 up; 16 to 0x6FFFFFFF is refused.
  return type != kConventionalMemory && type != kPersistentMemory &&
         (type < kMaxMemoryType || type >= kFirstOemType);
}

}  // namespace

std::string MemoryTypeName(EFI_MEMORY_TYPE type) {
  static constexpr const char* kNames[] = {
      "EfiReservedMemoryType", "EfiLoaderCode", "EfiLoaderData", "EfiBootServicesCode",
      "EfiBootServicesData", "EfiRuntimeServicesCode", "EfiRuntimeServicesData"};
  if (type < std::size(kNames)) return kNames[type];
  return fmt::format("memory type {:#x}", static_cast<uint32_t>(type));
}

EFI_STATUS Pool::Allocate(EFI_MEMORY_TYPE type, uint64_t size, void** buffer) {
  // Counted before the arguments are checked, so an invalid call also uses up a number that
  // failing_calls refers to.
  const uint32_t call = ++allocate_calls_;
  if (buffer == nullptr || !ValidPoolType(type)) {
    problems_.push_back(fmt::format("AllocatePool call {}: {}", call,
                                    buffer == nullptr ? "no buffer pointer" : "invalid pool type " + MemoryTypeName(type)));
    return EFI_INVALID_PARAMETER;
  }
  if (faults_.failing_calls.contains(call) || faults_.failing_sizes.contains(size)) {
    // The buffer pointer is undefined after a failure: the board leaves one no block has.
    *buffer = reinterpret_cast<void*>(kUndefinedPointer);
    return faults_.status;
  }
  // Rounds up to whole units: where a unit is 16 bytes, 17 bytes take 2. A size of 0 still takes
  // 1, which gives the block an address of its own.
  const size_t units = std::max<size_t>(1, (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  const auto spare = std::ranges::find(spare_, units, &Memory::count);
  if (spare != spare_.end()) {
    // The storage must be moved out before the erase, which invalidates the iterator.
    memory_.push_back(std::move(*spare));
    spare_.erase(spare);
  } else {
    memory_.push_back({std::make_unique_for_overwrite<std::max_align_t[]>(units), units});
  }
  std::max_align_t* memory = memory_.back().units.get();
  std::memset(memory, kFreshFill, units * sizeof(std::max_align_t));
  blocks_.push_back({reinterpret_cast<uint64_t>(memory), type, size, true});
  *buffer = memory;
  return EFI_SUCCESS;
}

void Pool::Reset() {
  faults_ = {};
  blocks_.clear();
  spare_.clear();
  // The spares are cleared before the swap; the other way round, the storage just used would be
  // released and the unclaimed spares kept.
  std::swap(spare_, memory_);
  problems_.clear();
  allocate_calls_ = 0;
  frees_ = 0;
}

EFI_STATUS Pool::Free(void* buffer) {
  const auto address = reinterpret_cast<uint64_t>(buffer);
  auto it = std::ranges::find(blocks_, address, &PoolBlock::address);
  // Storage is not reused before Reset, so a record that is found but not live means a second
  // free.
  if (it == blocks_.end() || !it->live) {
    problems_.push_back(buffer == nullptr ? std::string("FreePool of NULL")
                        : it == blocks_.end()
                            ? fmt::format("FreePool of {:#x}, which AllocatePool never returned", address)
                            : fmt::format("FreePool of {:#x} ({} bytes), which was already freed", address, it->size));
    return EFI_INVALID_PARAMETER;
  }
  it->live = false;
  ++frees_;
  std::memset(buffer, kFreedFill, it->size);
  return EFI_SUCCESS;
}

std::vector<PoolBlock> Pool::live() const {
  std::vector<PoolBlock> result;
  std::ranges::copy_if(blocks_, std::back_inserter(result), &PoolBlock::live);
  return result;
}

const PoolBlock* Pool::Holding(uint64_t address) const {
  auto it = std::ranges::find_if(blocks_, [&](const PoolBlock& b) {
    // Subtracting avoids overflow in address + size. A block at 0x1000 of 0x20 bytes holds 0x101F
    // but not 0x1020, and an empty block holds its own first address.
    return address >= b.address && address - b.address < std::max<uint64_t>(b.size, 1);
  });
  return it == blocks_.end() ? nullptr : &*it;
}

}  // namespace lvdsdxe::sim
