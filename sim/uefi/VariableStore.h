// UEFI variables of the simulated platform, with GetVariable's results: EFI_NOT_FOUND for a
// missing variable, EFI_BUFFER_TOO_SMALL with the needed size and no data for a short buffer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Uefi.h"

namespace lvdsdxe::sim {

inline constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 0x1;
inline constexpr uint32_t EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x2;
inline constexpr uint32_t EFI_VARIABLE_RUNTIME_ACCESS = 0x4;
inline constexpr uint32_t kDefaultVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

struct Variable {
  uint32_t attributes = kDefaultVariableAttributes;
  std::vector<uint8_t> data;
};

class VariableStore {
 public:
  void Set(std::u16string name, const EFI_GUID& vendor, Variable variable);
  const Variable* Find(std::u16string_view name, const EFI_GUID& vendor) const;
  // No variables and no forced statuses.
  void Clear() {
    variables_.clear();
    forced_status_.reset();
    status_after_data_.reset();
  }

  // When set, every GetVariable returns this status and writes nothing.
  std::optional<EFI_STATUS>& forced_status() { return forced_status_; }
  // When set, a GetVariable that writes the data returns this instead of EFI_SUCCESS: a warning,
  // or an error (a device error, say) that it found only after the copy.
  std::optional<EFI_STATUS>& status_after_data() { return status_after_data_; }

  EFI_STATUS Get(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes, UINTN* data_size,
                 VOID* data) const;

 private:
  using Key = std::pair<std::u16string, std::array<uint8_t, sizeof(EFI_GUID)>>;  // name, vendor GUID bytes
  static Key KeyOf(std::u16string name, const EFI_GUID& vendor);

  std::map<Key, Variable> variables_;
  std::optional<EFI_STATUS> forced_status_;
  std::optional<EFI_STATUS> status_after_data_;
};

// The UTF-8 form of a variable name, for logs and messages.
std::string Utf8(const std::u16string& text);

}  // namespace lvdsdxe::sim
