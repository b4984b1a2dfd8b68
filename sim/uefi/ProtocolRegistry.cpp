/*
 * Keeps one entry per GUID with its name, interface and lookup count. Install and Name create the
 * entry through Slot when it is missing; the other methods only search, and treat an unknown GUID
 * as absent.
 */
#include "sim/uefi/ProtocolRegistry.h"

#include <algorithm>

#include "sim/uefi/Guid.h"

namespace lvdsdxe::sim {

size_t ProtocolRegistry::IndexOf(const EFI_GUID& guid) const {
  return static_cast<size_t>(std::ranges::find_if(protocols_, [&](const Entry& e) { return SameGuid(e.guid, guid); }) -
                             protocols_.begin());
}

ProtocolRegistry::Entry& ProtocolRegistry::Slot(const EFI_GUID& guid) {
  const size_t index = IndexOf(guid);
  if (index < protocols_.size()) return protocols_[index];
  // The returned reference lasts only until another entry is appended, which may move the vector's
  // storage.
  return protocols_.emplace_back(Entry{guid, {}, nullptr, 0});
}

void ProtocolRegistry::Install(const EFI_GUID& guid, std::string name, VOID* interface) {
  Entry& entry = Slot(guid);
  entry.name = std::move(name);
  entry.interface = interface;
}

void ProtocolRegistry::Uninstall(const EFI_GUID& guid) {
  // Only the interface is cleared, so the name and lookup count survive, and a later Install
  // continues that count.
  if (const size_t index = IndexOf(guid); index < protocols_.size()) protocols_[index].interface = nullptr;
}

void ProtocolRegistry::Name(const EFI_GUID& guid, std::string name) { Slot(guid).name = std::move(name); }

VOID* ProtocolRegistry::Find(const EFI_GUID& guid) const {
  const size_t index = IndexOf(guid);
  return index < protocols_.size() ? protocols_[index].interface : nullptr;
}

std::string ProtocolRegistry::NameOf(const EFI_GUID& guid) const {
  const size_t index = IndexOf(guid);
  return index < protocols_.size() ? protocols_[index].name : GuidText(guid);
}

void ProtocolRegistry::CountLookup(const EFI_GUID& guid) {
  // Lookups of an unknown GUID are dropped, so a protocol must be named beforehand for its failed
  // lookups to count.
  if (const size_t index = IndexOf(guid); index < protocols_.size()) ++protocols_[index].lookups;
}

uint32_t ProtocolRegistry::lookups(const EFI_GUID& guid) const {
  const size_t index = IndexOf(guid);
  return index < protocols_.size() ? protocols_[index].lookups : 0;
}

}  // namespace lvdsdxe::sim
