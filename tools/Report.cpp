#include "tools/Report.h"

namespace lvdsdxe::tool {

Json Report::ToJson() const {
  Json json = Json::object();
  for (const auto& section : sections_) json[section.key] = section.value;
  return json;
}

std::string Report::ToText() const {
  std::string text;
  for (const auto& section : sections_) text += section.text;
  return text;
}

}  // namespace lvdsdxe::tool
