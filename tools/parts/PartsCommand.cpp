// lvdsdxe parts: the flash parts the simulator knows, one line each; and parts check: which of
// them the driver really supports, part by part, by running the flash library on each (see
// PartsCheck.h). Text, JSON, or the Markdown table of docs/parts.md.
#include <cctype>

#include <fmt/format.h>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/common/Codecs.h"
#include "tools/common/Commands.h"
#include "tools/common/InputError.h"
#include "tools/common/FirmwareSections.h"
#include "tools/parts/PartDescription.h"
#include "tools/parts/PartNames.h"
#include "tools/parts/PartsCheck.h"
#include "tools/parts/PartsTable.h"
#include "tools/common/Schema.h"

namespace lvdsdxe::tool {
namespace {

// The flags of one `parts check` run. The parser fills the members through references, and
// PartsToCheck and RunPartsCheck read them after parsing. With `parts` and `jedec_id` both empty
// the whole catalogue is checked. `size` stays text so that PartsToCheck can quote it as typed in
// its error.
struct PartsCheckOptions {
  std::vector<std::string> parts;
  std::string jedec_id;
  std::string size;
  bool json = false;
  bool markdown = false;
  // The help text of --jobs repeats this default as plain words, so change both together.
  unsigned jobs = 4;
};

// Drops a leading 0x and any spaces, then takes exactly six hex digits: "EF4019", "0xEF4019" and
// "EF 40 19" all give {0xEF, 0x40, 0x19}. It returns three bytes or throws, and PartsToCheck
// relies on that count.
std::vector<uint8_t> ParseJedecId(const std::string& text) {
  std::string digits;
  for (char c : text.starts_with("0x") || text.starts_with("0X") ? text.substr(2) : text) {
    if (c != ' ') digits += c;
  }
  std::vector<uint8_t> id;
  // Checking every digit first keeps std::stoul from throwing or from accepting a sign. The cast
  // is needed because std::isxdigit is undefined for a negative char.
  if (digits.size() == 6 && std::ranges::all_of(digits, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    for (size_t i = 0; i < 6; i += 2) id.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return id;
  }
  throw InputError(fmt::format("--jedec-id: expected three bytes in hex as the part answers 0x9F, such as EF4019, got \"{}\"", text));
}

// The parts to check: the whole catalogue, one row by name, or the part that answers an id.
std::vector<sim::FlashPartDatasheet> PartsToCheck(const PartsCheckOptions& options) {
  if (!options.parts.empty()) {
    std::vector<sim::FlashPartDatasheet> rows;
    // Rows come back in the order the names were given, and a repeated name is checked twice. One
    // unknown name stops the command before any part is run.
    for (const std::string& name : options.parts) {
      const PartLookup found = LookUpPart(name);
      if (found.part == nullptr) throw InputError("--part: " + found.why);
      rows.push_back(*found.part);
    }
    return rows;
  }
  if (!options.jedec_id.empty()) {
    const std::vector<uint8_t> id = ParseJedecId(options.jedec_id);
    // A span of fixed extent 3 must be built from exactly three elements, which ParseJedecId
    // guarantees.
    sim::FlashPartDatasheet part = sim::FlashPartForJedecId(std::span<const uint8_t, 3>(id.data(), 3));
    if (!options.size.empty()) {
      const auto size = ParseSize(options.size);
      // The null test must come first, since the others dereference `size`. Both bounds are
      // allowed, and the upper one makes the later narrowing to uint32_t lossless.
      if (!size || !std::has_single_bit(*size) || *size < 4096 || *size > (256u << 20)) {
        throw InputError(fmt::format("--size: expected a power of two from 4096 to 256 MiB (0x10000000), got \"{}\"", options.size));
      }
      // The catalogue's part when it has one of this id and size, else a generic one.
      const auto& catalog = sim::FlashCatalog();
      // Only the first three id bytes are compared, so a row with a longer id can match. The
      // length test keeps std::equal from reading past the end of a shorter or empty id.
      const auto row = std::ranges::find_if(catalog, [&](const sim::FlashPartDatasheet& p) {
        return p.capacity == *size && p.jedec_id.size() >= 3 && std::equal(id.begin(), id.end(), p.jedec_id.begin());
      });
      if (row != catalog.end()) return {*row};
      // Only capacity and name change; the rest stays as FlashPartForJedecId shaped it. EF4019
      // with 0x800000 becomes "Generic EF 40 19, 8192 KiB" when no row matches.
      part.capacity = static_cast<uint32_t>(*size);
      part.name = fmt::format("Generic {:02X}, {} KiB", fmt::join(id, " "), *size / 1024);
    }
    return {part};
  }
  if (!options.size.empty()) throw InputError("--size: only with --jedec-id");
  return sim::FlashCatalog();
}

// One summary line, then the steps if asked for, then the problems. Steps that lost data are
// printed from `losses`, so the failure and limit lines skip them to avoid naming the same step
// twice.
std::string CheckText(const PartCheck& check, bool with_steps) {
  std::string text = fmt::format("{} ({}, {}): {}{}\n", check.part, check.jedec_id.empty() ? "no 0x9F" : check.jedec_id,
                                 SizeText(check.capacity), VerdictName(check.verdict),
                                 check.driver_name ? fmt::format(", the driver's \"{}\"", *check.driver_name) : "");
  if (with_steps) {
    for (const auto& step : check.steps) {
      // An empty reason is what marks success, so it is tested before `lost_data`. The field is
      // six wide to fit "FAILED".
      text += fmt::format("  {:<6} {}{}{}\n", step.reason.empty() ? "ok" : step.lost_data ? "LOST" : "FAILED",
                          step.condition.empty() ? "" : step.condition + ", ", step.operation,
                          step.reason.empty() ? "" : fmt::format(": {}: {}", step.reason, step.detail));
    }
  }
  for (const auto& step : check.losses) text += fmt::format("  loses data {}\n", StepText(step));
  if (check.failure && !check.failure->lost_data) text += fmt::format("  fails at   {}\n", StepText(*check.failure));
  for (const auto& step : check.limits) {
    if (!step.lost_data) text += fmt::format("  limit      {}\n", StepText(step));
  }
  return text;
}

int RunPartsCheck(const PartsCheckOptions& options) {
  const std::vector<sim::FlashPartDatasheet> parts = PartsToCheck(options);
  // Every check finishes before anything is printed, so a worker failure throws without leaving
  // half a table or broken JSON on the output.
  const std::vector<PartCheck> checks = CheckParts(parts, options.jobs);
  const bool failed = std::ranges::any_of(checks, [](const PartCheck& c) { return c.failure.has_value(); });
  if (options.markdown) {
    fmt::print("{}", PartsTableMarkdown(checks));
  } else if (options.json) {
    Json list = Json::array();
    for (const auto& check : checks) list.push_back(PartCheckJson(check));
    fmt::print("{}\n", Json{{"parts", list}}.dump(2));
  } else {
    // The step-by-step list appears only when a single part was selected, whether by name or by
    // id.
    for (const auto& check : checks) fmt::print("{}", CheckText(check, parts.size() == 1));
  }
  return failed ? kExitFirmwareError : kExitSuccess;
}

int ListParts(bool json) {
  const auto& catalog = sim::FlashCatalog();
  if (json) {
    Json parts = Json::array();
    for (const auto& part : catalog) parts.push_back(PartJson(part));
    fmt::print("{}\n", Json{{"parts", std::move(parts)}}.dump(2));
    return kExitSuccess;
  }
  // Starts at the length of "NAME" and grows to the longest part name.
  size_t width = 4;
  for (const auto& part : catalog) width = std::max(width, part.name.size());
  // The parameters are `auto` so that one format string serves both the header, where the page
  // column is text, and the rows, where it is a number.
  const auto line = [width](auto name, auto id, auto size, auto page, auto erase, auto addressing) {
    fmt::print("{:<{}}  {:<8}  {:>7}  {:>5}  {:<34}  {}\n", name, width, id, size, page, erase, addressing);
  };
  line("NAME", "JEDEC ID", "SIZE", "PAGE", "ERASE", "ADDRESSING");
  for (const auto& part : catalog) {
    line(part.name, part.jedec_id.empty() ? "-" : HexString(part.jedec_id), SizeText(part.capacity), part.page_size,
         EraseSizesText(part), PartAddressing(part));
  }
  return kExitSuccess;
}

}  // namespace

// Only registers the options; the callbacks store the chosen work in `run` for the caller to start
// after parsing. The option values live in shared_ptrs because the parser writes them after this
// function has returned. `run` is captured by reference and must outlive parsing.
void AddPartsCommand(CLI::App& app, CommandRun& run) {
  CLI::App* parts = app.add_subcommand(
      "parts", "List the simulator's catalogue of flash parts (name, JEDEC id, size, page, erase sizes, addressing); "
               "parts check: how the driver works with each");
  parts->require_subcommand(0, 1);
  auto list_json = std::make_shared<bool>(false);
  parts->add_flag("--json", *list_json, "One JSON object instead of text");
  parts->callback([&run, parts, list_json] {
    // The parent's callback also fires when `check` was given, so without this test the listing
    // would replace the check in `run`.
    if (parts->get_subcommands().empty()) run = [list_json] { return ListParts(*list_json); };
  });
  auto options = std::make_shared<PartsCheckOptions>();
  CLI::App* check = parts->add_subcommand(
      "check", "Run the flash library on every catalogue part (or one) and judge identification, addressing, "
               "protection and data; exit 1 when a checked part fails, loses data or is too small for the store");
  // Each --part takes one value and repeats accumulate: `--part A --part B` gives {A, B}.
  auto* part = check->add_option("-c,--part", options->parts, "Check only the catalogue part of this name (repeatable)")
                   ->expected(1)
                   ->take_all();
  auto* jedec = check->add_option("--jedec-id", options->jedec_id,
                                  "Check the part that answers 0x9F with these three bytes (hex, e.g. EF4019); "
                                  "one the catalogue lacks is a generic part shaped like its family")
                    ->excludes(part);
  // As --jedec-id excludes --part, needing it also keeps --size from being combined with --part.
  check->add_option("--size", options->size, "With --jedec-id: the part's size in bytes (a power of two)")->needs(jedec);
  auto* json = check->add_flag("--json", options->json, "One JSON object instead of text");
  check->add_flag("--markdown", options->markdown, "The Markdown table of docs/parts.md")->excludes(json);
  check->add_option("--jobs", options->jobs, "Parts checked at once, each in a process of its own (default 4)")
      ->check(CLI::Range(1, 64));
  check->callback([&run, options] { run = [options] { return RunPartsCheck(*options); }; });
}

}  // namespace lvdsdxe::tool
