// Calls the simulated platform does not serve. Firmware that calls a service member the
// platform does not provide, or calls one in a way it cannot honour, ends the boot with a
// diagnostic naming the member, as a missing service would end it on a board.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "platform/Uefi.h"
#include "sim/MachineFault.h"

namespace lvdsdxe::sim {

class UnexpectedServiceCall : public MachineFault {
 public:
  UnexpectedServiceCall(std::string_view member, std::string_view why)
      : MachineFault(fmt::format("the firmware called {}, {}", member, why)), member_(member) {}
  const std::string& member() const { return member_; }

 private:
  std::string member_;
};

// A table of slots whose members all fail loudly: Slots names the table (kTable) and its
// members (kMembers, in slot order).
template <class Slots, size_t I>
EFI_STATUS EFIAPI LoudSlot() {
  throw UnexpectedServiceCall(fmt::format("{}.{}", Slots::kTable, Slots::kMembers[I]),
                              "which the simulated platform does not provide");
}

template <class Slots, size_t I>
inline constexpr EFI_UNUSED_SERVICE kLoud = &LoudSlot<Slots, I>;

// Fills the consecutive function-pointer slots starting at `first` with loud members.
template <class Slots>
void FillLoudSlots(void* first) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    auto* slots = static_cast<char*>(first);
    ((std::memcpy(slots + I * sizeof(EFI_UNUSED_SERVICE), &kLoud<Slots, I>, sizeof(EFI_UNUSED_SERVICE))), ...);
  }(std::make_index_sequence<Slots::kMembers.size()>{});
}

}  // namespace lvdsdxe::sim
