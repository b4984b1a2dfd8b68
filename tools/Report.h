// A command's report as a list of sections, each with its JSON value and its human text, so a
// new kind of finding is one more section and the two forms never disagree.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/Schema.h"

namespace lvdsdxe::tool {

struct ReportSection {
  std::string key;   // the JSON key
  Json value;
  std::string text;  // lines for the human form, each ending in a newline; may be empty
};

class Report {
 public:
  void Add(ReportSection section) { sections_.push_back(std::move(section)); }
  const std::vector<ReportSection>& sections() const { return sections_; }

  Json ToJson() const;
  std::string ToText() const;

 private:
  std::vector<ReportSection> sections_;
};

// A report written as one JSON object whose first member, an array, is written element by
// element while the work runs, for lists too long to hold; the report's sections follow it.
class StreamedJsonReport {
 public:
  StreamedJsonReport(std::FILE* out, const std::string& key);
  void Add(const Json& element);
  void Finish(const Report& rest);

 private:
  std::FILE* out_;
  bool empty_ = true;
};

}  // namespace lvdsdxe::tool
