/*
 * Turns one boot's result into an ordered list of report sections, each with a key, a JSON value
 * and a text form. BuildBootReport sets the order and calls one builder per section. Most builders
 * read only the BootResult, but the PCD and CMOS ones read the board itself, so the report has to
 * be built while the board still stands as the boot left it. The NVRAM flags come from
 * BeforeBoot::Take, which has to run before the boot. Logged times are shown relative to
 * result.started_ns.
 */
#include "tools/boot/BootReport.h"

#include <fmt/format.h>

#include "sim/uefi/CallLog.h"
#include "sim/uefi/NvramStores.h"
#include "tools/cmos/CmosTrace.h"
#include "tools/common/Codecs.h"
#include "tools/common/FirmwareSections.h"
#include "tools/common/InputError.h"
#include "tools/common/SpiLog.h"
#include "tools/common/SpiTrafficSection.h"

namespace lvdsdxe::tool {
namespace {

// Compared with the member name in the call log character for character. Timeline.cpp spells the
// same name out as its own literal, so a rename in the log has to reach both.
constexpr char kWriteBack[] = "FLASH_SERVICE_PROTOCOL.WriteBack";
// The configuration PCD snapshot: 27 packed bytes, the eleven tokens' values in field order.
constexpr size_t kPcdSnapshotBytes = 27;

// A fault replaces only the text. The JSON value still carries result.status, so a reader of the
// JSON needs the separate "fault" section to tell a fault from a returned status.
ReportSection StatusSection(const sim::BootResult& result) {
  std::string text = fmt::format("status         {:#x} {}\n", result.status, sim::StatusName(result.status));
  if (result.fault) text = fmt::format("status         none: the boot ended in a machine fault: {}\n", *result.fault);
  return {"status", HexText(result.status, 16), std::move(text)};
}

// Three cases: no setup at all gives JSON null; a known source without bytes gives the source with
// null for both values; with bytes, the source and both values are shown.
ReportSection SetupSection(const sim::BootResult& result) {
  if (!result.setup) return {"setup", nullptr, "setup bytes    none: the boot ended before choosing them\n"};
  const sim::SetupOrigin& setup = *result.setup;
  const char* source = setup.source == sim::SetupSource::kHob        ? "LVDS setup HOB"
                       : setup.source == sim::SetupSource::kVariable ? "variable \"LVDSSetupData\""
                                                                     : "default (no readable variable)";
  // Tests for the bytes before indexing them, so both keys stay in the JSON, as null, when the
  // bytes were not seen.
  const auto byte = [&](size_t i) { return setup.bytes ? Json((*setup.bytes)[i]) : Json(nullptr); };
  return {"setup",
          {{"source", sim::SetupSourceName(setup.source)}, {"lvds_control", byte(0)}, {"panel_type", byte(1)}},
          setup.bytes ? fmt::format("setup bytes    LvdsControl 0x{:02X}, PanelType 0x{:02X}, from the {}\n",
                                    (*setup.bytes)[0], (*setup.bytes)[1], source)
                      : fmt::format("setup bytes    from the {}; not seen in the store update\n", source)};
}

// Keeps the key present in the JSON, as null, for a store that was not mapped.
Json OptionalByte(const std::optional<uint8_t>& value) { return value ? Json(*value) : Json(nullptr); }

// `patched` comes from the count of write-backs and `written_back` from the call log, so the two
// can differ: one write-back whose logged result is not EFI_SUCCESS gives patched true and
// written_back false, told as "the write-back failed".
ReportSection NvramSection(const sim::BootResult& result, const BeforeBoot& before) {
  const std::optional<uint64_t>& key_offset = result.key_offset;
  bool written_back = false;
  // One successful write-back is enough; a failed one before or after it does not clear the flag.
  for (const auto& call : result.service_calls) {
    if (call.member == kWriteBack && call.result == "EFI_SUCCESS") written_back = true;
  }
  const bool patched = result.write_backs > 0;  // the driver writes back only a patched store

  std::string text = fmt::format("NVRAM flags    main {}, backup {}\n",
                                 before.main_flag ? fmt::format("0x{:02X}", *before.main_flag) : "unmapped",
                                 before.backup_flag ? fmt::format("0x{:02X}", *before.backup_flag) : "unmapped");
  // The text stops at "not read" here, while the JSON below keeps all its keys whatever was read.
  if (!result.store_address) {
    text += "NVRAM store    not read\n";
  } else {
    // Any address other than kBackupNvramAddress is named as the main store.
    text += fmt::format("NVRAM store    {} store at 0x{:08X}; \"LVDSSetupData\" {}; {}\n",
                        *result.store_address == sim::kBackupNvramAddress ? "backup" : "main", *result.store_address,
                        key_offset ? fmt::format("at store offset {:#x}", *key_offset) : "not found",
                        patched ? (written_back ? "bytes patched and the store written back"
                                                : "bytes patched, but the write-back failed")
                                : "nothing written");
  }
  return {"nvram",
          {{"main_flag", OptionalByte(before.main_flag)},
           {"backup_flag", OptionalByte(before.backup_flag)},
           {"store_address", result.store_address ? Json(HexText(*result.store_address, 8)) : Json(nullptr)},
           {"key_offset", key_offset ? Json(HexText(*key_offset, 1)) : Json(nullptr)},
           {"patched", patched},
           {"written_back", written_back}},
          std::move(text)};
}

// Reads the buffer by symbol from the driver image on the board, so it shows what the buffer holds
// at the time of this call. The length comes from kPcdSnapshotBytes alone and has to follow any
// change of the buffer's layout.
ReportSection PcdSection(sim::Board& board) {
  const auto* snapshot = board.image().Symbol<const uint8_t>("gAmdCfgPcdBuf");
  const std::string hex = HexString({snapshot, kPcdSnapshotBytes});
  return {"pcd_snapshot", hex, fmt::format("PCD snapshot   {}\n", hex)};
}

// The JSON gives only the number of leaked blocks; their size, type and address are in the text
// alone. Service problems appear in both forms.
ReportSection PoolSection(const sim::BootResult& result) {
  std::string text = fmt::format("pool           {} allocated, {} freed, {} leaked\n", result.allocations, result.frees,
                                 result.leaks.size());
  for (const auto& block : result.leaks) {
    text += fmt::format("  leaked {:#x} bytes of {} at {:#x}\n", block.size, sim::MemoryTypeName(block.type), block.address);
  }
  for (const auto& problem : result.service_problems) text += fmt::format("  problem: {}\n", problem);
  return {"pool",
          {{"allocated", result.allocations}, {"freed", result.frees}, {"leaked", result.leaks.size()},
           {"problems", result.service_problems}},
          std::move(text)};
}

// The JSON keeps level, format and text as logged; only the text form is tidied.
ReportSection DebugServiceSection(const sim::BootResult& result) {
  Json calls = Json::array();
  std::string text = fmt::format("debug service  {} call{}\n", result.debug_service_calls.size(),
                                 result.debug_service_calls.size() == 1 ? "" : "s");
  for (const auto& call : result.debug_service_calls) {
    calls.push_back({{"level", HexText(call.level, 8)}, {"format", call.format}, {"text", call.text}});
    // An empty text falls back to the format string, so the line still tells which message it was.
    // The trailing line ends are then removed one character at a time, LF and then CR, because the
    // line below adds its own.
    std::string shown = call.text.empty() ? call.format : call.text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();  // the firmware ends lines with CR LF
    text += fmt::format("  [{:#x}] {}\n", call.level, shown);
  }
  return {"debug_service", std::move(calls), std::move(text)};
}

// The raw bank goes into the JSON next to its decoded form, so the decoding can be checked against
// the bytes. FormatTraceArea's text has several lines and ends with a newline; the label stands
// before the first line only.
ReportSection CmosSection(sim::Board& board) {
  const auto& bank = board.cmos().extended();
  const DecodedTraceArea area = DecodeTraceArea(bank);
  std::string text = "CMOS trace     ";
  std::string decoded = FormatTraceArea(area);
  text += decoded;
  return {"cmos", {{"extended", HexString(bank)}, {"trace", TraceAreaJson(area)}}, std::move(text)};
}

// Lists reads and writes in the order of the log.
ReportSection CmosAccessSection(const sim::BootResult& result) {
  Json list = Json::array();
  std::string text = fmt::format("CMOS accesses  {}\n", result.cmos_accesses.size());
  for (const auto& access : result.cmos_accesses) {
    const char* bank = access.bank == sim::CmosBank::kExtended ? "extended" : "standard";
    list.push_back({{"time_us", Microseconds(access.time_ns - result.started_ns)},
                    {"bank", bank},
                    {"index", HexText(access.index, 2)},
                    {"value", HexText(access.value, 2)},
                    {"write", access.write}});
    // The space after "read" makes it as long as "write", which keeps the bank and index columns
    // aligned.
    text += fmt::format("  {:>12.3f} µs  {} {:<8} [0x{:02X}] 0x{:02X}\n", Microseconds(access.time_ns - result.started_ns),
                        access.write ? "write" : "read ", bank, access.index, access.value);
  }
  return {"cmos_accesses", std::move(list), std::move(text)};
}

// The duration of a call is in the JSON only; the text shows the start time, the arguments and the
// result.
ReportSection ServiceCallSection(const sim::BootResult& result) {
  Json list = Json::array();
  std::string text = fmt::format("service calls  {}\n", result.service_calls.size());
  for (const auto& call : result.service_calls) {
    list.push_back({{"time_us", Microseconds(call.time_ns - result.started_ns)},
                    {"duration_us", Microseconds(call.duration_ns)},
                    {"member", call.member},
                    {"arguments", call.arguments},
                    {"result", call.result}});
    text += fmt::format("  {:>12.3f} µs  {}({}) -> {}\n", Microseconds(call.time_ns - result.started_ns), call.member,
                        call.arguments, call.result);
  }
  return {"service_calls", std::move(list), std::move(text)};
}

}  // namespace

// An empty store means it is not in the mapped part, and its flag stays nullopt. A store that is
// not empty has to be longer than kNvramFlagOffset, since the flag is read by plain indexing.
BeforeBoot BeforeBoot::Take(sim::Board& board) {
  BeforeBoot before;
  const auto main = board.Store(sim::NvramStore::kMain);
  const auto backup = board.Store(sim::NvramStore::kBackup);
  if (!main.empty()) before.main_flag = main[sim::kNvramFlagOffset];
  if (!backup.empty()) before.backup_flag = backup[sim::kNvramFlagOffset];
  return before;
}

Report BuildBootReport(sim::Board& board, const sim::BootResult& result, const BeforeBoot& before,
                       const LogSelection& logs) {
  Report report;
  report.Add(StatusSection(result));
  // An empty text marks a section that adds only JSON: the status name and the fault are already
  // in the text of the status section.
  report.Add({"status_name", sim::StatusName(result.status), ""});
  report.Add({"fault", result.fault ? Json(*result.fault) : Json(nullptr), ""});
  report.Add(SetupSection(result));
  report.Add(NvramSection(result, before));
  report.Add(FlashPartSection(board));
  report.Add(WindowsSection(board));
  report.Add(PcdSection(board));
  report.Add(PoolSection(result));
  report.Add(DebugServiceSection(result));
  report.Add(CmosSection(board));
  const uint64_t duration = result.finished_ns - result.started_ns;
  report.Add({"simulated_us", Microseconds(duration), "simulated time " + ReadableDuration(duration) + "\n"});
  // SPI efficiency: the boot's commands and bus bytes over its simulated time.
  report.Add(SpiTrafficSection(result.spi_counts, duration, std::nullopt));
  // The ordered logs hold one entry per event and can be long, so each is added only when
  // selected, after the summary sections.
  if (logs.spi) report.Add(SpiLogSection(result.spi_commands, result.started_ns));
  if (logs.cmos) report.Add(CmosAccessSection(result));
  if (logs.uefi) report.Add(ServiceCallSection(result));
  return report;
}

// The fault is tested as well because the status alone does not show it. EFI_ERROR looks at the
// top bit, so a 64-bit status 0x8000000000000003 gives kExitFirmwareError, while a warning such as
// 1 counts as success.
int BootExitCode(const sim::BootResult& result) {
  return result.fault || EFI_ERROR(result.status) ? kExitFirmwareError : kExitSuccess;
}

}  // namespace lvdsdxe::tool
