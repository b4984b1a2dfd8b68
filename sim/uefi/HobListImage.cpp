/*
 * Lays out HOB lists in memory that the image owns, with a zeroed run-off behind them. Build and
 * Rebuild measure a description with SizeOf and then let Write fill storage of exactly that size,
 * so both must compute lengths alike; FromBytes and Refill copy raw bytes unchecked. Refill and
 * Rebuild first try Reuse and replace the whole image when its memory is too small.
 */
#include "sim/uefi/HobListImage.h"

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <sanitizer/asan_interface.h>

namespace lvdsdxe::sim {
namespace {

// HobLength is 16 bits: nothing inside the list reaches further than this past its end.
constexpr size_t kRunOff = 0x10000 + sizeof(EFI_HOB_GUID_TYPE) + 8;
constexpr uint32_t kHandoffVersion = 9;

// Counts 8-byte words for the list and its run-off, rounded up: a 64-byte list needs (64 + 65568 +
// 7) / 8 = 8204 words.
size_t WordsFor(size_t size) { return (size + kRunOff + 7) / 8; }

size_t Padded(size_t size) { return (size + 7) & ~size_t{7}; }

void PutHeader(uint8_t* at, uint16_t type, size_t length) {
  const EFI_HOB_GENERIC_HEADER header = {type, static_cast<UINT16>(length), 0};
  std::memcpy(at, &header, sizeof header);
}

}  // namespace

// The body is the GUID followed by the data. Two data bytes make 18, the header makes 26, and
// padding gives a HobLength of 32.
HobDescription GuidHob(const EFI_GUID& name, std::vector<uint8_t> data) {
  std::vector<uint8_t> body(sizeof name);
  std::memcpy(body.data(), &name, sizeof name);
  body.insert(body.end(), data.begin(), data.end());
  return {EFI_HOB_TYPE_GUID_EXTENSION, std::move(body)};
}

HobListImage::HobListImage(size_t size)
    : words_(WordsFor(size)),
      capacity_words_(words_),
      storage_(std::make_unique_for_overwrite<uint64_t[]>(words_)),
      size_(size) {
  std::memset(storage_.get(), 0, words_ * sizeof(uint64_t));
}

size_t HobListImage::SizeOf(const HobListDescription& description) {
  size_t size = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GENERIC_HEADER);
  for (const HobDescription& hob : description.hobs) {
    const size_t length = Padded(sizeof(EFI_HOB_GENERIC_HEADER) + hob.body.size());
    // PutHeader narrows the length to 16 bits, so a longer HOB would get a wrong HobLength.
    // Lengths are multiples of 8, which makes 0xFFF8 the largest accepted.
    if (length > 0xFFFF) throw std::invalid_argument(fmt::format("a HOB of type {:#x} is longer than 64 KiB", hob.type));
    size += length;
  }
  return size;
}

void HobListImage::Write(const HobListDescription& description) {
  auto* bytes = reinterpret_cast<uint8_t*>(storage_.get());
  // An absolute address inside this image's storage. It survives a move of the image, which hands
  // over the same block, but a byte copy elsewhere still points here.
  const uint64_t end_hob = reinterpret_cast<uint64_t>(bytes) + size_ - sizeof(EFI_HOB_GENERIC_HEADER);

  EFI_HOB_HANDOFF_INFO_TABLE handoff = {};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof handoff, 0};
  handoff.Version = kHandoffVersion;
  handoff.EfiMemoryTop = 0x80000000;
  handoff.EfiMemoryBottom = 0x7C000000;
  handoff.EfiFreeMemoryTop = 0x7F000000;
  handoff.EfiFreeMemoryBottom = 0x7E000000;
  handoff.EfiEndOfHobList = end_hob;
  std::memcpy(bytes, &handoff, sizeof handoff);

  size_t at = sizeof handoff;
  for (const HobDescription& hob : description.hobs) {
    const size_t length = Padded(sizeof(EFI_HOB_GENERIC_HEADER) + hob.body.size());
    PutHeader(bytes + at, hob.type, length);
    // Padding behind the body is not written; it is zero because the storage was zeroed
    // beforehand.
    std::memcpy(bytes + at + sizeof(EFI_HOB_GENERIC_HEADER), hob.body.data(), hob.body.size());
    at += length;
  }
  PutHeader(bytes + at, EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER));
}

HobListImage HobListImage::Build(const HobListDescription& description) {
  HobListImage image(SizeOf(description));
  image.Write(description);
  return image;
}

HobListImage HobListImage::FromBytes(std::span<const uint8_t> bytes) {
  HobListImage image(bytes.size());
  std::memcpy(image.storage_.get(), bytes.data(), bytes.size());
  return image;
}

void HobListImage::Refill(std::span<const uint8_t> bytes) {
  // Reuse zeroes the storage before the copy, so `bytes` must not view this image's own memory.
  if (!Reuse(bytes.size())) {
    *this = FromBytes(bytes);
    return;
  }
  std::memcpy(storage_.get(), bytes.data(), bytes.size());
}

void HobListImage::Rebuild(const HobListDescription& description) {
  // SizeOf throws for an overlong HOB before anything is changed, so the old list survives a
  // failed rebuild.
  const size_t size = SizeOf(description);
  if (!Reuse(size)) *this = HobListImage(size);
  Write(description);
}

bool HobListImage::Reuse(size_t size) {
  const size_t words = WordsFor(size);
  if (words > capacity_words_) return false;
  // An earlier, shorter list may have left the tail poisoned, and the memset below would trip over
  // it if this list is longer.
  ASAN_UNPOISON_MEMORY_REGION(storage_.get(), capacity_words_ * sizeof(uint64_t));
  words_ = words;
  size_ = size;
  std::memset(storage_.get(), 0, words_ * sizeof(uint64_t));
  ASAN_POISON_MEMORY_REGION(storage_.get() + words_, (capacity_words_ - words_) * sizeof(uint64_t));
  return true;
}

}  // namespace lvdsdxe::sim
