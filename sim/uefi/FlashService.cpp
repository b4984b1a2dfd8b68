/*
 * Serves reads and write-backs of memory-mapped flash addresses by driving the flash part over
 * SPI. The static entry points find the live service through Active(), note the start time, let
 * DoRead or DoWriteBack do the work, then store a transfer and log the call, failed ones included.
 * Range translates addresses for both directions, and the transfers share pooled buffers that
 * their `storage` keeps alive.
 */
#include "sim/uefi/FlashService.h"

#include <algorithm>
#include <array>
#include <cstring>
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
// Ties the list of names to the table's size, so a slot added to one without the other stops the
// build.
static_assert(FlashServiceSlots::kMembers.size() * sizeof(VOID*) == sizeof(FlashServiceTable));

}  // namespace

FlashService::FlashService(Machine& machine, CallLog& log, FlashBacking backing)
    : machine_(machine), log_(log), backing_(std::move(backing)) {
  SetUpTable();
}

void FlashService::Reset() {
  faults_ = {};
  costs_ = {};
  reads_.clear();
  write_backs_.clear();
  SetUpTable();
}

void FlashService::SetUpTable() {
  // The fill comes before the two assignments; in the other order it would replace the working
  // entries.
  FillLoudSlots<FlashServiceSlots>(&protocol_);
  protocol_.Read = Read;
  protocol_.WriteBack = WriteBack;
}

void FlashService::Install(ProtocolRegistry& registry) {
  registry.Install(kFlashServiceProtocolGuid, "gFlashServiceProtocolGuid", &protocol_);
}

std::optional<uint64_t> FlashService::Range(uint64_t address, uint64_t size) const {
  // Size 0 has no last byte, which would make `size - 1` below wrap; the second test rejects a
  // range whose end wraps past 64 bits.
  if (size == 0 || address + size < address) return std::nullopt;
  const auto first = backing_.offset_of(address);
  const auto last = backing_.offset_of(address + size - 1);
  // Both ends must map, and as far apart as in the address space: for size 0x20000 the offsets
  // must differ by 0x1FFFF.
  if (!first || !last || *last - *first != size - 1) return std::nullopt;
  return first;
}

EFI_STATUS FlashService::DoRead(uint64_t address, uint64_t size, uint8_t* buffer, FlashTransfer& record) {
  // Arguments are checked before the injected fault, so a bad range gives EFI_INVALID_PARAMETER
  // even while `read_error` is set.
  if (buffer == nullptr || !Range(address, size)) return EFI_INVALID_PARAMETER;
  if (faults_.read_error) return *faults_.read_error;
  // With size 0x100 and a short read of 0x40, 0x40 bytes are filled and `short_read_status` is
  // returned. A limit of 0x100 or more changes nothing.
  const uint64_t wanted = std::min(size, faults_.short_read.value_or(size));
  SpiFlashDriver driver(machine_, backing_.part(), costs_, buffers_);
  const SpiFlashRead read = driver.Read(*Range(address, size), wanted);
  // Bytes that arrived before a driver error still reach the caller, but the record then stays
  // empty.
  if (!read.bytes.empty()) std::memcpy(buffer, read.bytes.data(), read.bytes.size());
  if (EFI_ERROR(read.status)) return read.status;
  // `data` points into `storage`, so the two are kept together. A short read is recorded here too,
  // with the bytes it did deliver.
  record.data = read.bytes;
  record.storage = read.storage;
  return wanted < size ? faults_.short_read_status : EFI_SUCCESS;
}

EFI_STATUS FlashService::DoWriteBack(uint64_t address, uint64_t size, const uint8_t* buffer, uint8_t* copy) {
  const auto offset = Range(address, size);
  if (buffer == nullptr || !offset) return EFI_INVALID_PARAMETER;
  if (faults_.write_error) return *faults_.write_error;
  SpiFlashDriver driver(machine_, backing_.part(), costs_, buffers_);
  return driver.Write(*offset, {buffer, size}, copy);
}

EFI_STATUS EFIAPI FlashService::Read(UINT64 address, UINT64 size, VOID* buffer) {
  FlashService& s = Active();
  const uint64_t start = s.machine_.now_ns();
  FlashTransfer record{address, size, EFI_SUCCESS, {}, {}};
  record.status = s.DoRead(address, size, static_cast<uint8_t*>(buffer), record);
  const EFI_STATUS status = record.status;
  s.reads_.push_back(std::move(record));
  s.log_.Record(
      "FLASH_SERVICE_PROTOCOL.Read",
      [&] { return CallText{fmt::format("{:#x}, {:#x}, {}", address, size, buffer), StatusName(status)}; }, start);
  return status;
}

EFI_STATUS EFIAPI FlashService::WriteBack(UINT64 address, UINT64 size, VOID* buffer) {
  FlashService& s = Active();
  const uint64_t start = s.machine_.now_ns();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // The record of the bytes handed over: the write-back copies them as it compares them.
  std::shared_ptr<uint8_t[]> copy;
  // The buffer is taken for a valid range only, so a rejected call's size is never used to request
  // memory.
  if (bytes != nullptr && s.Range(address, size)) copy = s.buffers_.Take(size);
  const EFI_STATUS status = s.DoWriteBack(address, size, bytes, copy.get());
  FlashTransfer record{address, size, status, {}, {}};
  if (copy != nullptr) {
    // An injected `write_error` also ends the call before the driver has copied anything, so on
    // failure the whole buffer is copied here.
    if (EFI_ERROR(status)) std::memcpy(copy.get(), bytes, size);  // it may have ended before the last unit
    record.data = {copy.get(), size};
    record.storage = std::move(copy);
  }
  s.write_backs_.push_back(std::move(record));
  s.log_.Record(
      "FLASH_SERVICE_PROTOCOL.WriteBack",
      [&] { return CallText{fmt::format("{:#x}, {:#x}, {}", address, size, buffer), StatusName(status)}; }, start);
  return status;
}

}  // namespace lvdsdxe::sim
