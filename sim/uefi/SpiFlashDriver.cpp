#include "sim/uefi/SpiFlashDriver.h"

#include <algorithm>
#include <cstring>

#include "sim/Machine.h"
#include "sim/spi/SpiNorPart.h"

namespace lvdsdxe::sim {

uint64_t BackOffWait::Begin(uint64_t, uint64_t) {
  deadline_ns_ = clock_.now_ns() + costs_.ready_timeout_ns;
  interval_ns_ = costs_.first_poll_ns;
  return 0;
}

std::optional<uint64_t> BackOffWait::Next() {
  if (clock_.now_ns() >= deadline_ns_) return std::nullopt;
  const uint64_t pause = interval_ns_;
  interval_ns_ = std::min(2 * interval_ns_, costs_.longest_poll_ns);
  return pause;
}

SpiFlashDriver::SpiFlashDriver(Machine& machine, SpiNorPart& part, const SpiDriverCosts& costs,
                               FixedBuffers& buffers)
    : buffers_(buffers),
      bus_{.path = SpiPath::kFlashService, .command_ns = 0, .byte_ns = costs.bus_ns_per_byte, .read_burst = costs.read_burst},
      wait_(machine, costs),
      host_(part, machine, bus_, wait_, {.die = part.selected_die(), .four_byte_mode = part.four_byte_mode()}) {}

SpiNorOutcome SpiFlashDriver::ReadPart(uint64_t offset, std::span<uint8_t> out, const SpiFixedStorage& storage) {
  const SpiNorOutcome ready = host_.WaitReady();
  if (!ready.ok()) return ready;
  // A read-locked block would hand back other bytes than it holds.
  const SpiNorOutcome readable = host_.CheckReadable(offset, out.size());
  return readable.ok() ? host_.Read(offset, out, storage) : readable;
}

SpiFlashRead SpiFlashDriver::Read(uint64_t offset, uint64_t size) {
  std::shared_ptr<uint8_t[]> buffer = buffers_.Take(size);
  uint8_t* bytes = buffer.get();
  SpiFixedStorage storage = std::move(buffer);
  const SpiNorOutcome read = ReadPart(offset, {bytes, size}, storage);
  return {read.ok() ? EFI_SUCCESS : EFI_DEVICE_ERROR, {bytes, read.bytes_read}, std::move(storage)};
}

EFI_STATUS SpiFlashDriver::Write(uint64_t offset, std::span<const uint8_t> data, uint8_t* copy) {
  const SpiNorEraseSize* erase = host_.erases().unit();
  if (erase == nullptr) return EFI_UNSUPPORTED;
  const uint32_t unit_size = erase->size;
  const uint32_t page = host_.page_size();
  const uint64_t first_unit = offset / unit_size * unit_size;
  const uint64_t end = offset + data.size();
  // Every unit as read, in one buffer that the log keeps as it is.
  std::shared_ptr<uint8_t[]> buffer = buffers_.Take((end - first_unit + unit_size - 1) / unit_size * unit_size);
  uint8_t* units = buffer.get();
  const SpiFixedStorage read = std::move(buffer);
  want_.resize(unit_size);
  for (uint64_t unit = first_unit; unit < end; unit += unit_size) {
    const std::span<uint8_t> old(units + (unit - first_unit), unit_size);
    if (!ReadPart(unit, old, read).ok()) return EFI_DEVICE_ERROR;
    const uint64_t first = std::max(unit, offset), last = std::min(unit + unit_size, end);
    const uint8_t* new_bytes = data.data() + (first - offset);
    if (copy != nullptr) {
      std::memcpy(copy + (first - offset), new_bytes, last - first);
      new_bytes = copy + (first - offset);  // as fresh in the cache as the unit just read
    }
    if (std::memcmp(old.data() + (first - unit), new_bytes, last - first) == 0) continue;
    std::memcpy(want_.data(), old.data(), unit_size);
    std::memcpy(want_.data() + (first - unit), new_bytes, last - first);
    // Before the first change: any protected byte of the range refuses the whole write, so a
    // refused write-back leaves the range as it was.
    if (!host_.CheckWritable(offset, data.size()).ok()) return EFI_DEVICE_ERROR;
    // A bit that must go from 0 back to 1 needs the erase; clearing bits only needs a program.
    bool needs_erase = false;
    for (size_t i = 0; i < unit_size && !needs_erase; ++i) needs_erase = (old[i] & want_[i]) != want_[i];
    if (needs_erase && !host_.Erase(*erase, unit).ok()) return EFI_DEVICE_ERROR;
    if (needs_erase) {
      now_.assign(unit_size, 0xFF);
    } else {
      now_.assign(old.data(), old.data() + unit_size);
    }
    for (size_t at = 0; at < unit_size; at += page) {
      if (std::memcmp(want_.data() + at, now_.data() + at, page) == 0) continue;
      if (!host_.Program(unit + at, {want_.data() + at, page}).ok()) return EFI_DEVICE_ERROR;
    }
    if (!ReadPart(unit, now_).ok()) return EFI_DEVICE_ERROR;
    if (now_ != want_) return EFI_DEVICE_ERROR;  // the part did not take the write
  }
  return EFI_SUCCESS;
}

}  // namespace lvdsdxe::sim
