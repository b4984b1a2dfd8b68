// Events of the simulated platform: CreateEvent and CloseEvent with their UEFI checks, and
// signalling, which runs the notification functions of the open events of one type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

struct EventRecord {
  uint32_t type;
  EFI_TPL notify_tpl;
  EFI_EVENT_NOTIFY notify;
  VOID* context;
  bool open;
};

class Events {
 public:
  EFI_STATUS Create(uint32_t type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, VOID* context,
                    EFI_EVENT* event);
  EFI_STATUS Close(EFI_EVENT event);

  // Forgets every event and problem, as a fresh platform has none.
  void Clear() {
    events_.clear();
    problems_.clear();
  }

  // Runs the notification function of every open event of exactly this type, in creation order.
  void Signal(uint32_t type);

  // The open events, in creation order; an event's handle is the address of its record.
  std::vector<const EventRecord*> open() const;
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::unique_ptr<EventRecord>> events_;
  std::vector<std::string> problems_;
};

}  // namespace lvdsdxe::sim
