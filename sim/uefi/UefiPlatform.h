// The simulated UEFI platform: the system table with its boot and runtime services and the
// configuration table. The members the firmware uses behave as the UEFI specification says;
// every other member ends the boot with an UnexpectedServiceCall naming it. Every call is
// recorded, in order and with its virtual time, in log(). A reset platform is a fresh one that
// keeps the memory of the one before: its pool blocks, its HOB list and its records' capacity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Uefi.h"
#include "sim/uefi/ActiveInstance.h"
#include "sim/uefi/CallLog.h"
#include "sim/uefi/Events.h"
#include "sim/uefi/HobListImage.h"
#include "sim/uefi/Pool.h"
#include "sim/uefi/ProtocolRegistry.h"
#include "sim/uefi/VariableStore.h"

namespace lvdsdxe::sim {

class Machine;

class UefiPlatform : public ActiveInstance<UefiPlatform> {
 public:
  explicit UefiPlatform(Machine& machine);

  // Back to a fresh platform's state: no calls, blocks, events, variables, protocols or
  // configuration table, and every service table as made. The next boot's allocations take
  // the pool's blocks again and its HOB list is built in the memory of the last one.
  void Reset();

  EFI_SYSTEM_TABLE* system_table() { return &system_table_; }
  Machine& machine() { return machine_; }
  CallLog& log() { return log_; }
  Pool& pool() { return pool_; }
  Events& events() { return events_; }
  VariableStore& variables() { return variables_; }
  ProtocolRegistry& protocols() { return protocols_; }

  // The configuration table. The HOB list is published under EFI_HOB_LIST_GUID.
  void AddConfigurationTable(const EFI_GUID& guid, VOID* table);
  void InstallHobList(HobListImage list);
  // The same for a list of these bytes, held in the memory of the list before it (this one's or,
  // after a reset, the last one's) when large enough.
  void InstallHobList(std::span<const uint8_t> bytes);
  // The list built from `description`, in memory as the raw bytes' form takes it.
  void InstallHobList(const HobListDescription& description);
  HobListImage* hob_list() { return hob_list_ ? &*hob_list_ : nullptr; }
  // The status of every GetVariable call, in order.
  const std::vector<EFI_STATUS>& get_variable_statuses() const { return get_variable_statuses_; }

  // The switch to virtual addressing: every runtime address (the MMIO and flash hole below
  // 4 GiB, live runtime pool blocks) moves up by `offset`, and the notification functions of
  // the virtual-address-change events run. ConvertPointer converts only while they run.
  void SwitchToVirtualAddressing(uint64_t offset);

 private:
  EFI_STATUS ConvertPointer(UINTN disposition, VOID** address);
  bool IsRuntimeAddress(uint64_t address) const;
  // The service tables and the system table as a fresh platform has them.
  void SetUpTables();

  static EFI_STATUS EFIAPI AllocatePoolEntry(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer);
  static EFI_STATUS EFIAPI FreePoolEntry(VOID* buffer);
  static EFI_STATUS EFIAPI CreateEventEntry(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify,
                                            VOID* context, EFI_EVENT* event);
  static EFI_STATUS EFIAPI CloseEventEntry(EFI_EVENT event);
  static EFI_STATUS EFIAPI LocateProtocolEntry(const EFI_GUID* protocol, VOID* registration,
                                               VOID** interface);
  static EFI_STATUS EFIAPI ConvertPointerEntry(UINTN disposition, VOID** address);
  static EFI_STATUS EFIAPI GetVariableEntry(const CHAR16* name, const EFI_GUID* vendor,
                                            UINT32* attributes, UINTN* data_size, VOID* data);

  Machine& machine_;
  CallLog log_;
  Pool pool_;
  Events events_;
  VariableStore variables_;
  ProtocolRegistry protocols_;
  // The list installed, else the memory of the list before the reset, as this platform's list.
  HobListImage* ReusableHobList();
  void PublishHobList();

  std::optional<HobListImage> hob_list_;
  std::optional<HobListImage> spare_hob_list_;  // the last list's memory, published by nothing
  std::vector<EFI_STATUS> get_variable_statuses_;
  std::vector<EFI_CONFIGURATION_TABLE> configuration_;
  std::optional<uint64_t> converting_offset_;  // set while the address-change notifications run
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  EFI_SYSTEM_TABLE system_table_{};
};

}  // namespace lvdsdxe::sim
