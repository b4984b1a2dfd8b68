/*
 * Keeps variables in a map keyed by name and vendor GUID text, and answers GetVariable from it.
 * Get checks its arguments first, then a forced status, then the lookup and the buffer size, and
 * the first stage that fails decides the result.
 */
#include "sim/uefi/VariableStore.h"

#include <cstring>

#include "sim/uefi/Guid.h"

namespace lvdsdxe::sim {
namespace {

// Longer names than this are not NUL-terminated names but stray pointers.
constexpr size_t kMaxNameLength = 1024;

}  // namespace

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

VariableStore::Key VariableStore::KeyOf(std::u16string name, const EFI_GUID& vendor) {
  return {std::move(name), GuidText(vendor)};
}

void VariableStore::Set(std::u16string name, const EFI_GUID& vendor, Variable variable) {
  variables_[KeyOf(std::move(name), vendor)] = std::move(variable);
}

const Variable* VariableStore::Find(const std::u16string& name, const EFI_GUID& vendor) const {
  auto it = variables_.find(KeyOf(name, vendor));
  return it == variables_.end() ? nullptr : &it->second;
}

EFI_STATUS VariableStore::Get(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes,
                              UINTN* data_size, VOID* data) const {
  if (name == nullptr || vendor == nullptr || data_size == nullptr) return EFI_INVALID_PARAMETER;
  std::u16string text;
  while (name[text.size()] != u'\0') {
    // A name of exactly 1024 units still passes; if the unit after them is not NUL, the scan stops
    // here instead of running on through memory.
    if (text.size() == kMaxNameLength) return EFI_INVALID_PARAMETER;
    text += name[text.size()];
  }
  if (forced_status_) return *forced_status_;
  const Variable* variable = Find(text, *vendor);
  if (variable == nullptr) return EFI_NOT_FOUND;
  // With 2 bytes stored and a size of 1, the caller gets 2 back and can retry. A null buffer with
  // size 0 thus works as a size query, since this test precedes the null check.
  if (*data_size < variable->data.size()) {
    *data_size = variable->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr && !variable->data.empty()) return EFI_INVALID_PARAMETER;
  if (!variable->data.empty()) std::memcpy(data, variable->data.data(), variable->data.size());
  *data_size = variable->data.size();
  if (attributes != nullptr) *attributes = variable->attributes;
  return status_after_data_.value_or(EFI_SUCCESS);
}

}  // namespace lvdsdxe::sim
