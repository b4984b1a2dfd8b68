/*
 * Serves PCD reads to a driver through plain function tables. The slots are static functions
 * without an object argument, so each one reaches the current instance through Active() and passes
 * its own name and expected type to Read. Read checks the token, logs the call and returns the
 * value as 64 bits, which the getter narrows. The registry is handed pointers to tables inside
 * this object, so the object has to outlive their use.
 */
#include "sim/uefi/PcdProtocols.h"

#include <array>
#include <string_view>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "sim/uefi/CallLog.h"
#include "sim/uefi/InterfaceGuids.h"
#include "sim/uefi/ProtocolRegistry.h"
#include "sim/uefi/UnexpectedCall.h"

namespace lvdsdxe::sim {
namespace {

struct PcdSlots {
  static constexpr std::string_view kTable = "PCD_PROTOCOL";
  static constexpr std::array<std::string_view, 8> kMembers = {
      "SetSku", "Get8", "Get16", "Get32", "Get64", "GetPtr", "GetBool", "GetSize"};
};
// Checks the number of names, not their order, which has to follow the table by hand: 8 names
// match 8 pointers.
static_assert(PcdSlots::kMembers.size() * sizeof(VOID*) == sizeof(PcdProtocolTable));

struct EfiPcdSlots {
  static constexpr std::string_view kTable = "EFI_PCD_PROTOCOL";
  static constexpr std::array<std::string_view, 18> kMembers = {
      "SetSku", "Get8",  "Get16",  "Get32",  "Get64",   "GetPtr",       "GetBool",      "GetSize",
      "Set8",   "Set16", "Set32",  "Set64",  "SetPtr",  "SetBool",      "CallbackOnSet", "CancelCallback",
      "GetNextToken", "GetNextTokenSpace"};
};

static_assert(EfiPcdSlots::kMembers.size() * sizeof(VOID*) == sizeof(EFI_UNUSED_SERVICE[18]));

// Indexed by the numeric value of PcdType, so both lists must keep the same order.
constexpr const char* kTypeNames[] = {"BOOLEAN", "UINT8", "UINT16", "UINT32", "UINT64"};

}  // namespace

PcdProtocols::PcdProtocols(PcdDatabase database, CallLog& log)
    : database_(std::move(database)), log_(log) {
  SetUpTables();
}

void PcdProtocols::Reset(const PcdDatabase& database) {
  database_ = database;
  SetUpTables();
}

void PcdProtocols::SetUpTables() {
  // The fill covers the whole table, so it has to run before the getters are assigned. SetSku,
  // GetPtr and GetSize keep the loud slot.
  FillLoudSlots<PcdSlots>(&pcd_);
  pcd_.Get8 = Get8;
  pcd_.Get16 = Get16;
  pcd_.Get32 = Get32;
  pcd_.Get64 = Get64;
  pcd_.GetBool = GetBool;
  FillLoudSlots<EfiPcdSlots>(efi_pcd_);
}

// Both GUIDs are named even when a flag leaves the protocol out, so a failed lookup is still
// counted and logged by name.
void PcdProtocols::Install(ProtocolRegistry& registry, bool pcd, bool efi_pcd) {
  registry.Name(kPcdProtocolGuid, "gPcdProtocolGuid");
  registry.Name(kEfiPcdProtocolGuid, "gEfiPcdProtocolGuid");
  if (pcd) registry.Install(kPcdProtocolGuid, "gPcdProtocolGuid", &pcd_);
  if (efi_pcd) registry.Install(kEfiPcdProtocolGuid, "gEfiPcdProtocolGuid", efi_pcd_);
}

uint64_t PcdProtocols::Read(const char* member, PcdType type, UINTN token) {
  auto it = database_.find(token);
  if (it == database_.end()) {
    throw UnexpectedServiceCall(std::string(member),
                                fmt::format("for token {}, which the PCD database does not have", token));
  }
  // The type must match exactly: a BOOLEAN token read through Get8 throws, although both are one
  // byte wide. Either throw comes before Record, so a refused read leaves no log entry.
  if (it->second.type != type) {
    throw UnexpectedServiceCall(std::string(member), fmt::format("for token {}, which the PCD database holds as {}",
                                                                 token, kTypeNames[static_cast<int>(it->second.type)]));
  }
  const uint64_t value = it->second.value;
  log_.Record(member, [&] {
    return CallText{fmt::format(FMT_COMPILE("{}"), token), fmt::format(FMT_COMPILE("{:#x}"), value)};
  });
  return value;
}

UINT8 EFIAPI PcdProtocols::Get8(UINTN token) {
  return static_cast<UINT8>(Active().Read("PCD_PROTOCOL.Get8", PcdType::kUint8, token));
}
UINT16 EFIAPI PcdProtocols::Get16(UINTN token) {
  return static_cast<UINT16>(Active().Read("PCD_PROTOCOL.Get16", PcdType::kUint16, token));
}
UINT32 EFIAPI PcdProtocols::Get32(UINTN token) {
  return static_cast<UINT32>(Active().Read("PCD_PROTOCOL.Get32", PcdType::kUint32, token));
}
UINT64 EFIAPI PcdProtocols::Get64(UINTN token) { return Active().Read("PCD_PROTOCOL.Get64", PcdType::kUint64, token); }
BOOLEAN EFIAPI PcdProtocols::GetBool(UINTN token) {
  // The comparison comes before the narrowing, so a stored 0x100 reads as 1 instead of being cut
  // to 0.
  return static_cast<BOOLEAN>(Active().Read("PCD_PROTOCOL.GetBool", PcdType::kBool, token) != 0);
}

}  // namespace lvdsdxe::sim
