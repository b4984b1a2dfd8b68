// The ordered record of every UEFI service and platform protocol call of a boot, each stamped
// with the virtual time at which it was made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

class Machine;

struct ServiceCall {
  uint64_t time_ns;      // when the call was made
  uint64_t duration_ns;  // virtual time the service itself took (beyond the call's cost)
  std::string member;     // "AllocatePool", "FLASH_SERVICE_PROTOCOL.Read", ...
  std::string arguments;  // the arguments as passed, formatted
  std::string result;     // the status or value returned, formatted
};

// The status's name ("EFI_NOT_FOUND"), or its number for one without a name.
std::string StatusName(EFI_STATUS status);

class CallLog {
 public:
  // Every service call costs this much virtual time.
  static constexpr uint64_t kCallCostNs = 200;

  explicit CallLog(Machine& machine) : machine_(machine) {}

  // Stamps the call with the current virtual time, then advances the clock by its cost.
  void Record(std::string member, std::string arguments, std::string result);
  // The same for a service that has been working since `started_ns`.
  void Record(std::string member, std::string arguments, std::string result, uint64_t started_ns);

  const std::vector<ServiceCall>& calls() const { return calls_; }
  size_t Count(std::string_view member) const;
  // Calls whose arguments contain `text`, of the given member.
  size_t Count(std::string_view member, std::string_view text) const;

 private:
  Machine& machine_;
  std::vector<ServiceCall> calls_;
};

}  // namespace lvdsdxe::sim
