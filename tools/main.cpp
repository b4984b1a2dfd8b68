// lvdsdxe: the driver on a simulated board. Errors are one line on standard error; the exit
// code is 0 on success, 1 when the firmware reported an error, 2 on bad usage or a bad file.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "tools/Commands.h"
#include "tools/InputError.h"

namespace {

void ReportError(const char* message) { fmt::print(stderr, "lvdsdxe: {}\n", message); }

}  // namespace

int main(int argc, char** argv) {
  using namespace lvdsdxe::tool;
  CLI::App app{"Runs the LvdsDxe driver on a simulated board described by a board file, keeps the board's\n"
               "state between boots, drives its flash part as a flash client, and decodes the CMOS trace area.",
               "lvdsdxe"};
  app.require_subcommand(1, 1);
  app.set_help_all_flag("--help-all", "Print help for every subcommand and exit");
  CommandRun run;
  AddBootCommand(app, run);
  AddBoardCommand(app, run);
  AddFlashCommand(app, run);
  AddCmosCommand(app, run);
  AddPartsCommand(app, run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    ReportError(e.what());
    return kExitBadInput;
  }

  try {
    return run();
  } catch (const std::exception& e) {
    ReportError(e.what());
    return kExitBadInput;
  }
}
