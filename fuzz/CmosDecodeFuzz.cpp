// `lvdsdxe cmos decode FILE` and `... --json` on any file contents: a dump of the right size is
// decoded, any other is refused with the tool's clear error, one line that names the file; never
// a crash, a hang, or another exception escaping to the tool's last resort.
//
// Input: a byte whose bit 0 asks for JSON, then the file's bytes (the extended bank, 256 bytes,
// or both banks as a kept cmos.bin holds them, 384).
#include <unistd.h>

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFile.h"
#include "tools/common/Commands.h"
#include "tools/common/InputError.h"

namespace {
lvdsdxe::fuzz::ScratchFile* gFile = nullptr;
}

using namespace lvdsdxe;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFile = new fuzz::ScratchFile("cmos.bin");
  // The decoded area goes to standard output; libFuzzer reports on standard error.
  CHECK_OR_ABORT(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ByteReader input(data, size);
  const bool json = input.TakeBool();
  const std::string path = gFile->Write(input.Rest()).string();
  CLI::App app;
  tool::CommandRun run;
  tool::AddCmosCommand(app, run);
  std::vector<std::string> arguments = {path, "decode", "cmos"};  // CLI11 takes them last first
  if (json) arguments.insert(arguments.begin(), "--json");
  try {
    app.parse(arguments);
    FUZZ_CHECK(run() == tool::kExitSuccess, "the decode reported failure");
  } catch (const tool::InputError& error) {
    const std::string message = error.what();
    FUZZ_CHECK(message.find(path) != std::string::npos && message.find('\n') == std::string::npos,
               "not one line that names the file: %s", message.c_str());
  } catch (const std::exception& error) {
    FUZZ_CHECK(false, "not caught as bad input: %s", error.what());
  }
  std::fflush(stdout);
  return 0;
}
