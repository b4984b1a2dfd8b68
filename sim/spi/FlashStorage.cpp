/*
 * Keeps flash contents in an anonymous memory file, so that separate mappings of its descriptor
 * share the same pages. FlashStorage owns the descriptor and a writable mapping of it; AliasedView
 * places chosen ranges of that descriptor read-only, side by side, in one reserved address range.
 */
#include "sim/spi/FlashStorage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace lvdsdxe::sim {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// One process-wide run of 0xFF pages that every view's tail shows.
const FlashStorage& OpenBus() {
  static const FlashStorage open_bus(AliasedView::kTailSize);
  return open_bus;
}

// Every byte 0xFF, written through the file rather than a mapping: the kernel fills its pages
// without a fault for each, and a page enters a mapping only when something there touches it.
bool FillErased(int fd, size_t size) {
  constexpr size_t kChunk = 1 << 20;
  const std::vector<uint8_t> erased(std::min(size, kChunk), 0xFF);
  // A write may take fewer bytes than asked, so the loop goes on from what was really written: 2.5
  // MiB needs at least three writes, of 1, 1 and 0.5 MiB.
  for (size_t done = 0; done < size;) {
    const ssize_t written = pwrite(fd, erased.data(), std::min(erased.size(), size - done), static_cast<off_t>(done));
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// MAP_FIXED replaces whatever is mapped at `at`, so the range must lie inside the caller's own
// reservation.
void MapFixed(uint8_t* at, size_t length, int fd, size_t offset) {
  if (mmap(at, length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(offset)) ==
      MAP_FAILED) {
    ThrowErrno("mapping flash storage");
  }
}

}  // namespace

FlashStorage::FlashStorage(size_t size) : size_(size) {
  if (size == 0 || size % PageSize() != 0) {
    throw std::invalid_argument("flash storage size must be a non-zero multiple of the page size");
  }
  fd_ = memfd_create("lvdsdxe-flash", MFD_CLOEXEC);
  if (fd_ < 0) ThrowErrno("memfd_create");
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0 || !FillErased(fd_, size)) {
    close(fd_);
    ThrowErrno("sizing and erasing flash storage");
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) {
    close(fd_);
    ThrowErrno("mapping flash storage");
  }
  data_ = static_cast<uint8_t*>(data);
}

FlashStorage::~FlashStorage() {
  munmap(data_, size_);
  close(fd_);
}

AliasedView::AliasedView(const FlashStorage& storage, std::span<const Piece> pieces) {
  for (const Piece& piece : pieces) size_ += piece.length;
  const size_t total = size_ + kTailSize;
  // The whole range is reserved first, inaccessible, so that each piece can go at its exact
  // address without another mapping landing in between.
  void* base = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) ThrowErrno("reserving a flash view");
  base_ = static_cast<uint8_t*>(base);
  try {
    size_t at = 0;
    for (const Piece& piece : pieces) {
      if (piece.storage_offset + piece.length > storage.size()) {
        throw std::out_of_range("flash view piece beyond the storage");
      }
      MapFixed(base_ + at, piece.length, storage.fd(), piece.storage_offset);
      at += piece.length;
    }
    MapFixed(base_ + size_, kTailSize, OpenBus().fd(), 0);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the reservation and the pieces
    // already placed in it are released here.
    munmap(base_, total);
    throw;
  }
}

AliasedView::~AliasedView() { munmap(base_, size_ + kTailSize); }

}  // namespace lvdsdxe::sim
