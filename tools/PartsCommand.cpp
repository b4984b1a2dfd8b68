// lvdsdxe parts: the flash parts the simulator knows, one line each; and parts check: which of
// them the driver really supports, part by part, by running the flash library on each (see
// PartsCheck.h). Text, JSON, or the Markdown table of docs/parts.md.
#include <cctype>

#include <fmt/format.h>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/Codecs.h"
#include "tools/Commands.h"
#include "tools/InputError.h"
#include "tools/FirmwareSections.h"
#include "tools/PartDescription.h"
#include "tools/PartsCheck.h"
#include "tools/Schema.h"

namespace lvdsdxe::tool {
namespace {

// The options of parts check as the command line fills them. An empty string means the option was
// not given, and PartsToCheck picks its source of parts by that.
struct PartsCheckOptions {
  std::string part;
  std::string jedec_id;
  std::string size;
  bool json = false;
  bool markdown = false;
  unsigned jobs = 4;
};

// Drops a leading 0x and all spaces, then takes the digits in pairs: "0xEF 40 19" becomes EF4019
// and gives the bytes EF, 40, 19. A result has exactly three bytes, which PartsToCheck relies on;
// any other input throws.
std::vector<uint8_t> ParseJedecId(const std::string& text) {
  std::string digits;
  for (char c : text.starts_with("0x") || text.starts_with("0X") ? text.substr(2) : text) {
    if (c != ' ') digits += c;
  }
  std::vector<uint8_t> id;
  // The digits are checked before std::stoul, which would stop at the first bad character and take
  // "4G" as 4. The cast is needed because std::isxdigit is undefined for a negative char.
  if (digits.size() == 6 && std::ranges::all_of(digits, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    for (size_t i = 0; i < 6; i += 2) id.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return id;
  }
  throw InputError(fmt::format("--jedec-id: expected three bytes in hex as the part answers 0x9F, such as EF4019, got \"{}\"", text));
}

// The parts to check: the whole catalogue, one row by name, or the part that answers an id.
std::vector<sim::FlashPartDatasheet> PartsToCheck(const PartsCheckOptions& options) {
  // A name is looked up first and ends the choice; the id is considered only without one, and the
  // whole catalogue only when neither is given.
  if (!options.part.empty()) {
    const sim::FlashPartDatasheet* row = sim::FindFlashPart(options.part);
    if (row == nullptr) throw InputError(fmt::format("--part: no catalogue part is named \"{}\" (lvdsdxe parts lists them)", options.part));
    return {*row};
  }
  if (!options.jedec_id.empty()) {
    const std::vector<uint8_t> id = ParseJedecId(options.jedec_id);
    // A span of fixed extent 3 requires exactly three elements behind the pointer, which
    // ParseJedecId guarantees by throwing otherwise.
    sim::FlashPartDatasheet part = sim::FlashPartForJedecId(std::span<const uint8_t, 3>(id.data(), 3));
    if (!options.size.empty()) {
      const auto size = ParseUnsigned(options.size);
      // std::has_single_bit also refuses zero. The upper bound of 0x10000000 keeps the value
      // within 32 bits, so the cast to the capacity below loses nothing.
      if (!size || !std::has_single_bit(*size) || *size < 4096 || *size > (256u << 20)) {
        throw InputError(fmt::format("--size: expected a power of two from 4096 to 256 MiB (0x10000000), got \"{}\"", options.size));
      }
      part.capacity = static_cast<uint32_t>(*size);
      // The name is rebuilt so that it states the size now in force: EF4019 with 0x2000000 bytes
      // becomes "Generic EF 40 19, 32768 KiB".
      part.name = fmt::format("Generic {:02X}, {} KiB", fmt::join(id, " "), *size / 1024);
    }
    return {part};
  }
  // Reached when no id is set, where a size has no part to apply to and would otherwise be dropped
  // in silence.
  if (!options.size.empty()) throw InputError("--size: only with --jedec-id");
  return sim::FlashCatalog();
}

// Joins a step as "condition, operation: reason: detail". A step with no condition starts at its
// operation, without the comma. CheckText and Markdown both use it, so their wording matches.
std::string StepText(const CheckStep& step) {
  return fmt::format("{}{}: {}: {}", step.condition.empty() ? "" : step.condition + ", ", step.operation, step.reason,
                     step.detail);
}

// One summary line, then the failure and the limits if there are some. `with_steps` adds a line
// for each step in between; a step passed when its reason is empty, and only a failed one shows
// reason and detail.
std::string CheckText(const PartCheck& check, bool with_steps) {
  std::string text = fmt::format("{} ({}, {}): {}{}\n", check.part, check.jedec_id.empty() ? "no 0x9F" : check.jedec_id,
                                 SizeText(check.capacity), VerdictName(check.verdict),
                                 check.driver_name ? fmt::format(", the driver's \"{}\"", *check.driver_name) : "");
  if (with_steps) {
    for (const auto& step : check.steps) {
      text += fmt::format("  {:<6} {}{}{}\n", step.reason.empty() ? "ok" : "FAILED",
                          step.condition.empty() ? "" : step.condition + ", ", step.operation,
                          step.reason.empty() ? "" : fmt::format(": {}: {}", step.reason, step.detail));
    }
  }
  if (check.failure) text += fmt::format("  fails at   {}\n", StepText(*check.failure));
  for (const auto& step : check.limits) text += fmt::format("  limit      {}\n", StepText(step));
  return text;
}

// A bare | would end the table cell and shift the columns after it, so "a|b" is written as "a\|b".
std::string MarkdownCell(std::string text) {
  std::string cell;
  for (char c : text) cell += c == '|' ? std::string("\\|") : std::string(1, c);
  return cell;
}

// Builds the whole document as one string: the fixed text with the totals, then a table row for
// each check in the order given.
std::string Markdown(const std::vector<PartCheck>& checks) {
  size_t counts[3] = {};
  // The verdict's numeric value is the index, and the totals line prints the three counters as
  // work, work with limits and fail. Verdict has to keep that order and stay within 0 to 2.
  for (const auto& check : checks) ++counts[static_cast<int>(check.verdict)];
  std::string text = fmt::format(
      "# Flash parts and the driver\n\n"
      "Which SPI flash parts the driver works with, found by running its flash library on each part of the\n"
      "simulator's catalogue: the library's start-up on the default board with that part, then its operations\n"
      "table used as a flash client would. The simulated part judges: its real capacity, addressing mode,\n"
      "status register and contents, never the driver's identification tables.\n\n"
      "- identification: the name and capacity the driver records; a capacity other than the part's fails.\n"
      "- addressing: the mode the start-up leaves the part in against the mode the operations then use.\n"
      "- protection: unprotect from the part's power-up state, and from every protect bit set.\n"
      "- data: erase, program and read back at offset 0, across 16 MiB on larger parts, and at the part's end.\n\n"
      "A part **fails** when a check fails on the default board (controller path, typical times, the part as\n"
      "it powers up); the first failed operation and why are given. It **works with limits** when all of that\n"
      "works but a check fails under one of the other conditions, each limit named by its condition: the part\n"
      "`fully protected` (every block-protect bit set), the `PSP mailbox` path, every write at its datasheet\n"
      "`maximum times`, or a board whose controller allows the `ROM3 window` (parts above 16 MiB).\n\n"
      "Generated by `lvdsdxe parts check --markdown`; `make parts-table` regenerates this file and the\n"
      "expected verdicts of the tests (`tests/part-verdicts.txt`), and the suite fails when either differs.\n\n"
      "{} parts: {} work, {} work with limits, {} fail.\n\n"
      "| Part | JEDEC id | Size | The driver's name | Verdict | Limits, or why it fails |\n"
      "|---|---|---|---|---|---|\n",
      checks.size(), counts[0], counts[1], counts[2]);
  for (const auto& check : checks) {
    std::string notes;
    if (check.failure) notes = StepText(*check.failure);
    // A table row must stay on one line, so several notes are separated by <br> instead of a
    // newline. The joined text is escaped as a whole when the row is written.
    for (const auto& step : check.limits) notes += (notes.empty() ? "" : "<br>") + StepText(step);
    text += fmt::format("| {} | {} | {} | {} | {} | {} |\n", MarkdownCell(check.part),
                        check.jedec_id.empty() ? "none" : check.jedec_id, SizeText(check.capacity),
                        check.driver_name ? MarkdownCell(*check.driver_name) : "not identified", VerdictName(check.verdict),
                        MarkdownCell(notes));
  }
  return text;
}

int RunPartsCheck(const PartsCheckOptions& options) {
  const std::vector<sim::FlashPartDatasheet> parts = PartsToCheck(options);
  const std::vector<PartCheck> checks = CheckParts(parts, options.jobs);
  // Only a failing verdict changes the exit code; a part that works with limits still counts as
  // success.
  const bool failed = std::ranges::any_of(checks, [](const PartCheck& c) { return c.verdict == Verdict::kFails; });
  if (options.markdown) {
    fmt::print("{}", Markdown(checks));
  } else if (options.json) {
    Json list = Json::array();
    for (const auto& check : checks) list.push_back(PartCheckJson(check));
    fmt::print("{}\n", Json{{"parts", list}}.dump(2));
  } else {
    // The step-by-step lines appear only when a single part was checked; for the whole catalogue
    // they would bury the verdicts.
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
  // The name column is as wide as the longest name, found in a pass of its own before printing; 4
  // is the length of the heading "NAME".
  size_t width = 4;
  for (const auto& part : catalog) width = std::max(width, part.name.size());
  // The parameters are generic because the heading passes text where a row passes a number, as for
  // the page size; the format's explicit alignment suits both.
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

// Parsing only stores the chosen work in `run`, to be called later. The callbacks keep a reference
// to `run`, so it must live until parsing ends, and they share ownership of the option values,
// which CLI11 fills after this function has returned.
void AddPartsCommand(CLI::App& app, CommandRun& run) {
  CLI::App* parts = app.add_subcommand(
      "parts", "List the simulator's catalogue of flash parts (name, JEDEC id, size, page, erase sizes, addressing); "
               "parts check: how the driver works with each");
  // Zero subcommands are allowed, so that plain "parts" lists the catalogue.
  parts->require_subcommand(0, 1);
  auto list_json = std::make_shared<bool>(false);
  parts->add_flag("--json", *list_json, "One JSON object instead of text");
  parts->callback([&run, parts, list_json] {
    // CLI11 calls this parent callback for "parts check" too. Without the test the listing could
    // take the place of the check in `run`.
    if (parts->get_subcommands().empty()) run = [list_json] { return ListParts(*list_json); };
  });
  auto options = std::make_shared<PartsCheckOptions>();
  CLI::App* check = parts->add_subcommand(
      "check", "Run the flash library on every catalogue part (or one) and judge identification, addressing, "
               "protection and data; exit 1 when a checked part fails");
  auto* part = check->add_option("--part", options->part, "Check only the catalogue part of this name");
  auto* jedec = check->add_option("--jedec-id", options->jedec_id,
                                  "Check the part that answers 0x9F with these three bytes (hex, e.g. EF4019); "
                                  "one the catalogue lacks is a generic part shaped like its family")
                    ->excludes(part);
  check->add_option("--size", options->size, "With --jedec-id: the part's size in bytes (a power of two)")->needs(jedec);
  auto* json = check->add_flag("--json", options->json, "One JSON object instead of text");
  check->add_flag("--markdown", options->markdown, "The Markdown table of docs/parts.md")->excludes(json);
  check->add_option("--jobs", options->jobs, "Parts checked at once, each in a process of its own (default 4)")
      ->check(CLI::Range(1, 64));
  // The inner lambda copies the shared pointer, so the options stay alive until the stored work
  // runs.
  check->callback([&run, options] { run = [options] { return RunPartsCheck(*options); }; });
}

}  // namespace lvdsdxe::tool
