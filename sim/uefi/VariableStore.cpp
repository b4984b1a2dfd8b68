#include "sim/uefi/VariableStore.h"

#include <cstring>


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
  Key key{std::move(name), {}};
  std::memcpy(key.second.data(), &vendor, sizeof vendor);
  return key;
}

void VariableStore::Set(std::u16string name, const EFI_GUID& vendor, Variable variable) {
  variables_[KeyOf(std::move(name), vendor)] = std::move(variable);
}

const Variable* VariableStore::Find(std::u16string_view name, const EFI_GUID& vendor) const {
  // A platform holds a handful of variables: a look at each asks for no key to be built.
  for (const auto& [key, variable] : variables_) {
    if (key.first == name && std::memcmp(key.second.data(), &vendor, sizeof vendor) == 0) return &variable;
  }
  return nullptr;
}

EFI_STATUS VariableStore::Get(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes,
                              UINTN* data_size, VOID* data) const {
  if (name == nullptr || vendor == nullptr || data_size == nullptr) return EFI_INVALID_PARAMETER;
  size_t length = 0;
  while (name[length] != u'\0') {
    if (length == kMaxNameLength) return EFI_INVALID_PARAMETER;
    ++length;
  }
  if (forced_status_) return *forced_status_;
  const Variable* variable = Find({name, length}, *vendor);
  if (variable == nullptr) return EFI_NOT_FOUND;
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
