// The board-file reader on any file contents, as `lvdsdxe boot --board FILE` and `lvdsdxe board
// FILE` take a file: the board it describes is read, written back out and built. Whatever the
// file holds, each ends in success or in the tool's clear error, one line that names the file:
// never a crash, a hang, or another exception escaping to the tool's last resort.
//
// Input: the file's bytes (JSON, or anything else).
#include <string>

#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFile.h"
#include "tools/board/BoardFile.h"
#include "tools/common/BoardSession.h"
#include "tools/common/InputError.h"

namespace {
lvdsdxe::fuzz::ScratchFile* gFile = nullptr;
}

using namespace lvdsdxe;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gFile = new fuzz::ScratchFile("board.json");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& path = gFile->Write({data, size});
  try {
    tool::BoardSchema().Write(tool::ReadBoardFile(path));  // lvdsdxe board FILE
    tool::BoardSession session({.board_file = path.string(), .part = {}, .jedec_id = {}}, {},
                               tool::StateAccess::kRead);  // every command's --board FILE
  } catch (const tool::InputError& error) {
    const std::string message = error.what();
    FUZZ_CHECK(message.find(path.string()) != std::string::npos && message.find('\n') == std::string::npos,
               "not one line that names the file: %s", message.c_str());
  } catch (const std::exception& error) {
    FUZZ_CHECK(false, "not caught as bad input: %s", error.what());
  }
  return 0;
}
