// TraceMessage: formats a debug message and, when it announces a module entry, records the
// module's GUID prefix and checksum and the time of entry in the current trace record. The
// formatted text itself goes nowhere.
#include "debug/CmosAccess.h"
#include "debug/PrintEngine.h"
#include "debug/TraceArea.h"
#include "debug/TracePoint.h"
#include "debug/TraceText.h"

namespace {

constexpr UINTN kMessageBufferSize = 255;  // 254 characters and the NUL
constexpr CHAR8 kModuleEntryMarker[] = ".ENTRY(";

// '[' + 36 characters + ']': the ']' stands 37 characters after the '['. The GUID's text form
// puts 32 hexadecimal digits in groups of 8-4-4-4-12 between them.
constexpr UINTN kGuidTextLength = 36;
constexpr UINTN kGuidByteCount = 16;

// The module's GUID bytes in text order from the first bracketed GUID text of the message: each
// byte from the next two characters, then one '-' skipped when it follows. Only the characters
// read as digits must be hexadecimal, so 36 digits without dashes give the first 32 as the 16
// bytes. FALSE (Guid untouched) when a character read as a digit is none, or when no bracket
// pair the right distance apart lies within the Length characters of the message. The reads
// stay between the brackets: the ']' itself is no digit.
bool ParseModuleGuid(const CHAR8* Message, UINTN Length, UINT8 (&Guid)[kGuidByteCount]) {
  for (UINTN Open = 0; Open + kGuidTextLength + 1 < Length; ++Open) {
    if (Message[Open] != '[' || Message[Open + kGuidTextLength + 1] != ']') continue;
    const CHAR8* Cursor = Message + Open + 1;
    UINT8 Parsed[kGuidByteCount];
    for (UINT8& Byte : Parsed) {
      const UINT8 High = HexDigitValue(Cursor[0]);
      if (High == kNotHexDigit) return false;
      const UINT8 Low = HexDigitValue(Cursor[1]);
      if (Low == kNotHexDigit) return false;
      Byte = static_cast<UINT8>(High << 4 | Low);
      Cursor += 2;
      if (*Cursor == '-') ++Cursor;
    }
    for (UINTN Index = 0; Index < kGuidByteCount; ++Index) Guid[Index] = Parsed[Index];
    return true;
  }
  return false;
}

UINT8 ReadRtcBcd(UINT8 Register) {
  const UINT8 Value = ReadRtcRegister(Register);
  return static_cast<UINT8>((Value >> 4) * 10 + (Value & 0x0F));
}

VOID RecordModuleEntry(const UINT8 (&Guid)[kGuidByteCount]) {
  UINT8 Checksum = 0;
  for (const UINT8 Byte : Guid) Checksum = static_cast<UINT8>(Checksum + Byte);
  for (UINTN Index = 0; Index < kGuidPrefixLength; ++Index) {
    WriteExtendedCmos(TraceRecordIndex(0, kGuidPrefixColumn + Index), Guid[Index]);
  }
  WriteExtendedCmos(TraceRecordIndex(0, kGuidChecksumColumn), Checksum);

  const UINT8 Month = ReadRtcBcd(kRtcMonth);
  const UINT8 Day = ReadRtcBcd(kRtcDayOfMonth);
  const UINT8 Hours = ReadRtcBcd(kRtcHours);
  const UINT8 Minutes = ReadRtcBcd(kRtcMinutes);
  const UINT8 EntryTime[kEntryTimeLength] = {
      Month,
      static_cast<UINT8>(Day << 3 | ((Hours >> 2) & 7)),
      static_cast<UINT8>((Hours & 3) << 6 | Minutes),
  };
  for (UINTN Index = 0; Index < kEntryTimeLength; ++Index) {
    WriteExtendedCmos(TraceRecordIndex(0, kEntryTimeColumn + Index), EntryTime[Index]);
  }

  const LocationRecord NoLocation = {};
  WriteCurrentLocation(&NoLocation);
}

}  // namespace

extern "C" {

BOOLEAN EFIAPI TraceMessage([[maybe_unused]] UINTN Level, const CHAR8* Format, ...) {
  if (Format == nullptr) return TRUE;

  CHAR8 Message[kMessageBufferSize];
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  const UINTN Length = FormatTextList(Message, sizeof Message, 0, Format, Arguments);
  VA_END(Arguments);

  UINTN Marker = 0;
  while (Marker < Length && !MatchesIgnoringCase(Message + Marker, kModuleEntryMarker)) ++Marker;
  if (Marker == Length) return FALSE;

  // A PEI-core entry first saves the current record, as it stood before this message.
  if (ContainsPeiCoreEntry(Message, Length)) PushTraceHistory();
  // Without a GUID text the entry is recorded with a GUID prefix and checksum of zero.
  UINT8 Guid[kGuidByteCount] = {};
  ParseModuleGuid(Message, Length, Guid);
  RecordModuleEntry(Guid);
  return TRUE;
}

}  // extern "C"
