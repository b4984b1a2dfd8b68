#include "tools/common/Report.h"

#include <fmt/format.h>

#include "tools/common/InputError.h"

namespace lvdsdxe::tool {

std::string ReadableDuration(uint64_t ns) {
  const double value = static_cast<double>(ns);
  if (ns < 1'000) return fmt::format("{} ns", ns);
  if (ns < 1'000'000) return fmt::format("{:.3f} µs", value / 1e3);
  if (ns < 1'000'000'000) return fmt::format("{:.3f} ms", value / 1e6);
  return fmt::format("{:.3f} s", value / 1e9);
}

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

StreamedJsonReport::StreamedJsonReport(std::string key) : key_(std::move(key)), elements_(std::tmpfile()) {
  if (elements_ == nullptr) throw IoError("cannot create a temporary file for the log");
}

StreamedJsonReport::~StreamedJsonReport() { std::fclose(elements_); }

void StreamedJsonReport::Add(const Json& element) {
  fmt::print(elements_, "{}\n    {}", empty_ ? "" : ",", element.dump());
  empty_ = false;
}

void StreamedJsonReport::Finish(std::FILE* out, const Report& rest) {
  fmt::print(out, "{{\n  {}: [", Json(key_).dump());
  std::rewind(elements_);
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, elements_)) > 0;) std::fwrite(buffer, 1, n, out);
  fmt::print(out, "{}]", empty_ ? "" : "\n  ");
  for (const auto& section : rest.sections()) {
    // The member as the whole report would show it, one level in (a dump holds no raw newline
    // inside a string, so every newline starts a line).
    std::string value = section.value.dump(2);
    for (size_t at = value.find('\n'); at != std::string::npos; at = value.find('\n', at + 3)) value.insert(at + 1, "  ");
    fmt::print(out, ",\n  {}: {}", Json(section.key).dump(), value);
  }
  fmt::print(out, "\n}}\n");
}

}  // namespace lvdsdxe::tool
