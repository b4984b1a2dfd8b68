#include "tools/Report.h"

#include <fmt/format.h>

namespace lvdsdxe::tool {

Json Report::ToJson() const {
  Json json = Json::object();
  // With a repeated key the last value wins here, while ToText keeps both texts.
  for (const auto& section : sections_) json[section.key] = section.value;
  return json;
}

std::string Report::ToText() const {
  std::string text;
  for (const auto& section : sections_) text += section.text;
  return text;
}

StreamedJsonReport::StreamedJsonReport(std::FILE* out, const std::string& key) : out_(out) {
  fmt::print(out_, "{{\n  {}: [", Json(key).dump());
}

void StreamedJsonReport::Add(const Json& element) {
  fmt::print(out_, "{}\n    {}", empty_ ? "" : ",", element.dump());
  empty_ = false;
}

void StreamedJsonReport::Finish(const Report& rest) {
  fmt::print(out_, "{}]", empty_ ? "" : "\n  ");
  for (const auto& section : rest.sections()) {
    // The member as the whole report would show it, one level in (a dump holds no raw newline
    // inside a string, so every newline starts a line).
    std::string value = section.value.dump(2);
    for (size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', at + 3)) value.insert(at + 1, "  ");
    fmt::print(out_, ",\n  {}: {}", Json(section.key).dump(), value);
  }
  fmt::print(out_, "\n}}\n");
}

}  // namespace lvdsdxe::tool
