/*
 * Converts GUIDs to and from text and compares them. ParseGuid accepts either letter case, while
 * GuidText writes upper case, so a round trip normalises the text.
 */
#include "sim/uefi/Guid.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace lvdsdxe::sim {

std::string GuidText(const EFI_GUID& g) {
  return fmt::format(FMT_COMPILE("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}"),
                     g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                     g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

EFI_GUID ParseGuid(std::string_view text) {
  auto bad = [&] { return std::invalid_argument(fmt::format("not a GUID in 8-4-4-4-12 form: \"{}\"", text)); };
  if (text.size() != 36) throw bad();
  std::string hex;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
    // Fails both for a missing dash and for a dash in a digit's place.
    if (dash_position != (text[i] == '-')) throw bad();
    if (dash_position) continue;
    // This check also keeps out signs and spaces, which stoull would accept. The cast is needed
    // because isxdigit is undefined for negative values.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) throw bad();
    hex += text[i];
  }
  auto field = [&](size_t at, size_t digits) { return std::stoull(hex.substr(at, digits), nullptr, 16); };
  EFI_GUID guid{};
  guid.Data1 = static_cast<UINT32>(field(0, 8));
  guid.Data2 = static_cast<UINT16>(field(8, 4));
  guid.Data3 = static_cast<UINT16>(field(12, 4));
  // The dashes are gone, so the last two groups run together from digit 16: for
  // "...-A4C5-6710EC3EA4E8", Data4[0] is 0xA4 and Data4[2], at digit 20, is 0x67.
  for (size_t i = 0; i < 8; ++i) guid.Data4[i] = static_cast<UINT8>(field(16 + 2 * i, 2));
  return guid;
}

bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace lvdsdxe::sim
