// The verdict of every catalogued flash part, held as data in tests/part-verdicts.txt, so that a
// change which makes one part better or worse fails here by the part's name, one test per verdict;
// and docs/parts.md, which must be the table of the same check. The suite runs the check once
// (PartsCheckRun, run_parts_check.sh) and these tests read its result.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/parts/PartsCheck.h"
#include "tools/parts/PartsTable.h"

namespace lvdsdxe {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> ExpectedVerdicts() {
  std::map<std::string, std::string> verdicts;
  std::istringstream in(ReadFile(LVDSDXE_SOURCE_DIR "/tests/part-verdicts.txt"));
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    verdicts[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return verdicts;
}

// The suite's one run of the parts check.
const std::vector<tool::PartCheck>& Checked() {
  static const std::vector<tool::PartCheck> checks = [] {
    std::vector<tool::PartCheck> out;
    const std::string text = ReadFile(LVDSDXE_PARTS_CHECK_JSON);
    if (text.empty()) return out;
    const tool::Json json = tool::Json::parse(text);
    for (const auto& part : json["parts"]) out.push_back(tool::PartCheckFromJson(part));
    return out;
  }();
  return checks;
}

// Every checked part that tests/part-verdicts.txt expects to have `verdict` has it, and at least
// one is expected to.
void ExpectEveryCheckedPartWith(const std::string& verdict) {
  const auto expected = ExpectedVerdicts();
  size_t parts = 0;
  for (const tool::PartCheck& check : Checked()) {
    const auto it = expected.find(check.part);
    if (it == expected.end() || it->second != verdict) continue;
    ++parts;
    std::string steps;
    for (const auto& step : check.steps) {
      if (!step.reason.empty()) steps += "\n  " + tool::StepText(step);
    }
    EXPECT_EQ(tool::VerdictName(check.verdict), verdict) << check.part << steps;
  }
  EXPECT_GT(parts, 0u) << "no checked part is expected to be \"" << verdict << "\" (" << LVDSDXE_PARTS_CHECK_JSON << ")";
}

TEST(PartVerdicts, EveryCataloguedPartHasAnExpectedVerdictAndNothingElseHasOne) {
  auto expected = ExpectedVerdicts();
  for (const auto& part : sim::FlashCatalog()) {
    EXPECT_EQ(expected.erase(part.name), 1u) << part.name << " has no verdict in tests/part-verdicts.txt";
  }
  for (const auto& [name, verdict] : expected) ADD_FAILURE() << name << " is not a catalogue part";
}

TEST(PartVerdicts, TheCheckCoversTheCatalogue) {
  std::set<std::string> checked;
  for (const auto& check : Checked()) {
    EXPECT_NE(sim::FindFlashPart(check.part), nullptr) << check.part;
    checked.insert(check.part);
  }
  if (!LVDSDXE_PARTS_CHECK_WHOLE) {
    EXPECT_FALSE(checked.empty());
    return;
  }
  for (const auto& part : sim::FlashCatalog()) EXPECT_TRUE(checked.contains(part.name)) << part.name << " was not checked";
}

TEST(PartVerdicts, PartsThatWork) { ExpectEveryCheckedPartWith("works"); }
TEST(PartVerdicts, PartsThatWorkWithLimits) { ExpectEveryCheckedPartWith("works with limits"); }
TEST(PartVerdicts, PartsThatFail) { ExpectEveryCheckedPartWith("fails"); }
// The promise of the parts table: no catalogue part, under any condition, has an operation that
// reports success while data is lost, or that changes bytes outside its range; nor may the
// expected verdicts accept one.
TEST(PartVerdicts, NoPartLosesData) {
  for (const auto& [name, verdict] : ExpectedVerdicts()) {
    EXPECT_NE(verdict, tool::VerdictName(tool::Verdict::kLosesData)) << name << " in tests/part-verdicts.txt";
  }
  for (const tool::PartCheck& check : Checked()) {
    std::string losses;
    for (const auto& step : check.losses) losses += "\n  " + tool::StepText(step);
    EXPECT_TRUE(check.losses.empty()) << check.part << " loses data:" << losses;
  }
}

TEST(PartsTable, DocsPartsMdIsTheTableOfTheCheck) {
  if (!LVDSDXE_PARTS_CHECK_WHOLE) GTEST_SKIP() << "only a slice of the parts was checked";
  const std::string table = tool::PartsTableMarkdown(Checked());
  const std::string committed = ReadFile(LVDSDXE_SOURCE_DIR "/docs/parts.md");
  if (table == committed) return;
  // Show the first line that differs, not the whole table.
  std::istringstream now(table), was(committed);
  std::string a, b;
  int line = 1;
  while (std::getline(now, a) && std::getline(was, b) && a == b) ++line;
  ADD_FAILURE() << "docs/parts.md differs from the parts check at line " << line << ": run make parts-table\n  check:     "
                << a << "\n  committed: " << b;
}

}  // namespace
}  // namespace lvdsdxe
