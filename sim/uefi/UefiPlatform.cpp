/*
 * Builds the UEFI system, boot services and runtime services tables that a driver calls into, and
 * answers the services it supports. A call enters a static entry point, finds the platform through
 * Active(), goes to the pool, events, protocols or variables, and is then logged with its result.
 * Slots without an entry point keep the loud filler. Reset empties the state and rebuilds the
 * tables, so configuration tables, HOB list and protocols have to be installed again after it.
 */
#include "sim/uefi/UefiPlatform.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "sim/Machine.h"
#include "sim/uefi/Guid.h"
#include "sim/uefi/UnexpectedCall.h"

namespace lvdsdxe::sim {
namespace {

struct BootServiceSlots {
  static constexpr std::string_view kTable = "EFI_BOOT_SERVICES";
  static constexpr std::array<std::string_view, 44> kMembers = {
      "RaiseTPL", "RestoreTPL", "AllocatePages", "FreePages", "GetMemoryMap", "AllocatePool",
      "FreePool", "CreateEvent", "SetTimer", "WaitForEvent", "SignalEvent", "CloseEvent",
      "CheckEvent", "InstallProtocolInterface", "ReinstallProtocolInterface",
      "UninstallProtocolInterface", "HandleProtocol", "Reserved", "RegisterProtocolNotify",
      "LocateHandle", "LocateDevicePath", "InstallConfigurationTable", "LoadImage", "StartImage",
      "Exit", "UnloadImage", "ExitBootServices", "GetNextMonotonicCount", "Stall",
      "SetWatchdogTimer", "ConnectController", "DisconnectController", "OpenProtocol",
      "CloseProtocol", "OpenProtocolInformation", "ProtocolsPerHandle", "LocateHandleBuffer",
      "LocateProtocol", "InstallMultipleProtocolInterfaces",
      "UninstallMultipleProtocolInterfaces", "CalculateCrc32", "CopyMem", "SetMem",
      "CreateEventEx"};
};
// Catches a missing or extra name but not a swapped pair. With 8-byte pointers this is 24 + 44 * 8
// = 376 bytes.
static_assert(sizeof(EFI_TABLE_HEADER) + BootServiceSlots::kMembers.size() * sizeof(VOID*) ==
              sizeof(EFI_BOOT_SERVICES));

struct RuntimeServiceSlots {
  static constexpr std::string_view kTable = "EFI_RUNTIME_SERVICES";
  static constexpr std::array<std::string_view, 14> kMembers = {
      "GetTime", "SetTime", "GetWakeupTime", "SetWakeupTime", "SetVirtualAddressMap",
      "ConvertPointer", "GetVariable", "GetNextVariableName", "SetVariable",
      "GetNextHighMonotonicCount", "ResetSystem", "UpdateCapsule", "QueryCapsuleCapabilities",
      "QueryVariableInfo"};
};
static_assert(sizeof(EFI_TABLE_HEADER) + RuntimeServiceSlots::kMembers.size() * sizeof(VOID*) ==
              sizeof(EFI_RUNTIME_SERVICES));

constexpr uint64_t kSystemTableSignature = 0x5453595320494249;    // "IBI SYST"
constexpr uint64_t kBootServicesSignature = 0x56524553544F4F42;   // "BOOTSERV"
constexpr uint64_t kRuntimeServicesSignature = 0x56524553544E5552;  // "RUNTSERV"
constexpr uint32_t kRevision = (2 << 16) | 70;                     // UEFI 2.70
// IsRuntimeAddress accepts this range without a pool block; the end is exclusive, so 0xFFFFFFFF is
// the last address inside.
constexpr uint64_t kHoleBase = 0xE0000000;
constexpr uint64_t kHoleEnd = 0x100000000;
// The disposition bit that lets ConvertPointer accept a NULL pointer.
constexpr UINTN EFI_OPTIONAL_PTR = 0x1;

// The table headers carry no CRC: nothing on this platform checks one.
EFI_TABLE_HEADER Header(uint64_t signature, uint32_t size) { return {signature, kRevision, size, 0, 0}; }

std::string Pointer(const void* p) { return fmt::format(FMT_COMPILE("{}"), p); }

}  // namespace

UefiPlatform::UefiPlatform(Machine& machine) : machine_(machine), log_(machine) { SetUpTables(); }

void UefiPlatform::Reset() {
  log_.Clear();
  pool_.Reset();
  events_.Clear();
  variables_.Clear();
  protocols_.Clear();
  // The check matters when Reset runs twice with no list installed between: an unconditional
  // exchange would overwrite the spare with nothing.
  if (hob_list_) spare_hob_list_ = std::exchange(hob_list_, std::nullopt);
  get_variable_statuses_.clear();
  configuration_.clear();
  converting_offset_.reset();
  SetUpTables();
}

void UefiPlatform::SetUpTables() {
  boot_services_ = {};
  // The names cover only the function pointers, so filling starts just past the header. The real
  // entry points are assigned afterwards, or the fill would replace them.
  FillLoudSlots<BootServiceSlots>(reinterpret_cast<char*>(&boot_services_) + sizeof(EFI_TABLE_HEADER));
  boot_services_.Hdr = Header(kBootServicesSignature, sizeof boot_services_);
  boot_services_.AllocatePool = AllocatePoolEntry;
  boot_services_.FreePool = FreePoolEntry;
  boot_services_.CreateEvent = CreateEventEntry;
  boot_services_.CloseEvent = CloseEventEntry;
  boot_services_.LocateProtocol = LocateProtocolEntry;

  runtime_services_ = {};
  FillLoudSlots<RuntimeServiceSlots>(reinterpret_cast<char*>(&runtime_services_) + sizeof(EFI_TABLE_HEADER));
  runtime_services_.Hdr = Header(kRuntimeServicesSignature, sizeof runtime_services_);
  runtime_services_.ConvertPointer = ConvertPointerEntry;
  runtime_services_.GetVariable = GetVariableEntry;

  // Static, because the system table keeps a pointer to the text after this function returns.
  static char16_t kVendor[] = u"LvdsDxe simulated board";
  // Clearing the table also drops the configuration table count and pointer, which Reset relies on
  // after emptying configuration_.
  system_table_ = {};
  system_table_.Hdr = Header(kSystemTableSignature, sizeof system_table_);
  system_table_.FirmwareVendor = kVendor;
  system_table_.FirmwareRevision = 1;
  // The system table points at members of this object, so the platform must stay at one address
  // while a driver holds the table.
  system_table_.RuntimeServices = &runtime_services_;
  system_table_.BootServices = &boot_services_;
}

void UefiPlatform::AddConfigurationTable(const EFI_GUID& guid, VOID* table) {
  configuration_.push_back({guid, table});
  // push_back may move the array, so the pointer is published again together with the count after
  // each addition. A GUID that is already present gets a second entry; PublishHobList searches
  // first to avoid that.
  system_table_.NumberOfTableEntries = configuration_.size();
  system_table_.ConfigurationTable = configuration_.data();
}

void UefiPlatform::InstallHobList(HobListImage list) {
  hob_list_.emplace(std::move(list));
  PublishHobList();
}

void UefiPlatform::InstallHobList(std::span<const uint8_t> bytes) {
  // Rewrites the list at hand when there is one, and builds a new one only when neither a current
  // nor a spare list exists.
  if (HobListImage* list = ReusableHobList()) {
    list->Refill(bytes);
  } else {
    hob_list_.emplace(HobListImage::FromBytes(bytes));
  }
  PublishHobList();
}

void UefiPlatform::InstallHobList(const HobListDescription& description) {
  if (HobListImage* list = ReusableHobList()) {
    list->Rebuild(description);
  } else {
    hob_list_.emplace(HobListImage::Build(description));
  }
  PublishHobList();
}

HobListImage* UefiPlatform::ReusableHobList() {
  // A list already installed in this boot takes precedence and is rewritten in place; the spare
  // left by Reset is taken only when there is none.
  if (!hob_list_) hob_list_ = std::exchange(spare_hob_list_, std::nullopt);
  return hob_list();
}

void UefiPlatform::PublishHobList() {
  for (EFI_CONFIGURATION_TABLE& entry : configuration_) {
    if (SameGuid(entry.VendorGuid, EFI_HOB_LIST_GUID)) {
      // The start of the list may have changed, so an existing entry is redirected instead of a
      // second one being added. hob_list_ must be filled before this runs.
      entry.VendorTable = hob_list_->first();
      return;
    }
  }
  AddConfigurationTable(EFI_HOB_LIST_GUID, hob_list_->first());
}

void UefiPlatform::SwitchToVirtualAddressing(uint64_t offset) {
  // The offset is set only while the event callbacks run, and its presence is what allows
  // ConvertPointer to work.
  converting_offset_ = offset;
  // Recorded before the signal, so the conversions made by the callbacks follow it in the log.
  log_.Record("SetVirtualAddressMap", [&] { return CallText{fmt::format("offset {:#x}", offset), ""}; });
  try {
    events_.Signal(EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE);
  } catch (...) {
    // A callback can throw, for example from a loud slot. Without this reset, ConvertPointer would
    // go on working after the failed switch.
    converting_offset_.reset();
    throw;
  }
  converting_offset_.reset();
}

bool UefiPlatform::IsRuntimeAddress(uint64_t address) const {
  if (address >= kHoleBase && address < kHoleEnd) return true;
  const PoolBlock* block = pool_.Holding(address);
  // Holding also finds freed blocks, so the live test is what keeps a stale runtime pointer from
  // being converted.
  return block != nullptr && block->live &&
         (block->type == EfiRuntimeServicesData || block->type == EfiRuntimeServicesCode);
}

EFI_STATUS UefiPlatform::ConvertPointer(UINTN disposition, VOID** address) {
  if (!converting_offset_) {
    throw UnexpectedServiceCall("EFI_RUNTIME_SERVICES.ConvertPointer",
                                "which works only while the switch to virtual addressing runs");
  }
  if (address == nullptr) return EFI_INVALID_PARAMETER;
  // With the optional bit set, a NULL pointer succeeds and stays NULL; the offset is not added to
  // it.
  if (*address == nullptr) return (disposition & EFI_OPTIONAL_PTR) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
  // Pointers into the middle of a block convert too. With offset 0xFFFF800000000000, 0xE0001000
  // becomes 0xFFFF8000E0001000; an address that is not runtime memory is left unchanged.
  const auto physical = reinterpret_cast<uint64_t>(*address);
  if (!IsRuntimeAddress(physical)) return EFI_NOT_FOUND;
  *address = reinterpret_cast<VOID*>(physical + *converting_offset_);
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Entry points: each forwards to the live platform and records the call.
// ---------------------------------------------------------------------------------------------

EFI_STATUS EFIAPI UefiPlatform::AllocatePoolEntry(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  UefiPlatform& p = Active();
  const EFI_STATUS status = p.pool_.Allocate(type, size, buffer);
  // Recorded after the allocation so that the entry can show the result. *buffer is read only on
  // success, because buffer itself may be NULL on failure.
  p.log_.Record("AllocatePool", [&] {
    return CallText{fmt::format(FMT_COMPILE("{}, {}"), MemoryTypeName(type), size),
                    EFI_ERROR(status) ? StatusName(status) : fmt::format(FMT_COMPILE("EFI_SUCCESS, {}"), *buffer)};
  });
  return status;
}

EFI_STATUS EFIAPI UefiPlatform::FreePoolEntry(VOID* buffer) {
  UefiPlatform& p = Active();
  const EFI_STATUS status = p.pool_.Free(buffer);
  // Only the pointer's value is formatted, so logging after the free does not touch the block.
  p.log_.Record("FreePool", [&] { return CallText{Pointer(buffer), StatusName(status)}; });
  return status;
}

EFI_STATUS EFIAPI UefiPlatform::CreateEventEntry(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify,
                                                 VOID* context, EFI_EVENT* event) {
  UefiPlatform& p = Active();
  const EFI_STATUS status = p.events_.Create(type, tpl, notify, context, event);
  p.log_.Record("CreateEvent", [&] {
    return CallText{fmt::format(FMT_COMPILE("type {:#x}, TPL {}"), type, tpl),
                    EFI_ERROR(status) ? StatusName(status) : fmt::format(FMT_COMPILE("EFI_SUCCESS, {}"), *event)};
  });
  return status;
}

EFI_STATUS EFIAPI UefiPlatform::CloseEventEntry(EFI_EVENT event) {
  UefiPlatform& p = Active();
  const EFI_STATUS status = p.events_.Close(event);
  p.log_.Record("CloseEvent", [&] { return CallText{Pointer(event), StatusName(status)}; });
  return status;
}

EFI_STATUS EFIAPI UefiPlatform::LocateProtocolEntry(const EFI_GUID* protocol, VOID* registration,
                                                    VOID** interface) {
  UefiPlatform& p = Active();
  if (registration != nullptr) {
    // Keys come only from RegisterProtocolNotify, which this platform does not provide.
    throw UnexpectedServiceCall("EFI_BOOT_SERVICES.LocateProtocol", "with a registration key it never handed out");
  }
  // Stays in force when either pointer is NULL. Otherwise Find decides, and a protocol that is
  // missing or only named leaves NULL in *interface.
  EFI_STATUS status = EFI_INVALID_PARAMETER;
  if (protocol != nullptr && interface != nullptr) {
    *interface = p.protocols_.Find(*protocol);
    status = *interface != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  // Counted even when interface is NULL, and outside the log callback, so the count does not
  // depend on that callback being run.
  if (protocol != nullptr) p.protocols_.CountLookup(*protocol);
  p.log_.Record("LocateProtocol", [&] {
    return CallText{protocol != nullptr ? p.protocols_.NameOf(*protocol) : "NULL", StatusName(status)};
  });
  return status;
}

EFI_STATUS EFIAPI UefiPlatform::ConvertPointerEntry(UINTN disposition, VOID** address) {
  UefiPlatform& p = Active();
  // Saved first because a successful conversion overwrites *address, and the log shows both
  // values.
  const VOID* before = address != nullptr ? *address : nullptr;
  const EFI_STATUS status = p.ConvertPointer(disposition, address);
  p.log_.Record("ConvertPointer", [&] {
    return CallText{fmt::format("{}, {}", disposition, before),
                    EFI_ERROR(status) ? StatusName(status) : fmt::format("EFI_SUCCESS, {}", *address)};
  });
  return status;
}

EFI_STATUS EFIAPI UefiPlatform::GetVariableEntry(const CHAR16* name, const EFI_GUID* vendor,
                                                 UINT32* attributes, UINTN* data_size, VOID* data) {
  UefiPlatform& p = Active();
  // Get receives data_size as a pointer and may change it, so the caller's size is saved for the
  // log.
  const UINTN size_in = data_size != nullptr ? *data_size : 0;
  const EFI_STATUS status = p.variables_.Get(name, vendor, attributes, data_size, data);
  // Kept apart from the log: each call that returns from Get adds its status here, failures
  // included.
  p.get_variable_statuses_.push_back(status);
  p.log_.Record("GetVariable", [&] {
    std::u16string text;
    // A NULL name is logged as empty text, and a long one is cut to 64 characters.
    for (size_t i = 0; name != nullptr && name[i] != u'\0' && i < 64; ++i) text += name[i];
    return CallText{
        fmt::format("\"{}\", {}, size {}", Utf8(text), vendor != nullptr ? GuidText(*vendor) : "NULL", size_in),
        data_size != nullptr ? fmt::format("{}, size {}", StatusName(status), *data_size) : StatusName(status)};
  });
  return status;
}

}  // namespace lvdsdxe::sim
