#include "sim/spi/BlockProtectionRegister.h"

#include <algorithm>

namespace lvdsdxe::sim {
namespace {

constexpr uint32_t kReadLockBlock = 8 * 1024;  // the blocks with a read-lock bit
constexpr uint32_t kMiddleBlock = 64 * 1024;   // the blocks between the edge blocks

}  // namespace

bool BprFits(const FlashPartDatasheet& part) {
  uint64_t ends = 0;
  for (const uint32_t size : part.edge_blocks) ends += 2 * uint64_t{size};
  return ends <= part.capacity && (part.capacity - ends) % kMiddleBlock == 0;
}

// The bits are handed out from the top of the register down: the 8 KiB pairs of the top end
// (highest block first), those of the bottom end (highest first), then the other edge blocks,
// top before bottom; the 64 KiB blocks take the bits from 0 up, the lowest block bit 0.
std::vector<BprBlock> BprLayout(const FlashPartDatasheet& part) {
  if (!part.block_protection_register) return {};
  const std::vector<uint32_t>& edges = part.edge_blocks;
  uint32_t edge_total = 0;
  unsigned bits = 0;
  for (const uint32_t size : edges) {
    edge_total += size;
    bits += size == kReadLockBlock ? 4 : 2;
  }
  const uint32_t middle = (part.capacity - 2 * edge_total) / kMiddleBlock;
  bits += middle;

  std::vector<BprBlock> layout;
  const auto top_of = [&](size_t i) {
    uint32_t below_top = 0;
    for (size_t k = 0; k <= i; ++k) below_top += edges[k];
    return part.capacity - below_top;
  };
  const auto bottom_of = [&](size_t i) {
    uint32_t at = 0;
    for (size_t k = 0; k < i; ++k) at += edges[k];
    return at;
  };
  unsigned next = bits;  // the bits above the next one handed out
  const auto pair = [&](uint32_t first) {
    next -= 2;
    layout.push_back({first, kReadLockBlock, next, next + 1});
  };
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i] == kReadLockBlock) pair(top_of(i));
  }
  for (size_t i = edges.size(); i-- > 0;) {
    if (edges[i] == kReadLockBlock) pair(bottom_of(i));
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i] == kReadLockBlock) continue;
    layout.push_back({top_of(i), edges[i], --next, std::nullopt});
    layout.push_back({bottom_of(i), edges[i], --next, std::nullopt});
  }
  for (uint32_t k = 0; k < middle; ++k) layout.push_back({edge_total + k * kMiddleBlock, kMiddleBlock, k, std::nullopt});
  std::ranges::sort(layout, {}, &BprBlock::first);
  return layout;
}

const BprBlock& BprBlockAt(std::span<const BprBlock> layout, uint32_t offset) {
  const auto after = std::ranges::upper_bound(layout, offset, {}, &BprBlock::first);
  return *(after - 1);
}

size_t BprBytes(std::span<const BprBlock> layout) {
  unsigned bits = 0;
  for (const BprBlock& block : layout) bits += block.read_lock ? 2 : 1;
  return (bits + 7) / 8;
}

bool BprBit(std::span<const uint8_t> bytes, unsigned bit) {
  return (bytes[bytes.size() - 1 - bit / 8] >> (bit % 8) & 1) != 0;
}

void SetBprBit(std::span<uint8_t> bytes, unsigned bit, bool value) {
  uint8_t& byte = bytes[bytes.size() - 1 - bit / 8];
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  byte = static_cast<uint8_t>(value ? byte | mask : byte & ~mask);
}

std::vector<uint8_t> BprPowerUp(std::span<const BprBlock> layout) {
  std::vector<uint8_t> bytes(BprBytes(layout), 0);
  for (const BprBlock& block : layout) SetBprBit(bytes, block.write_lock, true);
  return bytes;
}

}  // namespace lvdsdxe::sim
