// The operations of `lvdsdxe flash`: those of a flash programmer on the part itself (read,
// write, verify, erase) and those of a flash client of the loaded image (info, client read,
// erase, program). Each returns what the report shows of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/Board.h"
#include "sim/spi/SpiTraffic.h"
#include "tools/common/Files.h"
#include "tools/common/HexDump.h"
#include "tools/common/Progress.h"
#include "tools/common/Report.h"

namespace lvdsdxe::tool {

enum class FlashOperation : uint8_t {
  kRead, kWrite, kVerify, kErase, kInfo, kClientRead, kClientErase, kClientProgram,
  kWpStatus, kWpDisable, kWpEnable, kWpList, kStatusRead, kStatusWrite,
};

// Who runs an operation: the programmer on the part's contents, a client through the loaded
// image's operations table, or the programmer on the part's protection registers.
enum class FlashRunner : uint8_t { kProgrammer, kClient, kProtection };

// What each operation is, by its place in FlashOperation.
struct FlashOperationKind {
  FlashOperation operation;
  const char* name;  // as the report names it
  FlashRunner runner;
  bool reads_only;   // changes nothing, so kept state is only read
  bool gives_bytes;  // its bytes go to --out or standard output
};
inline constexpr FlashOperationKind kFlashOperations[] = {
    {FlashOperation::kRead, "read", FlashRunner::kProgrammer, true, true},
    {FlashOperation::kWrite, "write", FlashRunner::kProgrammer, false, false},
    {FlashOperation::kVerify, "verify", FlashRunner::kProgrammer, true, false},
    {FlashOperation::kErase, "erase", FlashRunner::kProgrammer, false, false},
    {FlashOperation::kInfo, "info", FlashRunner::kClient, true, false},
    {FlashOperation::kClientRead, "client-read", FlashRunner::kClient, true, true},
    {FlashOperation::kClientErase, "client-erase", FlashRunner::kClient, false, false},
    {FlashOperation::kClientProgram, "client-program", FlashRunner::kClient, false, false},
    {FlashOperation::kWpStatus, "wp-status", FlashRunner::kProtection, true, false},
    {FlashOperation::kWpDisable, "wp-disable", FlashRunner::kProtection, false, false},
    {FlashOperation::kWpEnable, "wp-enable", FlashRunner::kProtection, false, false},
    {FlashOperation::kWpList, "wp-list", FlashRunner::kProtection, true, false},
    {FlashOperation::kStatusRead, "status-read", FlashRunner::kProtection, true, false},
    {FlashOperation::kStatusWrite, "status-write", FlashRunner::kProtection, false, false},
};
constexpr const FlashOperationKind& KindOf(FlashOperation operation) {
  return kFlashOperations[static_cast<size_t>(operation)];
}
static_assert(std::ranges::all_of(kFlashOperations, [](const FlashOperationKind& kind) {
  return &KindOf(kind.operation) == &kind;
}));

struct FlashOptions {
  FlashOperation operation = FlashOperation::kInfo;
  std::vector<std::string> range;  // ADDR LEN, or empty for the whole part
  std::string address;             // client operations
  std::string length;
  std::string file;  // write, verify, client program: the bytes
  std::string out;   // reads: where the bytes go ("-" or empty: standard output)
  bool hex = false;  // reads: the bytes as `hexdump -C` shows them
  std::vector<std::string> status;  // status write: SR1 and, where the part takes it, the second register
};

struct OperationReport {
  ReportSection operation;
  std::vector<ReportSection> sections;  // about the part, after the operation's
  int exit_code = 0;
  uint64_t started_ns = 0;                 // the simulated time the report's figures start at
  sim::SpiCommandCounts counts_before;     // the part's counts at that time
  std::optional<sim::SpiTraffic> least;  // what the operation needs at the least, where known
};

// A read's bytes on their way to an output opened before the operation: as they are, or as a
// hex dump that shows `offset` for the first byte.
class DataWriter {
 public:
  DataWriter(OutputFile& file, bool hex, uint64_t offset);
  void Add(std::span<const uint8_t> bytes);
  void Finish();  // ends the dump and commits the output

 private:
  OutputFile& file_;
  std::optional<HexDumpWriter> dump_;
};

// `listen` is called once the operation's own commands are about to start (after a client's
// start-up, except for info, which shows the start-up itself).
// `out` is a read's output, else null.
OperationReport RunProgrammerOperation(sim::Board& board, const FlashOptions& options, OutputFile* out,
                                       const std::function<void()>& listen, const Progress& progress);
OperationReport RunClientOperation(sim::Board& board, const FlashOptions& options, OutputFile* out,
                                   const std::function<void()>& listen, const Progress& progress);

// wp status | disable | enable | list, status read | write: the programmer on the protection registers.
OperationReport RunProtectionOperation(sim::Board& board, const FlashOptions& options,
                                       const std::function<void()>& listen);

// The report's "part" section: name, id, capacity, page, erases, addressing.
ReportSection PartSection(const sim::FlashPartDatasheet& part);

// A number from the command line, decimal or hex; an InputError naming `what`.
uint64_t ParseNumber(const std::string& text, const char* what);

// Bytes [offset, offset + length) of the part.
struct FlashRange {
  uint64_t offset;
  uint64_t length;
};

// The options' --range ADDR LEN within a part of `capacity` bytes, the whole part when none is
// given; an InputError when LEN is 0 (`empty_note` follows that message) or the range runs past
// the part's end.
FlashRange ParseRange(const FlashOptions& options, uint64_t capacity, std::string_view empty_note = "");

}  // namespace lvdsdxe::tool
