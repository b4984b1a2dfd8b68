// lvdsdxe flash info | client read | client erase | client program: the part used through the
// loaded image's operations table, as a flash client would, after the library's start-up.
#include <fmt/format.h>

#include "sim/MachineFault.h"
#include "sim/uefi/CallLog.h"
#include "tools/common/Codecs.h"
#include "tools/common/Report.h"
#include "tools/common/FirmwareSections.h"
#include "tools/flash/FlashClient.h"
#include "tools/flash/FlashOperations.h"
#include "tools/common/InputError.h"
#include "tools/common/SpiTrafficSection.h"

namespace lvdsdxe::tool {
namespace {

// Where an operation acts: a flash offset below the capacity, or a processor address that the
// flash windows map (then Translate is TRUE).
struct Target {
  uint64_t address;
  bool translate;
};

// Whatever lies below the capacity is taken as a flash offset, and only other addresses are looked
// up in the flash windows. With a capacity of 0x1000000, address 0xFFF000 and length 0x1000 end
// exactly at the capacity and pass, while length 0x1001 throws InputError.
Target Locate(sim::Board& board, uint64_t capacity, uint64_t address, uint64_t length) {
  if (address < capacity) {
    if (address + length > capacity) {
      throw InputError(fmt::format("{:#x} bytes at flash offset {:#x} run past the part's end at {:#x}", length, address,
                                   capacity));
    }
    return {address, false};
  }
  // Both ends are looked up and must come back in ascending order. max(length, 1) keeps a length
  // of 0 from asking for the byte before the address; it looks up the address itself twice
  // instead.
  const auto first = board.FlashOffsetOf(address);
  const auto last = board.FlashOffsetOf(address + std::max<uint64_t>(length, 1) - 1);
  if (!first || !last || *last < *first) {
    throw InputError(fmt::format("{:#x}: neither a flash offset below the capacity {:#x} nor a processor address whose "
                                 "{:#x} bytes the flash windows map",
                                 address, capacity, length));
  }
  return {address, true};
}

}  // namespace

// Numbers that need no capacity are parsed first, then the FlashClient is built, which runs the
// library's start-up, and only then is the address placed with the capacity the client reports.
// Bad input and a fault in the start-up leave by exception, without a report. A fault in the
// operation itself is written into the report, which is still returned, with kExitFirmwareError.
OperationReport RunClientOperation(sim::Board& board, const FlashOptions& options, OutputFile* out,
                                   const std::function<void()>& listen, const Progress& progress) {
  const FlashOperation operation = options.operation;
  const bool info = operation == FlashOperation::kInfo;
  const uint64_t length = options.length.empty() ? 0 : ParseNumber(options.length, "LEN");
  // The size is cast to uint32_t for the client calls below, so a larger LEN has to stop here or
  // it would be cut short silently.
  if (length > UINT32_MAX) throw InputError(fmt::format("LEN: {:#x} is more than a 32-bit size word holds", length));
  std::vector<uint8_t> program_data;
  if (operation == FlashOperation::kClientProgram) program_data = ReadFileBytes(options.file, UINT32_MAX);

  OperationReport report;
  // For info these figures stay, so its report covers the start-up; the other operations take them
  // again once the client exists.
  report.started_ns = board.machine().now_ns();
  report.counts_before = board.spi().part().counts();
  if (info) listen();
  std::unique_ptr<FlashClient> client;
  try {
    client = std::make_unique<FlashClient>(board);
  } catch (const sim::MachineFault& fault) {
    throw FlashOperationError(fmt::format("the library start-up ended in a machine fault: {}", fault.what()));
  }
  // Both differences need the figures from before the start-up, so they are taken before the block
  // below overwrites them.
  const uint64_t startup_ns = board.machine().now_ns() - report.started_ns;
  const uint64_t startup_commands = board.spi().part().counts().commands - report.counts_before.commands;
  if (!info) {
    report.started_ns = board.machine().now_ns();
    report.counts_before = board.spi().part().counts();
    listen();
  }

  // Fields are added as the operation gets on. After a fault in the erase, for instance, the
  // object holds address, length and translate, then the fault, but no status.
  Json value = {{"name", KindOf(operation).name}};
  std::string text;
  try {
    if (info) {
      text = fmt::format("start-up       {} SPI commands, {}\n", startup_commands, ReadableDuration(startup_ns));
    } else {
      const uint64_t address = ParseNumber(options.address, "ADDR");
      // Client program has no LEN argument; its size is that of the file.
      const uint64_t size = operation == FlashOperation::kClientProgram ? program_data.size() : length;
      const Target target = Locate(board, client->capacity(), address, size);
      value["address"] = HexText(address, 1);
      value["length"] = size;
      value["translate"] = target.translate;
      const std::string where =
          fmt::format("{} bytes at {} 0x{:X}", size, target.translate ? "address" : "flash offset", address);
      if (operation == FlashOperation::kClientRead) {
        // The hex dump counts from the address as the user gave it, be it a flash offset or a
        // processor address.
        DataWriter data(*out, options.hex, address);
        const uint64_t unread = client->ReadPieces(address, static_cast<uint32_t>(size), target.translate, progress,
                                                   [&data](std::span<const uint8_t> piece) { data.Add(piece); });
        value["unread"] = unread;
        if (unread != 0) {
          // The fallback device reads only processor addresses (Translate TRUE). An output file
          // is left as it was; what went to standard output stays there.
          text = fmt::format("client read    {}: PartRead left {} bytes unread\n", where, unread);
          report.exit_code = kExitFirmwareError;
        } else {
          data.Finish();
          value["out"] = out->is_stdout() ? "-" : out->target();
          text = fmt::format("client read    {} into {}\n", where, out->is_stdout() ? "standard output" : out->target());
        }
      } else if (operation == FlashOperation::kClientErase) {
        // The least traffic is worked out before the call, while the board is still as the erase
        // will find it.
        report.least = LeastEraseTraffic(board, address, size, target.translate);
        const EraseOutcome outcome = client->Erase(address, static_cast<uint32_t>(size), target.translate, progress);
        value["status"] = HexText(outcome.status, 16);
        value["status_name"] = sim::StatusName(outcome.status);
        value["erased"] = outcome.erased;
        text = fmt::format("client erase   {}: {}{}\n", where, sim::StatusName(outcome.status),
                           EFI_ERROR(outcome.status) ? fmt::format(" after {:#x} bytes", outcome.erased) : "");
        // EFI_ERROR tests the top bit of the status, so a warning status does not change the exit
        // code.
        if (EFI_ERROR(outcome.status)) report.exit_code = kExitFirmwareError;
      } else {
        report.least = LeastProgramTraffic(board, address, target.translate, program_data);
        const ProgramOutcome outcome = client->Program(address, program_data, target.translate, progress);
        value["ok"] = outcome.ok;
        value["programmed"] = outcome.programmed;
        value["calls"] = outcome.calls;
        // The failing address is the start plus the bytes programmed: 0x200 bytes done from 0x1000
        // give 0x1200.
        text = fmt::format("client program {} from {}: {} in {} PartProgram calls\n", where, options.file,
                           outcome.ok ? "done" : fmt::format("failed at 0x{:X}", address + outcome.programmed),
                           outcome.calls);
        if (!outcome.ok) report.exit_code = kExitFirmwareError;
      }
    }
  } catch (const sim::MachineFault& fault) {
    value["fault"] = fault.what();
    text += fmt::format("machine fault  {}\n", fault.what());
    report.exit_code = kExitFirmwareError;
  }
  // This is reached after a fault too, so the part and window sections are there in either case.
  report.operation = {"operation", std::move(value), std::move(text)};
  report.sections.push_back(FlashPartSection(board));
  report.sections.push_back(WindowsSection(board));
  return report;
}

}  // namespace lvdsdxe::tool
