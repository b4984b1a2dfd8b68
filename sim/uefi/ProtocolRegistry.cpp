/*
 * Keeps one entry per GUID, keyed by its text, in which name and interface are set independently:
 * Install writes both, Name only the name, and Uninstall clears only the interface.
 */
#include "sim/uefi/ProtocolRegistry.h"

#include "sim/uefi/Guid.h"

namespace lvdsdxe::sim {

void ProtocolRegistry::Install(const EFI_GUID& guid, std::string name, VOID* interface) {
  protocols_[GuidText(guid)] = {std::move(name), interface};
}

void ProtocolRegistry::Uninstall(const EFI_GUID& guid) {
  if (auto it = protocols_.find(GuidText(guid)); it != protocols_.end()) it->second.interface = nullptr;
}

void ProtocolRegistry::Name(const EFI_GUID& guid, std::string name) {
  // A new entry starts with a null interface; an existing one keeps its interface.
  protocols_[GuidText(guid)].name = std::move(name);
}

VOID* ProtocolRegistry::Find(const EFI_GUID& guid) const {
  auto it = protocols_.find(GuidText(guid));
  return it == protocols_.end() ? nullptr : it->second.interface;
}

std::string ProtocolRegistry::NameOf(const EFI_GUID& guid) const {
  auto it = protocols_.find(GuidText(guid));
  return it == protocols_.end() ? GuidText(guid) : it->second.name;
}

}  // namespace lvdsdxe::sim
