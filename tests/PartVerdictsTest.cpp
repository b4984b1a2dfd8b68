// The verdict of every catalogued flash part, held as data in tests/part-verdicts.txt, so that a
// change which makes one part better or worse fails here by the part's name. One test per verdict.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/PartsCheck.h"

namespace lvdsdxe {
namespace {

// A data line is a part name, a tab and a verdict, cut at the first tab; blank lines, '#' lines
// and lines without a tab are skipped. A name given twice keeps its last verdict, and a file that
// does not open gives an empty map, not an error.
std::map<std::string, std::string> ExpectedVerdicts() {
  std::map<std::string, std::string> verdicts;
  std::ifstream in(LVDSDXE_SOURCE_DIR "/tests/part-verdicts.txt");
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    verdicts[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return verdicts;
}

// Lists the steps that carry a reason, one per line, for the failure message; the text is empty
// when no step has one.
std::string Explained(const tool::PartCheck& check) {
  std::string text;
  for (const auto& step : check.steps) {
    if (!step.reason.empty()) text += "\n  " + step.condition + " " + step.operation + ": " + step.reason + ": " + step.detail;
  }
  return text;
}

void ExpectEveryPartWith(const std::string& verdict) {
  std::vector<sim::FlashPartDatasheet> parts;
  for (const auto& [name, expected] : ExpectedVerdicts()) {
    if (expected != verdict) continue;
    const sim::FlashPartDatasheet* part = sim::FindFlashPart(name);
    ASSERT_NE(part, nullptr) << name;
    parts.push_back(*part);
  }
  // Without this stop a misspelled verdict or an unread data file would leave nothing to check,
  // and the test would pass.
  ASSERT_FALSE(parts.empty()) << "no part is expected to be \"" << verdict << "\"";
  for (const tool::PartCheck& check : tool::CheckParts(parts, 4)) {
    EXPECT_EQ(tool::VerdictName(check.verdict), verdict) << check.part << Explained(check);
  }
}

TEST(PartVerdicts, EveryCataloguedPartHasAnExpectedVerdictAndNothingElseHasOne) {
  auto expected = ExpectedVerdicts();
  for (const auto& part : sim::FlashCatalog()) {
    // Erasing serves two ends: a second catalogue part of the same name finds nothing to erase and
    // fails, and what is left at the end are names the catalogue lacks.
    EXPECT_EQ(expected.erase(part.name), 1u) << part.name << " has no verdict in tests/part-verdicts.txt";
  }
  for (const auto& [name, verdict] : expected) ADD_FAILURE() << name << " is not a catalogue part";
}

TEST(PartVerdicts, PartsThatWork) { ExpectEveryPartWith("works"); }
TEST(PartVerdicts, PartsThatWorkWithLimits) { ExpectEveryPartWith("works with limits"); }
TEST(PartVerdicts, PartsThatFail) { ExpectEveryPartWith("fails"); }

}  // namespace
}  // namespace lvdsdxe
