// The ordered record of every UEFI service and platform protocol call of a boot, each stamped
// with the virtual time at which it was made. A log told to keep no calls still charges each
// call its virtual time, but formats and keeps nothing, for callers that boot many times and
// read none of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// A call's arguments and result as the log shows them.
struct CallText {
  std::string arguments;
  std::string result;
};

// The status's name ("EFI_NOT_FOUND"), or its number for one without a name.
std::string StatusName(EFI_STATUS status);

class CallLog {
 public:
  // Every service call costs this much virtual time.
  static constexpr uint64_t kCallCostNs = 200;

  explicit CallLog(Machine& machine) : machine_(machine) {}

  // Stamps the call with the current virtual time, then advances the clock by its cost;
  // `describe` returns its CallText and runs only while the log keeps calls.
  template <class Describe>
  void Record(std::string_view member, Describe&& describe) {
    Record(member, std::forward<Describe>(describe), Now());
  }
  // The same for a service that has been working since `started_ns`.
  template <class Describe>
  void Record(std::string_view member, Describe&& describe, uint64_t started_ns) {
    if (keep_) Keep(member, describe(), started_ns);
    ChargeCall();
  }

  // Whether calls are kept (the default); the log keeps none while `keep` is false.
  void KeepCalls(bool keep) { keep_ = keep; }
  // Forgets the calls kept so far.
  void Clear() { calls_.clear(); }

  const std::vector<ServiceCall>& calls() const { return calls_; }
  size_t Count(std::string_view member) const;
  // Calls whose arguments contain `text`, of the given member.
  size_t Count(std::string_view member, std::string_view text) const;

 private:
  uint64_t Now() const;
  void Keep(std::string_view member, CallText text, uint64_t started_ns);
  void ChargeCall();

  Machine& machine_;
  std::vector<ServiceCall> calls_;
  bool keep_ = true;
};

}  // namespace lvdsdxe::sim
