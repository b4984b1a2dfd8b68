// The SPI NOR commands that the simulated part answers and that the simulator's own drivers of
// it (the platform's flash service, the tool's flash programmer) send, as the parts' datasheets
// give them.
#pragma once

#include <cstdint>

namespace lvdsdxe::sim::spi_opcode {

constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kProgram = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kProgram4 = 0x12;
constexpr uint8_t kRead4 = 0x13;
constexpr uint8_t kClearStatus = 0x30;  // Spansion
constexpr uint8_t kReadSfdp = 0x5A;
constexpr uint8_t kDieSelect = 0xC2;

// Status register 1.
constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kWriteEnableLatch = 0x02;

}  // namespace lvdsdxe::sim::spi_opcode
