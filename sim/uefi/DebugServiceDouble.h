// The outside debug service as the platform offers it: an interface laid out as
// DebugServiceProtocol whose PrintMessage records each call's level and format, and the text
// the loaded image's own print engine makes of them, logs the call and returns a configurable
// status. The protocol member receives no instance pointer, so one double is live at a time.
#pragma once

#include <string>
#include <vector>

#include "debug/DebugService.h"
#include "debug/PrintEngine.h"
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
  using FormatTextListFn = decltype(&FormatTextList);

  // format_text_list is the loaded image's own engine, used to show each message as text.
  DebugServiceDouble(CallLog& log, FormatTextListFn format_text_list = nullptr);

  // Installs the interface under gDebugServiceProtocolGuid.
  void Install(ProtocolRegistry& registry);

  DebugServiceProtocol* interface() { return &protocol_; }
  const std::vector<Call>& calls() const { return calls_; }
  void set_status(EFI_STATUS status) { status_ = status; }

 private:
  static EFI_STATUS EFIAPI PrintMessage(UINTN level, const CHAR8* format, VA_LIST arguments);

  CallLog& log_;
  FormatTextListFn format_text_list_;
  DebugServiceProtocol protocol_{&PrintMessage};
  EFI_STATUS status_ = EFI_SUCCESS;
  std::vector<Call> calls_;
};

}  // namespace lvdsdxe::sim
