// Will the driver work with this flash part? The library's start-up runs on a board with the
// part, then the operations table is used as a flash client would use it: identification,
// addressing, protection, and erase, program and read-back in the places that matter. The
// simulated part is the judge: its real capacity, mode, status register and contents, never the
// firmware's own tables. Worst of all is an operation that lies: it reports success while the
// part does not hold what that success promises, or it changes bytes outside its range.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/spi/FlashPartDatasheet.h"
#include "tools/common/Schema.h"

namespace lvdsdxe::tool {

// From best to worst. kTooSmall: the board's NVRAM store does not fit in the part, so the board
// cannot be built with it.
enum class Verdict { kWorks, kWorksWithLimits, kTooSmall, kFails, kLosesData };
inline constexpr Verdict kVerdicts[] = {Verdict::kWorks, Verdict::kWorksWithLimits, Verdict::kTooSmall, Verdict::kFails,
                                        Verdict::kLosesData};
// "works", "works with limits", "too small for the store", "fails", "loses data"
const char* VerdictName(Verdict verdict);

// One operation of the check. `condition` is empty on the main board (the controller path,
// typical times, the part as it powers up); otherwise it names what differs.
struct CheckStep {
  std::string condition;
  std::string operation;  // "identification", "erase 0x0-0xFFF", ...
  std::string reason;     // empty when it worked; else the kind: "status register", "protected range", ...
  std::string detail;     // what was found
  // The operation lost data: it reported success while its range does not hold what it asked
  // for, or it changed bytes outside its range (whatever it reported).
  bool lost_data = false;
};

struct PartCheck {
  std::string part;      // the catalogue row's name
  std::string jedec_id;  // the part's answer to 0x9F as hex, "" when it has none
  uint32_t capacity = 0;
  std::optional<std::string> driver_name;  // nullopt: the driver identified no part
  uint32_t driver_capacity = 0;
  Verdict verdict = Verdict::kWorks;
  std::optional<CheckStep> failure;  // the first failed step on the main board
  // The first failed step of each other condition, when the part does not fail on the main board.
  std::vector<CheckStep> limits;
  std::vector<CheckStep> losses;     // every step that lost data, under any condition
  std::vector<CheckStep> steps;      // every step, in order
  uint64_t simulated_ns = 0;
};

// "condition, operation: reason: detail", as the text, the table and the tests show a step.
std::string StepText(const CheckStep& step);

PartCheck CheckPart(const sim::FlashPartDatasheet& part);
// Every part in order, `jobs` at a time, each worker a process of its own (the simulated board
// and the loaded image are one per process). Throws std::runtime_error when a worker fails.
std::vector<PartCheck> CheckParts(std::span<const sim::FlashPartDatasheet> parts, unsigned jobs);

// The JSON form of a check (as `lvdsdxe parts check --json` shows it), and back.
Json PartCheckJson(const PartCheck& check);
PartCheck PartCheckFromJson(const Json& json);

}  // namespace lvdsdxe::tool
