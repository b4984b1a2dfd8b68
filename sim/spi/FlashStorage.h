// The bytes of a flash part, shareable between several host mappings: the part's own view and
// the flash windows, each window segment showing a piece of the same bytes. Every view sees every
// change at once, whoever makes it (the part model, a UEFI flash service, a test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lvdsdxe::sim {

class FlashStorage {
 public:
  // `size` bytes of 0xFF (erased flash); size must be a multiple of the host page size.
  explicit FlashStorage(size_t size);
  ~FlashStorage();
  FlashStorage(const FlashStorage&) = delete;
  FlashStorage& operator=(const FlashStorage&) = delete;

  std::span<uint8_t> bytes() { return {data_, size_}; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  size_t size() const { return size_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A read-only host mapping made of pieces of one storage, laid out one after another, followed
// by a tail of open bus (0xFF) so that a copy running past the end reads all ones instead of
// leaving the mapping.
class AliasedView {
 public:
  struct Piece {
    size_t storage_offset;  // page-aligned
    size_t length;          // page multiple
  };
  static constexpr size_t kTailSize = 16 << 20;

  AliasedView(const FlashStorage& storage, std::span<const Piece> pieces);
  ~AliasedView();
  AliasedView(const AliasedView&) = delete;
  AliasedView& operator=(const AliasedView&) = delete;

  uint8_t* data() const { return base_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lvdsdxe::sim
