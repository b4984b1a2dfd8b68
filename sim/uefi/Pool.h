// Pool memory of the simulated platform: every block is tracked with its memory type and size,
// bad frees (foreign, double, NULL) are reported instead of corrupting anything, and allocations
// can be made to fail by their call number or by their size.
//
// Fresh blocks are filled with kFreshFill (pool memory is not cleared) and freed ones with
// kFreedFill; freed blocks keep their memory until the pool goes, so a stale pointer reads the
// fill and an address is never handed out twice. A reset pool is a fresh one that keeps the
// host memory of its blocks, so that boot after boot hands out the same blocks without
// allocating them anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

struct PoolBlock {
  uint64_t address;
  EFI_MEMORY_TYPE type;
  uint64_t size;
  bool live;
};

// Which AllocatePool calls fail, and with which status.
struct PoolFaults {
  std::set<uint32_t> failing_calls;  // 1 is the boot's first AllocatePool call
  std::set<uint64_t> failing_sizes;  // every allocation of one of these sizes fails
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
};

class Pool {
 public:
  static constexpr uint8_t kFreshFill = 0xAF;
  static constexpr uint8_t kFreedFill = 0xDF;
  // What a failed allocation leaves in *buffer, which UEFI leaves undefined: no block's address.
  static constexpr uint64_t kUndefinedPointer = 0xAFAFAFAFAFAFAFA0;

  // AllocatePool and FreePool with their UEFI results.
  EFI_STATUS Allocate(EFI_MEMORY_TYPE type, uint64_t size, void** buffer);
  EFI_STATUS Free(void* buffer);

  // The host memory behind one block.
  struct Memory {
    std::unique_ptr<std::max_align_t[]> units;
    size_t count;
  };
  // Forgets every block, call and fault, as a fresh pool; an allocation of a block's size takes
  // that block's memory again. Blocks no one asked for since the last reset are let go.
  void Reset();

  PoolFaults& faults() { return faults_; }
  const PoolFaults& faults() const { return faults_; }

  // Every block handed out, in allocation order.
  const std::vector<PoolBlock>& blocks() const { return blocks_; }
  std::vector<PoolBlock> live() const;
  // The block that holds an address, live or freed; NULL for memory the pool never gave out.
  const PoolBlock* Holding(uint64_t address) const;

  uint32_t allocate_calls() const { return allocate_calls_; }
  uint32_t frees() const { return frees_; }
  // Bad frees and bad arguments, one line each.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  PoolFaults faults_;
  std::vector<PoolBlock> blocks_;
  std::vector<Memory> memory_;
  std::vector<Memory> spare_;
  std::vector<std::string> problems_;
  uint32_t allocate_calls_ = 0;
  uint32_t frees_ = 0;
};

// "EfiBootServicesData", or the number for a type without a name here.
std::string MemoryTypeName(EFI_MEMORY_TYPE type);

}  // namespace lvdsdxe::sim
