#include "tools/common/Codecs.h"

#include <cctype>

#include "sim/uefi/CallLog.h"

namespace lvdsdxe::tool {

std::optional<uint64_t> ParseUnsigned(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

std::optional<uint64_t> ParseSize(const std::string& text) {
  // 64K, 16M, 0x10K: KiB and MiB, as dd and most tools count.
  int shift = 0;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) shift = 10;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) shift = 20;
  const auto value = ParseUnsigned(shift == 0 ? text : text.substr(0, text.size() - 1));
  if (!value || *value > (UINT64_MAX >> shift)) return std::nullopt;
  return *value << shift;
}

std::optional<uint64_t> ParseUnsigned(const Json& json) {
  if (json.is_number_unsigned()) return json.get<uint64_t>();
  if (json.is_number_integer() && json.get<int64_t>() >= 0) return json.get<uint64_t>();
  if (json.is_string()) return ParseUnsigned(json.get<std::string>());
  return std::nullopt;
}

std::string HexText(uint64_t value, int digits) { return fmt::format("0x{:0{}X}", value, digits); }

std::string NotAnUnsignedNumber(const Json& json) {
  const std::string got = Schema<int>::Describe(json);
  if (json.is_number_integer()) return "expected a number of 0 or more, got " + got;
  if (json.is_number_float()) return "expected a whole number, without a fraction or exponent, got " + got;
  return "expected a number (or a string such as \"0x1F\"), got " + got;
}

Codec<bool> Bool() {
  return {[](const bool& value) { return Json(value); },
          [](const Json& json, bool& into, const std::string& path) {
            if (!json.is_boolean()) FieldError(path, "expected true or false, got " + Schema<int>::Describe(json));
            into = json.get<bool>();
          }};
}

Codec<std::string> Text() {
  return {[](const std::string& value) { return Json(value); },
          [](const Json& json, std::string& into, const std::string& path) {
            if (!json.is_string()) FieldError(path, "expected a string, got " + Schema<int>::Describe(json));
            into = json.get<std::string>();
          }};
}

Codec<std::vector<uint8_t>> HexBytes() {
  return {[](const std::vector<uint8_t>& bytes) {
            std::string text;
            for (uint8_t b : bytes) text += fmt::format("{:02X}", b);
            return Json(text);
          },
          [](const Json& json, std::vector<uint8_t>& into, const std::string& path) {
            const auto bad = [&] {
              FieldError(path, "expected a hex string of whole bytes such as \"EF4018\", got " +
                                   Schema<int>::Describe(json));
            };
            if (!json.is_string()) bad();
            std::string digits;
            for (char c : json.get<std::string>()) {
              if (c == ' ') continue;
              if (!std::isxdigit(static_cast<unsigned char>(c))) bad();
              digits += c;
            }
            if (digits.size() % 2 != 0) bad();
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < digits.size(); i += 2) {
              bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
            }
            into = std::move(bytes);
          }};
}

Codec<std::vector<uint8_t>> ByteList() { return List(Number<uint8_t>()); }

Codec<EFI_STATUS> Status() {
  return {[](const EFI_STATUS& status) -> Json {
            const std::string name = sim::StatusName(status);
            if (name.starts_with("EFI_")) return name;
            return HexText(status, 0);
          },
          [](const Json& json, EFI_STATUS& into, const std::string& path) {
            if (json.is_string() && json.get<std::string>().starts_with("EFI_")) {
              for (uint64_t code = 0; code < 64; ++code) {
                for (EFI_STATUS status : {code, code | kEfiErrorBit}) {
                  if (sim::StatusName(status) == json.get<std::string>()) {
                    into = status;
                    return;
                  }
                }
              }
              FieldError(path, "unknown status name " + json.dump());
            }
            const auto value = ParseUnsigned(json);
            if (!value) FieldError(path, "expected a status name such as \"EFI_DEVICE_ERROR\" or a number, got " + Schema<int>::Describe(json));
            into = *value;
          }};
}

}  // namespace lvdsdxe::tool
