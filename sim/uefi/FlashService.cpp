/*
 * Serves reads and write-backs of mapped flash by translating the address to a part offset and
 * handing the transfer to an SPI driver. The static entry points fetch the live object, note the
 * start time, let DoRead or DoWriteBack do the work, then record the transfer and log it with the
 * time it took. Byte storage for the records comes from a pool that TakeBuffers hands on to a
 * later service.
 */
#include "sim/uefi/FlashService.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "sim/Machine.h"
#include "sim/uefi/CallLog.h"
#include "sim/uefi/InterfaceGuids.h"
#include "sim/uefi/ProtocolRegistry.h"
#include "sim/uefi/UnexpectedCall.h"

namespace lvdsdxe::sim {
namespace {

struct FlashServiceSlots {
  static constexpr std::string_view kTable = "FLASH_SERVICE_PROTOCOL";
  static constexpr std::array<std::string_view, 4> kMembers = {"Read", "Reserved1", "Reserved2", "WriteBack"};
};
// The names are matched to slots by position, so their number must equal the number of pointers in
// the table.
static_assert(FlashServiceSlots::kMembers.size() * sizeof(VOID*) == sizeof(FlashServiceTable));

}  // namespace

FlashService::FlashService(Machine& machine, CallLog& log, FlashBacking backing,
                           std::vector<std::vector<uint8_t>> buffers)
    : machine_(machine), log_(log), backing_(std::move(backing)), buffers_(std::move(buffers)) {
  // The fill covers the whole table, so the two real entry points have to be set after it.
  FillLoudSlots<FlashServiceSlots>(&protocol_);
  protocol_.Read = Read;
  protocol_.WriteBack = WriteBack;
}

void FlashService::Install(ProtocolRegistry& registry) {
  registry.Install(kFlashServiceProtocolGuid, "gFlashServiceProtocolGuid", &protocol_);
}

// The records stay listed with address, size and status, but their data is empty afterwards. Pool
// buffers not yet used are returned too.
std::vector<std::vector<uint8_t>> FlashService::TakeBuffers() {
  for (auto* records : {&reads_, &write_backs_}) {
    for (FlashTransfer& transfer : *records) buffers_.push_back(std::move(transfer.data));
  }
  return std::move(buffers_);
}

std::vector<uint8_t> FlashService::Recorded(const uint8_t* bytes, uint64_t size) {
  std::vector<uint8_t> data;
  if (!buffers_.empty()) {
    data = std::move(buffers_.back());
    buffers_.pop_back();
  }
  // assign reuses the capacity of a pooled buffer and allocates only when the bytes do not fit.
  data.assign(bytes, bytes + size);
  return data;
}

std::optional<uint64_t> FlashService::Range(uint64_t address, uint64_t size) const {
  // An empty range is refused first, since size - 1 below would wrap; the sum catches a range that
  // wraps past 64 bits.
  if (size == 0 || address + size < address) return std::nullopt;
  const auto first = backing_.offset_of(address);
  const auto last = backing_.offset_of(address + size - 1);
  // Both ends must map and lie as far apart in the part as in memory: for size 0x1000 the offsets
  // must differ by 0xFFF.
  if (!first || !last || *last - *first != size - 1) return std::nullopt;
  return first;
}

EFI_STATUS FlashService::DoRead(uint64_t address, uint64_t size, uint8_t* buffer, uint64_t& filled) {
  // Arguments are checked before the injected faults, so a bad call gets EFI_INVALID_PARAMETER
  // even with a fault set.
  if (buffer == nullptr || !Range(address, size)) return EFI_INVALID_PARAMETER;
  if (faults_.read_error) return *faults_.read_error;
  // With short_read 0x10, a read of 0x100 fills 16 bytes and returns short_read_status; a limit at
  // or above the size changes nothing.
  const uint64_t wanted = std::min(size, faults_.short_read.value_or(size));
  SpiFlashDriver driver(machine_, backing_.part(), costs_);
  if (EFI_STATUS status = driver.Read(*Range(address, size), {buffer, wanted}); EFI_ERROR(status)) return status;
  filled = wanted;
  return filled < size ? faults_.short_read_status : EFI_SUCCESS;
}

EFI_STATUS FlashService::DoWriteBack(uint64_t address, uint64_t size, const uint8_t* buffer) {
  const auto offset = Range(address, size);
  if (buffer == nullptr || !offset) return EFI_INVALID_PARAMETER;
  if (faults_.write_error) return *faults_.write_error;
  SpiFlashDriver driver(machine_, backing_.part(), costs_);
  return driver.Write(*offset, {buffer, size});
}

EFI_STATUS EFIAPI FlashService::Read(UINT64 address, UINT64 size, VOID* buffer) {
  FlashService& s = Active();
  const uint64_t start = s.machine_.now_ns();
  // DoRead sets this only after the driver succeeds, so a failed read is recorded with no data.
  uint64_t filled = 0;
  const EFI_STATUS status = s.DoRead(address, size, static_cast<uint8_t*>(buffer), filled);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  s.reads_.push_back({address, size, status, s.Recorded(bytes, filled)});
  s.log_.Record("FLASH_SERVICE_PROTOCOL.Read", fmt::format("{:#x}, {:#x}, {}", address, size, buffer),
                StatusName(status), start);
  return status;
}

EFI_STATUS EFIAPI FlashService::WriteBack(UINT64 address, UINT64 size, VOID* buffer) {
  FlashService& s = Active();
  const uint64_t start = s.machine_.now_ns();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const EFI_STATUS status = s.DoWriteBack(address, size, bytes);
  s.write_backs_.push_back({address, size, status, {}});
  // The bytes are kept even when the write failed, but only for a valid range, as a refused size
  // says nothing about how much of the buffer can be read.
  if (bytes != nullptr && s.Range(address, size)) s.write_backs_.back().data = s.Recorded(bytes, size);
  s.log_.Record("FLASH_SERVICE_PROTOCOL.WriteBack", fmt::format("{:#x}, {:#x}, {}", address, size, buffer),
                StatusName(status), start);
  return status;
}

}  // namespace lvdsdxe::sim
