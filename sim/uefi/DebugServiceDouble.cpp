/*
 * Stands in for a debug service that receives printf-like messages as a format and an argument
 * list. Install hands the registry the address of the interface; a call through it reaches the
 * live double by Active(), is rendered by the image's print engine, logged and then stored. Reset
 * returns the double to its initial state at the same interface address.
 */
#include "sim/uefi/DebugServiceDouble.h"

#include <fmt/format.h>

#include "sim/uefi/CallLog.h"
#include "sim/uefi/InterfaceGuids.h"
#include "sim/uefi/ProtocolRegistry.h"

namespace lvdsdxe::sim {
namespace {

constexpr UINTN kCountOnly = 0x2000;  // the print engine's caller flag: write nothing, count

}  // namespace

DebugServiceDouble::DebugServiceDouble(CallLog& log, FormatTextListFn format_text_list)
    : log_(log), format_text_list_(format_text_list) {}

void DebugServiceDouble::Reset(FormatTextListFn format_text_list) {
  format_text_list_ = format_text_list;
  protocol_ = {&PrintMessage};
  status_ = EFI_SUCCESS;
  calls_.clear();
}

void DebugServiceDouble::Install(ProtocolRegistry& registry) {
  registry.Install(kDebugServiceProtocolGuid, "gDebugServiceProtocolGuid", &protocol_);
}

EFI_STATUS EFIAPI DebugServiceDouble::PrintMessage(UINTN level, const CHAR8* format, VA_LIST arguments) {
  DebugServiceDouble& self = Active();
  Call call{level, format != nullptr ? format : "", ""};
  if (self.format_text_list_ != nullptr && format != nullptr) {
    VA_LIST counting;
    // The counting pass uses up its argument list, so it works on a copy and leaves `arguments`
    // for the pass that writes.
    VA_COPY(counting, arguments);
    const UINTN length = self.format_text_list_(nullptr, 0, kCountOnly, format, counting);
    VA_END(counting);
    // One character more than the count leaves room for a terminator; the second resize cuts the
    // text to the length the engine reports.
    call.text.resize(length + 1);
    call.text.resize(self.format_text_list_(call.text.data(), call.text.size(), 0, format, arguments));
  }
  self.log_.Record("DebugServiceProtocol.PrintMessage", [&] {
    return CallText{fmt::format("{:#x}, \"{}\"", level, call.format), StatusName(self.status_)};
  });
  // Moving the call has to follow Record, whose lambda still reads `call.format`.
  self.calls_.push_back(std::move(call));
  return self.status_;
}

}  // namespace lvdsdxe::sim
