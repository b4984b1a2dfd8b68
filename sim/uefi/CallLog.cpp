/*
 * Turns statuses into readable text and stores timed calls for later counting. Record in the
 * header drives it: Keep appends the entry first, then ChargeCall moves the machine's clock, so an
 * entry's times leave out the call's own cost.
 */
#include "sim/uefi/CallLog.h"

#include <algorithm>

#include <fmt/format.h>

#include "sim/Machine.h"

namespace lvdsdxe::sim {

std::string StatusName(EFI_STATUS status) {
  struct Name {
    EFI_STATUS status;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
      {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
      {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
      {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
      {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
      {EFI_NOT_READY, "EFI_NOT_READY"},
      {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
      {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
      {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
      {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
  };
  for (const Name& n : kNames) {
    if (n.status == status) return n.name;
  }
  // The error bit is masked off, so an unnamed error with code 0x55 reads "error 0x55".
  return EFI_ERROR(status) ? fmt::format("error {:#x}", status & ~kEfiErrorBit)
                           : fmt::format("warning {:#x}", status);
}

uint64_t CallLog::Now() const { return machine_.now_ns(); }

void CallLog::Keep(std::string_view member, CallText text, uint64_t started_ns) {
  // With a start of 1000 ns and a clock at 1500 ns the duration is 500. `started_ns` must not lie
  // ahead of the clock, or the unsigned difference wraps.
  calls_.push_back({started_ns, machine_.now_ns() - started_ns, std::string(member), std::move(text.arguments),
                    std::move(text.result)});
}

void CallLog::ChargeCall() { machine_.Advance(kCallCostNs); }

size_t CallLog::Count(std::string_view member) const {
  return std::ranges::count_if(calls_, [&](const ServiceCall& c) { return c.member == member; });
}

size_t CallLog::Count(std::string_view member, std::string_view text) const {
  return std::ranges::count_if(calls_, [&](const ServiceCall& c) {
    // An empty `text` is found in any string, so it counts all calls of the member.
    return c.member == member && c.arguments.find(text) != std::string::npos;
  });
}

}  // namespace lvdsdxe::sim
