// The two PCD protocols over the board's token database. PCD_PROTOCOL answers its getters by
// token number; a token the database lacks, or one read with the wrong width, ends the boot with
// a diagnostic, as a mismatched database would assert on a board. EFI_PCD_PROTOCOL is present
// for its GUID only: every member of it fails loudly.
#pragma once

#include <cstdint>
#include <map>

#include "platform/Uefi.h"
#include "sim/uefi/ActiveInstance.h"

namespace lvdsdxe::sim {

class CallLog;
class ProtocolRegistry;

enum class PcdType { kBool, kUint8, kUint16, kUint32, kUint64 };

struct PcdToken {
  PcdType type;
  uint64_t value;
};

using PcdDatabase = std::map<uint64_t, PcdToken>;  // by token number

// The leading slots of the PI specification's PCD_PROTOCOL, in table order; each getter takes
// the token number.
struct PcdProtocolTable {
  VOID(EFIAPI* SetSku)(UINTN sku_id);
  UINT8(EFIAPI* Get8)(UINTN token);
  UINT16(EFIAPI* Get16)(UINTN token);
  UINT32(EFIAPI* Get32)(UINTN token);
  UINT64(EFIAPI* Get64)(UINTN token);
  VOID*(EFIAPI* GetPtr)(UINTN token);
  BOOLEAN(EFIAPI* GetBool)(UINTN token);
  UINTN(EFIAPI* GetSize)(UINTN token);
};

class PcdProtocols : public ActiveInstance<PcdProtocols> {
 public:
  PcdProtocols(PcdDatabase database, CallLog& log);

  // As made over `database` (copied into the nodes of the one held): both tables as made.
  void Reset(const PcdDatabase& database);

  // Installs PCD_PROTOCOL and, when asked, EFI_PCD_PROTOCOL.
  void Install(ProtocolRegistry& registry, bool pcd, bool efi_pcd);

  PcdDatabase& database() { return database_; }

 private:
  uint64_t Read(const char* member, PcdType type, UINTN token);
  void SetUpTables();

  static UINT8 EFIAPI Get8(UINTN token);
  static UINT16 EFIAPI Get16(UINTN token);
  static UINT32 EFIAPI Get32(UINTN token);
  static UINT64 EFIAPI Get64(UINTN token);
  static BOOLEAN EFIAPI GetBool(UINTN token);

  PcdDatabase database_;
  CallLog& log_;
  PcdProtocolTable pcd_{};
  EFI_UNUSED_SERVICE efi_pcd_[18]{};
};

}  // namespace lvdsdxe::sim
