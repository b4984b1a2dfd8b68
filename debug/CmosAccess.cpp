/*
 * Selects a register through the bank's index port, then moves one byte through its data port;
 * reversing the two would access the previously selected register.
 */
#include "debug/CmosAccess.h"

#include "platform/Hardware.h"

extern "C" {

UINT8 ReadExtendedCmos(UINT8 Index) {
  IoWrite8(kExtendedCmosIndexPort, Index);
  return IoRead8(kExtendedCmosDataPort);
}

VOID WriteExtendedCmos(UINT8 Index, UINT8 Value) {
  IoWrite8(kExtendedCmosIndexPort, Index);
  IoWrite8(kExtendedCmosDataPort, Value);
}

UINT8 ReadRtcRegister(UINT8 Register) {
  IoWrite8(kRtcIndexPort, Register);
  return IoRead8(kRtcDataPort);
}

}  // extern "C"
