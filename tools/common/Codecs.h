// The codecs board files are made of: numbers (decimal, or hex strings such as "0xE0"), hex
// byte strings ("EF4018"), byte lists, statuses by name, and the containers around them.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/Uefi.h"
#include "tools/common/Schema.h"

namespace lvdsdxe::tool {

// Parses an unsigned number from JSON: an integer, or a string in hex ("0x1F") or decimal.
std::optional<uint64_t> ParseUnsigned(const Json& json);
std::optional<uint64_t> ParseUnsigned(const std::string& text);
// A command line's number: as ParseUnsigned, with an optional K (KiB) or M (MiB) suffix.
std::optional<uint64_t> ParseSize(const std::string& text);
std::string HexText(uint64_t value, int digits);  // "0x" and at least `digits` hex digits
// Why `json` is no unsigned number: negative, a fraction or exponent, or not a number at all.
std::string NotAnUnsignedNumber(const Json& json);

template <class V>
Codec<V> Number(int hex_digits = 0) {
  return {[hex_digits](const V& value) -> Json {
            if (hex_digits == 0) return static_cast<uint64_t>(value);
            return HexText(value, hex_digits);
          },
          [](const Json& json, V& into, const std::string& path) {
            const auto value = ParseUnsigned(json);
            if (!value) FieldError(path, NotAnUnsignedNumber(json));
            if (*value > std::numeric_limits<V>::max()) {
              FieldError(path, fmt::format("{:#x} does not fit in {} bits", *value, sizeof(V) * 8));
            }
            into = static_cast<V>(*value);
          }};
}

inline Codec<uint8_t> Byte() { return Number<uint8_t>(2); }

Codec<bool> Bool();
Codec<std::string> Text();
Codec<std::vector<uint8_t>> HexBytes();  // "EF4018", spaces allowed between bytes
Codec<std::vector<uint8_t>> ByteList();  // [1, 3, "0xFF"]
Codec<EFI_STATUS> Status();              // "EFI_DEVICE_ERROR", or a number

template <size_t N>
Codec<std::array<uint8_t, N>> FixedBytes() {
  return {[](const std::array<uint8_t, N>& bytes) { return ByteList().write({bytes.begin(), bytes.end()}); },
          [](const Json& json, std::array<uint8_t, N>& into, const std::string& path) {
            std::vector<uint8_t> bytes;
            ByteList().read(json, bytes, path);
            if (bytes.size() != N) FieldError(path, fmt::format("expected {} bytes, got {}", N, bytes.size()));
            std::copy(bytes.begin(), bytes.end(), into.begin());
          }};
}

template <class V>
Codec<V> Enum(std::vector<std::pair<V, std::string>> names) {
  return {[names](const V& value) -> Json {
            for (const auto& [v, name] : names) {
              if (v == value) return name;
            }
            return nullptr;
          },
          [names](const Json& json, V& into, const std::string& path) {
            std::string choices;
            for (const auto& [v, name] : names) {
              if (json.is_string() && json.get<std::string>() == name) {
                into = v;
                return;
              }
              choices += (choices.empty() ? "\"" : ", \"") + name + "\"";
            }
            FieldError(path, "expected one of " + choices + ", got " + Schema<int>::Describe(json));
          }};
}

// null stands for nullopt; a value read where there was none starts from `prototype`.
template <class V>
Codec<std::optional<V>> Optional(Codec<V> codec, V prototype = V{}) {
  return {[codec](const std::optional<V>& value) -> Json { return value ? codec.write(*value) : Json(nullptr); },
          [codec, prototype](const Json& json, std::optional<V>& into, const std::string& path) {
            if (json.is_null()) {
              into.reset();
              return;
            }
            V value = into.value_or(prototype);
            codec.read(json, value, path);
            into = std::move(value);
          }};
}

// A list replaces the whole list; each element starts from `prototype`.
template <class V>
Codec<std::vector<V>> List(Codec<V> codec, V prototype = V{}) {
  return {[codec](const std::vector<V>& values) {
            Json json = Json::array();
            for (const auto& value : values) json.push_back(codec.write(value));
            return json;
          },
          [codec, prototype](const Json& json, std::vector<V>& into, const std::string& path) {
            if (!json.is_array()) FieldError(path, "expected a list, got " + Schema<int>::Describe(json));
            std::vector<V> values;
            for (size_t i = 0; i < json.size(); ++i) {
              V value = prototype;
              codec.read(json[i], value, fmt::format("{}[{}]", path, i));
              values.push_back(std::move(value));
            }
            into = std::move(values);
          }};
}

template <class V>
Codec<std::set<V>> SetOf(Codec<V> codec) {
  const auto list = List(codec);
  return {[list](const std::set<V>& values) { return list.write({values.begin(), values.end()}); },
          [list](const Json& json, std::set<V>& into, const std::string& path) {
            std::vector<V> values;
            list.read(json, values, path);
            into = {values.begin(), values.end()};
          }};
}

// An object keyed by numbers ("0x50", "843"): a file's keys change or add entries and null
// removes one; the rest stay.
template <class K, class V>
Codec<std::map<K, V>> NumberMap(int key_hex_digits, Codec<V> codec, V prototype = V{}) {
  return {[key_hex_digits, codec](const std::map<K, V>& values) {
            Json json = Json::object();
            for (const auto& [key, value] : values) {
              json[key_hex_digits ? HexText(key, key_hex_digits) : std::to_string(key)] = codec.write(value);
            }
            return json;
          },
          [codec, prototype](const Json& json, std::map<K, V>& into, const std::string& path) {
            if (!json.is_object()) FieldError(path, "expected an object, got " + Schema<int>::Describe(json));
            for (const auto& [text, value] : json.items()) {
              const std::string where = path + "." + text;
              const auto key = ParseUnsigned(text);
              if (!key || *key > std::numeric_limits<K>::max()) FieldError(where, "a key here is a number such as \"0x50\"");
              if (value.is_null()) {
                into.erase(static_cast<K>(*key));
                continue;
              }
              auto [it, added] = into.try_emplace(static_cast<K>(*key), prototype);
              codec.read(value, it->second, where);
            }
          }};
}

// A record: an object read and written through its own schema, merged into the value.
template <class V>
Codec<V> Record(Schema<V> schema) {
  return {[schema](const V& value) { return schema.Write(value); },
          [schema](const Json& json, V& into, const std::string& path) { schema.Read(json, into, path); }};
}

}  // namespace lvdsdxe::tool
