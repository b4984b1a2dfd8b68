// The outside debug service as the platform offers it: an interface whose first member,
// PrintMessage (level, format, argument list), records each call's level and format, and the text
// the loaded image's own print engine makes of them, logs the call and returns a configurable
// status. The protocol member receives no instance pointer, so one double is live at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/Uefi.h"
#include "sim/uefi/ActiveInstance.h"

namespace lvdsdxe::sim {

class CallLog;
class ProtocolRegistry;

class DebugServiceDouble : public ActiveInstance<DebugServiceDouble> {
 public:
  struct Call {
    UINTN level;
    std::string format;
    std::string text;  // empty when no print engine was handed over
  };
  // The print engine's list form: buffer, its size, caller flags, format, argument list.
  using FormatTextListFn = UINTN(EFIAPI*)(VOID* buffer, UINTN size, UINTN flags, const VOID* format, VA_LIST arguments);
  struct Interface {
    EFI_STATUS(EFIAPI* PrintMessage)(UINTN level, const CHAR8* format, VA_LIST arguments);
  };

  // format_text_list is the loaded image's own engine, used to show each message as text.
  DebugServiceDouble(CallLog& log, FormatTextListFn format_text_list = nullptr);

  // As made with this print engine: no calls, EFI_SUCCESS, the interface as made.
  void Reset(FormatTextListFn format_text_list);

  // Installs the interface under the debug service protocol's GUID.
  void Install(ProtocolRegistry& registry);

  Interface* interface() { return &protocol_; }
  const std::vector<Call>& calls() const { return calls_; }
  void set_status(EFI_STATUS status) { status_ = status; }

 private:
  static EFI_STATUS EFIAPI PrintMessage(UINTN level, const CHAR8* format, VA_LIST arguments);

  CallLog& log_;
  FormatTextListFn format_text_list_;
  Interface protocol_{&PrintMessage};
  EFI_STATUS status_ = EFI_SUCCESS;
  std::vector<Call> calls_;
};

}  // namespace lvdsdxe::sim
