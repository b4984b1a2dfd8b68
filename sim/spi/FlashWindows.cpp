#include "sim/spi/FlashWindows.h"

#include <algorithm>
#include <vector>

#include "sim/Machine.h"

namespace lvdsdxe::sim {
namespace {

constexpr uint64_t kSegmentMask = FlashDecoder::kSegment - 1;
constexpr char kRom2Name[] = "rom2-window";
constexpr char kRom3Name[] = "rom3-window";

// Family and model from a CPUID leaf 1 signature: the extended fields count for base family 0xF.
bool HasRom3(uint32_t signature) {
  const uint32_t base_family = (signature >> 8) & 0xF;
  uint32_t family = base_family;
  uint32_t model = (signature >> 4) & 0xF;
  if (base_family == 0xF) {
    family += (signature >> 20) & 0xFF;
    model |= ((signature >> 16) & 0xF) << 4;
  }
  return family > 0x17 || (family == 0x17 && model >= 0x30);
}

}  // namespace

FlashDecoder::FlashDecoder(const FlashDecoderInputs& in) {
  const uint64_t rom2_first = uint64_t{in.rom2_start} << 16;
  const uint64_t rom2_end = (uint64_t{in.rom2_end} << 16) | 0xFFFF;  // last byte
  if (rom2_end >= rom2_first && rom2_end - rom2_first < kMaxRom2Size) {
    rom2_base_ = rom2_first;
    rom2_size_ = rom2_end - rom2_first + 1;
  }
  rom3_present_ = HasRom3(in.cpu_signature) && (in.spi_50 & 1) != 0;
  rom3_base_ = ((uint64_t{in.spi_64 & 0xFF} << 32) | in.spi_60) & ~(kRom3Size - 1);
  rom2_select_ = in.spi_30 & 0xF;
  swizzle_ = in.spi_5c & 0xFF;
}

std::optional<uint64_t> FlashDecoder::FlashAddress(uint64_t cpu) const {
  const uint64_t low = cpu & kSegmentMask;
  if (rom3_present_ && cpu >= rom3_base_ && cpu - rom3_base_ < kRom3Size) {
    const uint64_t window_segment = (cpu - rom3_base_) >> 24;
    return (((window_segment ^ swizzle_) & 3) << 24) | low;
  }
  if (rom2_size_ == 0 || cpu < rom2_base_ || cpu - rom2_base_ >= rom2_size_) return std::nullopt;
  // With 3-byte flash addressing every ROM2 segment shows the first 16 MiB. With 64 MiB
  // addressing the processor segment (bits 31-24) counts on from 4 GiB: the last segment below
  // 4 GiB shows flash segment 1, the one before it 0; register 0x30 may force either bit.
  if (!rom3_present_) return low;
  uint64_t segment = ((cpu >> 24) + 2) & 0xFF;
  if (rom2_select_ & 0x4) segment = (segment & ~1ULL) | (rom2_select_ & 1);
  if (rom2_select_ & 0x8) segment = (segment & ~2ULL) | (rom2_select_ & 2);
  return (((segment ^ swizzle_) & 3) << 24) | low;
}

FlashWindows::FlashWindows(Machine& machine, const FlashStorage& storage,
                           const FlashDecoder& decoder)
    : machine_(machine), storage_(storage), decoder_(decoder) {
  if (decoder_.rom2_size() != 0) {
    rom2_ = MapWindow(kRom2Name, decoder_.rom2_base(), decoder_.rom2_size());
  }
  if (decoder_.rom3_present()) {
    rom3_ = MapWindow(kRom3Name, decoder_.rom3_base(), FlashDecoder::kRom3Size);
  }
}

FlashWindows::~FlashWindows() {
  if (rom2_) machine_.memory().Unmap(kRom2Name);
  if (rom3_) machine_.memory().Unmap(kRom3Name);
}

// The window as pieces of the part's bytes: each piece runs until the next window segment or the
// end of the part, where a part smaller than the flash address space starts over (it has no
// address lines above its size).
std::unique_ptr<AliasedView> FlashWindows::MapWindow(const char* name, uint64_t base,
                                                     uint64_t size) {
  const uint64_t capacity = storage_.size();
  std::vector<AliasedView::Piece> pieces;
  for (uint64_t at = base; at < base + size;) {
    const uint64_t offset = *decoder_.FlashAddress(at) & (capacity - 1);
    const uint64_t length =
        std::min({FlashDecoder::kSegment - (at & kSegmentMask), capacity - offset, base + size - at});
    if (!pieces.empty() && pieces.back().storage_offset + pieces.back().length == offset) {
      pieces.back().length += length;
    } else {
      pieces.push_back({offset, length});
    }
    at += length;
  }
  auto view = std::make_unique<AliasedView>(storage_, pieces);
  machine_.memory().MapMemory(name, base, size, [data = view->data()] { return data; });
  return view;
}

}  // namespace lvdsdxe::sim
