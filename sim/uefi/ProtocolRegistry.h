// The protocols installed on the simulated platform, by GUID, as LocateProtocol finds them.
// Any double (or a test) installs its interface here under the protocol's GUID and a name that
// the call log uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

class ProtocolRegistry {
 public:
  // Replaces an interface already installed under the same GUID.
  void Install(const EFI_GUID& guid, std::string name, VOID* interface);
  void Uninstall(const EFI_GUID& guid);
  // Names a protocol for the log before (or without) anything being installed under it.
  void Name(const EFI_GUID& guid, std::string name);
  // No protocol installed or named, no lookups counted.
  void Clear() { protocols_.clear(); }

  // The interface, or NULL when no protocol has this GUID.
  VOID* Find(const EFI_GUID& guid) const;
  // The protocol's name for logs: the installed name, or the GUID's text.
  std::string NameOf(const EFI_GUID& guid) const;

  // LocateProtocol calls for a named or installed protocol, counted whether or not the log
  // keeps them.
  void CountLookup(const EFI_GUID& guid);
  uint32_t lookups(const EFI_GUID& guid) const;

 private:
  struct Entry {
    EFI_GUID guid;
    std::string name;
    VOID* interface;  // NULL when only named
    uint32_t lookups;
  };
  size_t IndexOf(const EFI_GUID& guid) const;  // protocols_.size() when it has no entry
  Entry& Slot(const EFI_GUID& guid);           // the entry of `guid`, a new one when it has none

  std::vector<Entry> protocols_;  // a platform has a handful
};

}  // namespace lvdsdxe::sim
