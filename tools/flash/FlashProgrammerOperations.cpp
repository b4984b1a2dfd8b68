// lvdsdxe flash read | write | verify | erase: the tool as a flash programmer on the part,
// on the whole part unless --range names a stretch of it.
#include <fmt/format.h>

#include "tools/common/Codecs.h"
#include "tools/common/FirmwareSections.h"
#include "tools/flash/FlashOperations.h"
#include "tools/flash/FlashProgrammer.h"
#include "tools/common/InputError.h"
#include "tools/parts/PartDescription.h"

namespace lvdsdxe::tool {
namespace {

// The image to write or verify against: FILE holds the whole part, of which the range is taken,
// or exactly the range.
std::vector<uint8_t> ImageFor(const FlashOptions& options, FlashRange span, uint32_t capacity) {
  std::vector<uint8_t> bytes = ReadFileBytes(options.file, capacity);
  if (bytes.size() == span.length) return bytes;
  if (bytes.size() == capacity) {
    return {bytes.begin() + span.offset, bytes.begin() + span.offset + span.length};
  }
  throw InputError(options.range.empty()
                       ? fmt::format("{}: holds {} bytes, but the part holds {}; to write a part of it, give --range "
                                     "ADDR LEN",
                                     options.file, bytes.size(), capacity)
                       : fmt::format("{}: holds {} bytes, neither the range's {} nor the part's {}", options.file,
                                     bytes.size(), span.length, capacity));
}

std::string Where(FlashRange span, uint32_t capacity) {
  if (span.offset == 0 && span.length == capacity) return fmt::format("the whole part ({})", SizeText(capacity));
  return fmt::format("0x{:X} bytes at 0x{:X}", span.length, span.offset);
}

// "32 MiB", or "64 MiB in 2 dies of 32 MiB" for stacked dies.
std::string CapacityText(const sim::FlashPartDatasheet& part) {
  if (part.dies <= 1) return SizeText(part.capacity);
  return fmt::format("{} in {} dies of {}", SizeText(uint64_t{part.capacity} * part.dies), part.dies, SizeText(part.capacity));
}

}  // namespace

ReportSection PartSection(const sim::FlashPartDatasheet& part) {
  return {"part", PartJson(part),
          fmt::format("flash part     {}, JEDEC id {}, {}, page {}, erase {}; {}\n", part.name,
                      part.jedec_id.empty() ? std::string("none") : HexString(part.jedec_id), CapacityText(part),
                      part.page_size, EraseSizesText(part), PartAddressing(part))};
}

OperationReport RunProgrammerOperation(sim::Board& board, const FlashOptions& options, OutputFile* out,
                                       const std::function<void()>& listen, const Progress& progress) {
  sim::SpiNorPart& part = board.spi().part();
  FlashProgrammer programmer(part, board.machine(), board.spi().controller().config());
  const uint32_t capacity = programmer.capacity();
  const FlashRange span = ParseRange(options, capacity);
  const FlashOperation operation = options.operation;
  const char* name = KindOf(operation).name;
  if (operation == FlashOperation::kErase && (span.offset % programmer.erase_unit() != 0 || span.length % programmer.erase_unit() != 0)) {
    throw InputError(fmt::format("--range: an erase takes whole {} units, so ADDR and LEN must be multiples of 0x{:X}",
                                 SizeText(programmer.erase_unit()), programmer.erase_unit()));
  }
  std::vector<uint8_t> image;
  if (operation == FlashOperation::kWrite || operation == FlashOperation::kVerify) image = ImageFor(options, span, capacity);

  OperationReport report;
  report.started_ns = board.machine().now_ns();
  report.counts_before = part.counts();
  listen();
  Json value = {{"name", name}, {"offset", HexText(span.offset, 1)}, {"length", span.length}};
  std::string text;
  const std::string where = Where(span, capacity);
  try {
    if (operation == FlashOperation::kRead) {
      DataWriter data(*out, options.hex, span.offset);
      std::vector<uint8_t> chunk(std::min<uint32_t>(span.length, 1 << 20));
      for (uint32_t done = 0; done < span.length;) {
        const auto piece = std::span(chunk).first(std::min<size_t>(chunk.size(), span.length - done));
        programmer.Read(span.offset + done, piece, NoProgress);
        data.Add(piece);
        done += static_cast<uint32_t>(piece.size());
        progress("read", done, span.length);
      }
      data.Finish();
      value["out"] = out->is_stdout() ? "-" : out->target();
      text = fmt::format("read           {} into {}\n", where, out->is_stdout() ? "standard output" : out->target());
    } else if (operation == FlashOperation::kErase) {
      const uint64_t erased = programmer.Erase(span.offset, span.length, progress);
      value["erased"] = erased;
      text = fmt::format("erase          {}: {} erased, the rest read erased already\n", where, SizeText(erased));
    } else if (operation == FlashOperation::kWrite) {
      const WriteOutcome outcome = programmer.Write(span.offset, image, progress);
      value["erased"] = outcome.erased;
      value["programmed"] = outcome.programmed;
      value["unchanged"] = outcome.unchanged;
      value["verified"] = true;
      text = fmt::format("write          {} from {}: {} erased, {} bytes programmed, verified\n", where, options.file,
                         SizeText(outcome.erased), outcome.programmed);
    } else {
      const auto differs = programmer.Verify(span.offset, image, progress);
      value["file"] = options.file;
      value["first_difference"] = differs ? Json(HexText(*differs, 1)) : Json(nullptr);
      if (differs) {
        text = fmt::format("verify         {} against {}: differs, first at 0x{:X}\n", where, options.file, *differs);
        report.exit_code = kExitFirmwareError;
      } else {
        text = fmt::format("verify         {} against {}: the same\n", where, options.file);
      }
    }
  } catch (const FlashOperationError& error) {
    value["error"] = error.what();
    text = fmt::format("{:<15}{}: failed: {}\n", name, where, error.what());
    report.exit_code = kExitFirmwareError;
  }
  report.operation = {"operation", std::move(value), std::move(text)};
  report.sections.push_back(PartSection(part.datasheet()));
  return report;
}

}  // namespace lvdsdxe::tool
