/*
 * Keeps a record for each event created, checks the arguments as firmware would, and runs
 * notification functions on request. Refused calls leave a line in problems_ besides the error
 * status, so a test can see misuse that the caller ignored. Records are marked closed but not
 * removed, which keeps handles unique for the life of the object.
 */
#include "sim/uefi/Events.h"

#include <algorithm>

#include <fmt/format.h>

namespace lvdsdxe::sim {
namespace {

// The type must equal one of these values as a whole; a mix of valid bits that is not listed, such
// as EVT_TIMER | EVT_RUNTIME, is refused.
constexpr uint32_t kKnownTypes[] = {0,
                                    EVT_TIMER,
                                    EVT_RUNTIME,
                                    EVT_NOTIFY_WAIT,
                                    EVT_NOTIFY_SIGNAL,
                                    EVT_TIMER | EVT_NOTIFY_WAIT,
                                    EVT_TIMER | EVT_NOTIFY_SIGNAL,
                                    EVT_RUNTIME | EVT_NOTIFY_SIGNAL,
                                    EVT_SIGNAL_EXIT_BOOT_SERVICES,
                                    EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE};

}  // namespace

EFI_STATUS Events::Create(uint32_t type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify,
                          VOID* context, EFI_EVENT* event) {
  if (event == nullptr || std::ranges::find(kKnownTypes, type) == std::end(kKnownTypes)) {
    problems_.push_back(fmt::format("CreateEvent of type {:#x}: {}", type,
                                    event == nullptr ? "no event pointer" : "not a valid event type"));
    return EFI_INVALID_PARAMETER;
  }
  // The two EVT_SIGNAL types also contain the EVT_NOTIFY_SIGNAL bit, so they need a function and a
  // TPL above TPL_APPLICATION, up to and including TPL_HIGH_LEVEL. For types without a notify bit
  // both arguments are ignored.
  if ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0 &&
      (notify == nullptr || notify_tpl <= TPL_APPLICATION || notify_tpl > TPL_HIGH_LEVEL)) {
    problems_.push_back(fmt::format("CreateEvent of type {:#x}: {}", type,
                                    notify == nullptr ? "no notification function" : "invalid notification TPL"));
    return EFI_INVALID_PARAMETER;
  }
  auto& record = events_.emplace_back(new EventRecord{type, notify_tpl, notify, context, true});
  *event = record.get();
  return EFI_SUCCESS;
}

// Because closed records stay in the list, a second close can be told apart from a handle that was
// never handed out.
EFI_STATUS Events::Close(EFI_EVENT event) {
  auto it = std::ranges::find_if(events_, [&](const auto& e) { return e.get() == event; });
  if (it == events_.end() || !(*it)->open) {
    problems_.push_back(fmt::format("CloseEvent of {}, which {}", event,
                                    it == events_.end() ? "CreateEvent never returned" : "was already closed"));
    return EFI_INVALID_PARAMETER;
  }
  (*it)->open = false;
  return EFI_SUCCESS;
}

void Events::Signal(uint32_t type) {
  // The index and the fresh size() survive growth of the vector, where an iterator would not. An
  // event of this type created by a notification is reached in the same pass.
  for (size_t i = 0; i < events_.size(); ++i) {  // a notification may create events
    // The reference stays valid during the call because the record lives on the heap, not in the
    // vector.
    EventRecord& e = *events_[i];
    if (e.open && e.type == type) e.notify(&e, e.context);
  }
}

std::vector<const EventRecord*> Events::open() const {
  std::vector<const EventRecord*> result;
  for (const auto& e : events_) {
    if (e->open) result.push_back(e.get());
  }
  return result;
}

}  // namespace lvdsdxe::sim
