// A command's report as a list of sections, each with its JSON value and its human text, so a
// new kind of finding is one more section and the two forms never disagree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/Schema.h"

namespace lvdsdxe::tool {

struct ReportSection {
  std::string key;   // the JSON key
  Json value;
  std::string text;  // lines for the human form, each ending in a newline; may be empty
};

// A simulated duration in the unit that reads best: "850 ns", "12.345 µs", "169.944 ms", "2.500 s".
// Text only; JSON keeps the exact figure.
std::string ReadableDuration(uint64_t ns);

class Report {
 public:
  void Add(ReportSection section) { sections_.push_back(std::move(section)); }
  const std::vector<ReportSection>& sections() const { return sections_; }

  Json ToJson() const;
  std::string ToText() const;

 private:
  std::vector<ReportSection> sections_;
};

// A report as one JSON object whose first member is an array too long to hold: its elements go
// to a temporary file while the work runs, and Finish writes the object, the array taken up
// from that file and then the report's sections.
class StreamedJsonReport {
 public:
  explicit StreamedJsonReport(std::string key);
  ~StreamedJsonReport();
  StreamedJsonReport(const StreamedJsonReport&) = delete;
  StreamedJsonReport& operator=(const StreamedJsonReport&) = delete;

  void Add(const Json& element);
  void Finish(std::FILE* out, const Report& rest);

 private:
  std::string key_;
  std::FILE* elements_;
  bool empty_ = true;
};

}  // namespace lvdsdxe::tool
