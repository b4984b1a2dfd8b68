// The report of one boot: what the driver returned, where its setup bytes came from, what it
// found and did in the NVRAM store, the flash part and windows, the pool, the debug service,
// the CMOS trace area and the simulated duration; with logs selected, the ordered SPI
// commands, CMOS accesses and service calls.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/Board.h"
#include "tools/common/Report.h"

namespace lvdsdxe::tool {

struct LogSelection {
  bool spi = false;
  bool cmos = false;
  bool uefi = false;
};

// What the board showed before the boot, for the findings that compare before and after.
struct BeforeBoot {
  std::optional<uint8_t> main_flag;  // nullopt when the store is not in the mapped part
  std::optional<uint8_t> backup_flag;

  static BeforeBoot Take(sim::Board& board);
};

Report BuildBootReport(sim::Board& board, const sim::BootResult& result, const BeforeBoot& before,
                       const LogSelection& logs);

// 1 when the boot ended in an error status or a machine fault, else 0.
int BootExitCode(const sim::BootResult& result);

}  // namespace lvdsdxe::tool
