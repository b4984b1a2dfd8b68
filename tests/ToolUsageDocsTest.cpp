// docs/lvdsdxe.md gives each command's usage (a heading, or a bullet for a flash subcommand):
// the options it names are the ones the command takes, in the order its help lists them.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tests/support/ToolProcess.h"
#include "tools/common/Commands.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;

struct Usage {
  std::vector<std::string> command;  // the subcommand words after "lvdsdxe"
  std::vector<std::string> options;  // the long options named, in order
};

Usage ParseUsage(const std::string& text) {
  Usage usage;
  std::istringstream words(text);
  for (std::string word; words >> word && std::regex_match(word, std::regex("[a-z][a-z-]*"));) usage.command.push_back(word);
  const std::regex option("--[a-z][a-z0-9-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    if (std::find(usage.options.begin(), usage.options.end(), it->str()) == usage.options.end()) {
      usage.options.push_back(it->str());
    }
  }
  return usage;
}

// The usages the docs give: "## `lvdsdxe ...`" headings, and the flash section's "- `...`" bullets.
std::vector<Usage> DocumentedUsages() {
  std::istringstream doc(ReadText(LVDSDXE_SOURCE_DIR "/docs/lvdsdxe.md"));
  const std::regex heading("^## `lvdsdxe ([^`]*)`.*"), bullet("^- `([a-z][^`]*)`.*");
  std::vector<Usage> usages;
  bool in_flash = false;
  std::smatch m;
  for (std::string line; std::getline(doc, line);) {
    if (std::regex_match(line, m, heading)) {
      usages.push_back(ParseUsage(m[1]));
      in_flash = usages.back().command == std::vector<std::string>{"flash"};
    } else if (line.starts_with("## ")) {
      in_flash = false;
    } else if (in_flash && std::regex_match(line, m, bullet)) {
      Usage usage = ParseUsage(m[1]);
      usage.command.insert(usage.command.begin(), "flash");
      usages.push_back(usage);
    }
  }
  return usages;
}

TEST(ToolUsageDocs, EachUsageNamesTheCommandsOptionsInTheOrderOfItsHelp) {
  CLI::App app;
  tool::CommandRun run;
  tool::AddCommands(app, run);
  const std::vector<Usage> usages = DocumentedUsages();
  ASSERT_GE(usages.size(), 20u);
  std::vector<std::string> commands;
  for (const Usage& usage : usages) {
    const CLI::App* command = &app;
    std::string name = "lvdsdxe";
    for (const std::string& word : usage.command) {
      command = command->get_subcommand(word);
      name += " " + word;
    }
    std::vector<std::string> options;
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_name() != "--help" && option->get_name() != "--help-all" && !option->get_lnames().empty()) {
        options.push_back("--" + option->get_lnames().front());
      }
    }
    EXPECT_EQ(usage.options, options) << name;
    commands.push_back(name);
  }
  // Every command a user types has its usage there.
  for (const char* name : {"lvdsdxe boot", "lvdsdxe flash read", "lvdsdxe flash write", "lvdsdxe flash erase",
                           "lvdsdxe flash wp enable", "lvdsdxe flash client read", "lvdsdxe parts check",
                           "lvdsdxe cmos decode", "lvdsdxe cmos read-ports", "lvdsdxe board"}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), name), commands.end()) << name;
  }
}

}  // namespace
}  // namespace lvdsdxe
