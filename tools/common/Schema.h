// One description of a JSON file's fields that drives both reading a file and writing a value
// out, so the two never drift. A field binds a dotted path to a member of the target through a
// codec; reading is strict: every error names the field's path and what was wrong, and a key
// that no field describes is an error. A file states only what differs: reading starts from a
// value (the default) and changes the fields the file names. Every object may carry a
// "comment" string, which reading ignores.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tools/common/InputError.h"

namespace lvdsdxe::tool {

using Json = nlohmann::ordered_json;

[[noreturn]] inline void FieldError(const std::string& path, const std::string& what) {
  throw InputError(path + ": " + what);
}

// How one value travels between JSON and C++: `read` changes `into` from the JSON found at
// `path` (merging where the value is a map or a record), `write` shows the value.
template <class V>
struct Codec {
  std::function<Json(const V&)> write;
  std::function<void(const Json& json, V& into, const std::string& path)> read;
};

template <class T>
struct Field {
  std::string path;  // dotted from the root of the object the schema describes
  std::string doc;   // what the field means, one sentence
  std::function<Json(const T&)> write;
  std::function<void(const Json&, T&, const std::string& path)> read;
};

// A comment shown at the head of an object when a value is written out.
struct GroupComment {
  std::string path;
  std::string text;
};

template <class T>
struct Schema {
  std::vector<Field<T>> fields;
  std::vector<GroupComment> comments;

  // Binds a field to the member that `access` (a generic lambda returning a reference, usable
  // on a const and a non-const T) reaches.
  template <class Access, class V>
  Schema& Add(std::string path, std::string doc, Access access, Codec<V> codec) {
    fields.push_back({std::move(path), std::move(doc),
                      [access, write = codec.write](const T& target) { return write(access(target)); },
                      [access, read = codec.read](const Json& json, T& target, const std::string& where) {
                        read(json, access(target), where);
                      }});
    return *this;
  }
  Schema& Comment(std::string path, std::string text) {
    comments.push_back({std::move(path), std::move(text)});
    return *this;
  }

  // Changes `target` by the fields `json` (an object) names; `where` prefixes the paths in
  // errors.
  void Read(const Json& json, T& target, const std::string& where = "") const {
    ReadObject(json, target, "", where);
  }

  Json Write(const T& target) const {
    Json root = Json::object();
    for (const auto& field : fields) {
      Json* at = &root;
      std::string prefix;
      size_t start = 0;
      for (size_t dot; (dot = field.path.find('.', start)) != std::string::npos; start = dot + 1) {
        const std::string key = field.path.substr(start, dot - start);
        prefix += (prefix.empty() ? "" : ".") + key;
        if (!at->contains(key)) {
          (*at)[key] = Json::object();
          for (const auto& comment : comments) {
            if (comment.path == prefix) (*at)[key]["comment"] = comment.text;
          }
        }
        at = &(*at)[key];
      }
      (*at)[field.path.substr(start)] = field.write(target);
    }
    return root;
  }

 private:
  void ReadObject(const Json& json, T& target, const std::string& prefix, const std::string& where) const {
    const std::string shown = where.empty() ? prefix : (prefix.empty() ? where : where + "." + prefix);
    if (!json.is_object()) FieldError(shown.empty() ? "board" : shown, "expected an object, got " + Describe(json));
    for (const auto& [key, value] : json.items()) {
      const std::string path = prefix.empty() ? key : prefix + "." + key;
      const std::string full = where.empty() ? path : where + "." + path;
      if (key == "comment") {
        if (!value.is_string()) FieldError(full, "a comment is a string");
        continue;
      }
      if (const Field<T>* field = Find(path)) {
        field->read(value, target, full);
      } else if (IsGroup(path)) {
        ReadObject(value, target, path, where);
      } else {
        FieldError(full, "unknown field" + Known(prefix));
      }
    }
  }

  const Field<T>* Find(const std::string& path) const {
    for (const auto& field : fields) {
      if (field.path == path) return &field;
    }
    return nullptr;
  }
  bool IsGroup(const std::string& path) const {
    for (const auto& field : fields) {
      if (field.path.starts_with(path + ".")) return true;
    }
    return false;
  }
  // "; known here: a, b, c", the keys that may stand beside an unknown one.
  std::string Known(const std::string& prefix) const {
    std::vector<std::string> keys;
    const std::string head = prefix.empty() ? "" : prefix + ".";
    for (const auto& field : fields) {
      if (!field.path.starts_with(head)) continue;
      const std::string rest = field.path.substr(head.size());
      const std::string key = rest.substr(0, rest.find('.'));
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    std::string text = "; known here: ";
    for (size_t i = 0; i < keys.size(); ++i) text += (i ? ", " : "") + keys[i];
    return text;
  }

 public:
  // The value as a reader wrote it, its type named only where the text alone does not show it:
  // -1, 3600000000, null, "text", a list [1, 2], an object {...}.
  static std::string Describe(const Json& json) {
    if (json.is_number_float()) return fmt::format("{}", json.get<double>());
    std::string text = json.dump();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    if (json.is_array()) return "a list " + text;
    if (json.is_object()) return "an object " + text;
    return text;
  }
};

}  // namespace lvdsdxe::tool
