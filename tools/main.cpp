// lvdsdxe: the driver on a simulated board. Errors are one line on standard error (and, under
// --json, a JSON object on standard output); the exit codes are in kExitCodes.
#include <cstdio>
#include <exception>
#include <string_view>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "tools/common/Commands.h"
#include "tools/common/Files.h"
#include "tools/common/InputError.h"
#include "tools/common/Schema.h"

namespace {

using namespace lvdsdxe::tool;

constexpr char kExitCodes[] =
    "Exit codes: 0 success; 1 the firmware or a flash operation failed; 2 bad usage or bad input (nothing is\n"
    "changed); 3 an input/output error of the tool itself, or a kept state that another command holds.";

// Standard error gets the line in either mode, and standard output only the JSON object, so a
// script can parse it. Returning the code lets main end with a single return.
int Fail(bool json, int exit_code, const std::string& message) {
  fmt::print(stderr, "lvdsdxe: {}\n", message);
  if (json) fmt::print("{}\n", Json{{"error", {{"message", message}, {"exit_code", exit_code}}}}.dump(2));
  return exit_code;
}

// The deepest subcommand the command line selected.
const CLI::App* Selected(const CLI::App& app) {
  const CLI::App* at = &app;
  // Without a filter get_subcommands gives the subcommands that were parsed, so the walk goes down
  // until a level has none.
  for (auto chosen = at->get_subcommands(); !chosen.empty(); chosen = at->get_subcommands()) at = chosen.front();
  return at;
}

// "unknown subcommand "frob" of lvdsdxe flash; the subcommands are read, write, ...", when the
// word that was not expected stands where a subcommand goes.
std::string UnknownSubcommand(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App* at = Selected(app);
  // With a filter it gives the defined subcommands instead, here all of them.
  const auto known = at->get_subcommands([](const CLI::App*) { return true; });
  const auto left = at->remaining();
  // The parser's own message stands when the command has no subcommands, no word is left over, or
  // the leftover is an option.
  if (known.empty() || left.empty() || left.front().starts_with("-")) return error.what();
  std::string names;
  for (const CLI::App* sub : known) names += (names.empty() ? "" : ", ") + sub->get_name();
  std::string path = at->get_name();
  // Goes up through the parents, putting each name in front: "flash" becomes "lvdsdxe flash".
  for (const CLI::App* up = at->get_parent(); up != nullptr; up = up->get_parent()) path = up->get_name() + " " + path;
  return fmt::format("unknown subcommand \"{}\" of {}; the subcommands are {}", left.front(), path, names);
}

}  // namespace

int main(int argc, char** argv) {
  RemoveTemporaryFilesOnInterrupt();
  bool json = false;
  for (int i = 1; i < argc; ++i) json = json || std::string_view(argv[i]) == "--json";

  CLI::App app{"Runs the LvdsDxe driver on a simulated board described by a board file, keeps the board's\n"
               "state between boots, reads, writes, verifies and erases its flash part as a flash programmer\n"
               "does or through the driver's flash operations, lists the flash parts the simulator knows, and\n"
               "decodes the CMOS trace area.",
               "lvdsdxe"};
  app.require_subcommand(1, 1);
  app.set_help_all_flag("--help-all", "Print help for every subcommand and exit");
  app.set_version_flag("--version", LVDSDXE_VERSION);
  CommandRun run;
  AddCommands(app, run);
  app.footer(kExitCodes);
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) sub->footer(kExitCodes);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --help-all, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Fail(json, kExitBadInput, UnknownSubcommand(app, e));
  }

  try {
    return run();
  } catch (const InputError& e) {
    return Fail(json, kExitBadInput, e.what());
  } catch (const FlashOperationError& e) {
    return Fail(json, kExitFirmwareError, e.what());
  } catch (const std::exception& e) {
    return Fail(json, kExitIoError, e.what());
  }
}
