#include "debug/PrintEngine.h"

#include "core/MemoryPrimitives.h"
#include "debug/StatusNames.h"

namespace {

// Attributes of one format element, kept in one word together with the caller flags.
constexpr UINTN kLeftAlign = 0x01;
constexpr UINTN kPlusPrefix = 0x02;
constexpr UINTN kSpacePrefix = 0x04;
constexpr UINTN kGroupDigits = 0x08;
constexpr UINTN kLongValue = 0x10;
constexpr UINTN kZeroFill = 0x20;
constexpr UINTN kHexadecimal = 0x80;
constexpr UINTN kWidthGiven = 0x200;
constexpr UINTN kWideText = 0x400;
constexpr UINTN kPrecisionGiven = 0x800;
constexpr UINTN kUnsignedValue = 0x4000;
// The caller flags that survive the reset at the start of every element.
constexpr UINTN kCallerFlagMask = kPrintOutputWide | kPrintFormatWide | kPrintCountOnly;

constexpr CHAR8 kNullString[] = "<null string>";
constexpr CHAR8 kNullGuid[] = "<null guid>";
constexpr CHAR8 kNullTime[] = "<null time>";
constexpr CHAR8 kGuidFormat[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
constexpr CHAR8 kTimeFormat[] = "%02d/%02d/%04d  %02d:%02d";
constexpr CHAR8 kStatusFormat[] = "%08X";
constexpr CHAR8 kLineEnd[] = "\r\n";
constexpr CHAR8 kCarriageReturn[] = "\r";
// The only digit table: hexadecimal digits are upper case for 'x' as for 'X'.
constexpr CHAR8 kDigits[] = "0123456789ABCDEF";

// Digits of a number, or the sub-text of a 'g', 't' or 'r' conversion (at most 37 characters).
constexpr UINTN kScratchSize = 38;
// The longest digit text: 20 decimal digits of a 64-bit value with their 6 grouping commas.
static_assert(kScratchSize >= 26);

// One character of 8-bit or 16-bit text; 8-bit characters are unsigned.
UINT16 CharAt(const VOID* Text, bool Wide, UINTN Index) {
  return Wide ? static_cast<const CHAR16*>(Text)[Index] : static_cast<const UINT8*>(Text)[Index];
}

struct FormatCursor {
  const VOID* Text;
  bool Wide;
  UINTN Length = 0;  // characters before the NUL, once measured
  UINT16 At(UINTN Index) const { return CharAt(Text, Wide, Index); }
  const VOID* From(UINTN Index) const {
    return static_cast<const UINT8*>(Text) + (Wide ? 2 * Index : Index);
  }
};

// The format's length in characters, or more than kPrintMaxCharacters when it is longer. No
// character behind the NUL may be read, so this goes character by character; 8-bit text is
// tested eight characters per step.
UINTN FormatLength(const FormatCursor& Format) {
  UINTN Length = 0;
  if (!Format.Wide) {
    const UINT8* Text = static_cast<const UINT8*>(Format.Text);
    for (; Length + 8 <= kPrintMaxCharacters + 1; Length += 8) {
#pragma GCC unroll 8
      for (UINTN Step = 0; Step < 8; ++Step) {
        if (Text[Length + Step] == 0) return Length + Step;
      }
    }
  }
  while (Length <= kPrintMaxCharacters && Format.At(Length) != 0) ++Length;
  return Length;
}

// A format character that is its own text: neither a conversion, a line end nor the end.
bool IsPlain(UINT16 Char) { return Char > '%' || (Char != 0 && Char != '%' && Char != '\n' && Char != '\r'); }

typedef UINT8 __attribute__((vector_size(16), aligned(1), may_alias)) UnalignedBytes16;
typedef char __attribute__((vector_size(16))) ByteMask16;

// The index behind the run of plain characters that starts at Index. Inside the measured
// length, 8-bit text is tested sixteen characters at a time.
UINTN PlainRunEnd(const FormatCursor& Format, UINTN Index) {
  if (!Format.Wide) {
    const UINT8* Text = static_cast<const UINT8*>(Format.Text);
    for (; Index + 16 <= Format.Length; Index += 16) {
      const UnalignedBytes16 Chars = *reinterpret_cast<const UnalignedBytes16*>(Text + Index);
      const auto Special = (Chars == '%') | (Chars == '\n') | (Chars == '\r');
      if (__builtin_ia32_pmovmskb128(reinterpret_cast<ByteMask16>(Special)) != 0) break;
    }
    while (IsPlain(Text[Index])) ++Index;
    return Index;
  }
  while (IsPlain(Format.At(Index))) ++Index;
  return Index;
}

// Where the characters go. Position is the next character slot; the slot at NulSlot is kept
// for the terminating NUL, and a character for it or beyond is dropped. In count-only mode
// nothing is stored and Position stays 0; Count counts every character, stored or not.
struct Output {
  VOID* Buffer;
  bool Wide;
  bool CountOnly;
  UINTN NulSlot;
  UINTN Position = 0;
  UINTN Count = 0;

  bool Full() const { return Buffer != nullptr && Position >= NulSlot; }

  void Store(UINTN Slot, UINT16 Char) {
    if (Wide) {
      UINT8* Bytes = static_cast<UINT8*>(Buffer) + 2 * Slot;
      Bytes[0] = static_cast<UINT8>(Char);
      Bytes[1] = static_cast<UINT8>(Char >> 8);
    } else {
      static_cast<UINT8*>(Buffer)[Slot] = static_cast<UINT8>(Char);
    }
  }

  // A width of twenty digits or more can ask for more characters than a count can hold; the
  // count then stays at its largest value instead of wrapping round to a small one.
  void AddToCount(UINTN Characters) {
    constexpr UINTN kLargestCount = ~static_cast<UINTN>(0);
    Count = Characters > kLargestCount - Count ? kLargestCount : Count + Characters;
  }

  void Repeat(UINT16 Char, UINTN Times) {
    AddToCount(Times);
    if (CountOnly) return;
    for (; Times != 0 && Position < NulSlot; --Times) Store(Position++, Char);
  }

  void Put(UINT16 Char) { Repeat(Char, 1); }

  // Length characters of 8-bit or 16-bit text, as far as they fit.
  void Append(const VOID* Text, bool TextWide, UINTN Length) {
    AddToCount(Length);
    if (CountOnly) return;
    const UINTN Stored = Length < NulSlot - Position ? Length : NulSlot - Position;
    if (!Wide && !TextWide) {
      MoveBytes(static_cast<UINT8*>(Buffer) + Position, Text, Stored);
    } else {
      for (UINTN Index = 0; Index < Stored; ++Index) Store(Position + Index, CharAt(Text, TextWide, Index));
    }
    Position += Stored;
  }
};

struct Element {
  UINTN Attributes;
  UINTN Width = 0;
  UINTN Precision = 1;
  CHAR8 Prefix = 0;

  bool Has(UINTN Attribute) const { return (Attributes & Attribute) != 0; }

  // A number in the format or from '*': the precision after a '.', else the width.
  void SetNumber(UINTN Value) {
    if (Has(kPrecisionGiven)) {
      Precision = Value;
    } else {
      Width = Value;
      Attributes |= kWidthGiven;
    }
  }
};

UINTN Larger(UINTN A, UINTN B) { return A > B ? A : B; }

// Blanks before a right-aligned and after a left-aligned text that fills Used characters.
void PadBefore(Output& Out, const Element& E, UINTN Used) {
  if (E.Has(kWidthGiven) && !E.Has(kLeftAlign) && E.Width > Used) Out.Repeat(' ', E.Width - Used);
}
void PadAfter(Output& Out, const Element& E, UINTN Used) {
  if (E.Has(kWidthGiven) && E.Has(kLeftAlign) && E.Width > Used) Out.Repeat(' ', E.Width - Used);
}

// The digits of Magnitude, most significant first, with a ',' after a digit whenever the digits
// still to come are a non-zero multiple of three when grouping; written backwards so that they
// end at the end of Scratch. Returns the number of digits; *Text is the first character.
UINTN WriteDigits(UINT64 Magnitude, bool Hexadecimal, bool Grouping, CHAR8* Scratch, const CHAR8** Text) {
  CHAR8* At = Scratch + kScratchSize;
  UINTN Digits = 0;
  do {
    if (Grouping && Digits != 0 && Digits % 3 == 0) *--At = ',';
    // Constant radixes, so that no division instruction is needed.
    if (Hexadecimal) {
      *--At = kDigits[Magnitude & 0xF];
      Magnitude >>= 4;
    } else {
      *--At = kDigits[Magnitude % 10];
      Magnitude /= 10;
    }
    ++Digits;
  } while (Magnitude != 0);
  *Text = At;
  return Digits;
}

// Digits (with their commas) laid out with the prefix and the zeros up to the precision or width.
void LayOutDigits(Output& Out, const Element& E, const CHAR8* Text, UINTN Digits, bool Grouping) {
  const UINTN PrefixLength = E.Prefix != 0 ? 1 : 0;
  const UINTN Characters = Digits + (Grouping && Digits != 0 ? (Digits - 1) / 3 : 0);
  const UINTN Length = Characters + PrefixLength;
  // A precision from '*' may be as large as its slot: with the prefix it stays at the largest.
  constexpr UINTN kLargest = ~static_cast<UINTN>(0);
  UINTN Precision = E.Precision > kLargest - PrefixLength ? kLargest : E.Precision + PrefixLength;
  if (E.Has(kZeroFill) && E.Has(kWidthGiven) && !E.Has(kLeftAlign) && !E.Has(kPrecisionGiven)) {
    Precision = E.Width;
  }
  const UINTN Used = Larger(Precision, Length);
  PadBefore(Out, E, Used);
  if (E.Prefix != 0) Out.Put(static_cast<UINT8>(E.Prefix));
  Out.Repeat('0', Used - Length);
  Out.Append(Text, false, Characters);
  PadAfter(Out, E, Used);
}

void LayOutNumber(Output& Out, Element& E, UINT64 Slot, CHAR8* Scratch) {
  if (E.Has(kPlusPrefix)) {
    E.Prefix = '+';
  } else if (E.Has(kSpacePrefix)) {
    E.Prefix = ' ';
  }
  const INT64 Value = E.Has(kLongValue) ? static_cast<INT64>(Slot)
                                        : static_cast<INT64>(static_cast<INT32>(static_cast<UINT32>(Slot)));
  UINT64 Magnitude = 0;
  bool Grouping = false;
  if (E.Has(kHexadecimal)) {
    Magnitude = E.Has(kLongValue) ? Slot : static_cast<UINT32>(Slot);
  } else {
    if (E.Has(kGroupDigits)) {
      Grouping = true;
      E.Attributes &= ~kZeroFill;
      E.Precision = 1;
    }
    if (!E.Has(kUnsignedValue) && Value < 0) {
      E.Prefix = '-';
      Magnitude = 0 - static_cast<UINT64>(Value);
    } else if (E.Has(kUnsignedValue) && !E.Has(kLongValue)) {
      Magnitude = static_cast<UINT32>(Slot);
    } else {
      Magnitude = static_cast<UINT64>(Value);
    }
  }
  UINTN Digits = 0;
  const CHAR8* Text = Scratch;
  if (Magnitude != 0 || E.Precision != 0) {
    Digits = WriteDigits(Magnitude, E.Has(kHexadecimal), Grouping, Scratch, &Text);
  }
  LayOutDigits(Out, E, Text, Digits, Grouping);
}

// Any text but a number: 8-bit, or 16-bit when kWideText is set.
void LayOutText(Output& Out, const Element& E, const VOID* Text) {
  const bool Wide = E.Has(kWideText);
  const UINTN Limit = E.Has(kPrecisionGiven) ? E.Precision : ~static_cast<UINTN>(0);
  UINTN Length = 0;
  while (Length < Limit && CharAt(Text, Wide, Length) != 0) ++Length;
  const UINTN Used = Larger(E.Precision, Length);
  PadBefore(Out, E, Used);
  Out.Repeat(' ', Used - Length);
  Out.Append(Text, Wide, Length);
  PadAfter(Out, E, Used);
}

void LayOutChar(Output& Out, Element& E, UINT16 Char) {
  const CHAR16 Text[2] = {Char, 0};
  E.Attributes |= kWideText;
  LayOutText(Out, E, Text);
}

// The text of a '\n' or '\r' whose next format character is at Next; Next moves past a '\r'
// or '\n' that belongs to the same line end.
const CHAR8* LineEndText(const FormatCursor& Format, UINT16 Char, UINTN& Next) {
  if (Char == '\n') {
    if (Format.At(Next) == '\r') ++Next;
    return kLineEnd;
  }
  if (Format.At(Next) == '\n') {
    ++Next;
    return kLineEnd;
  }
  return kCarriageReturn;
}

const CHAR8* StatusText(EFI_STATUS Status, CHAR8* Scratch) {
  const UINT64 Code = Status & ~kEfiErrorBit;
  if (!EFI_ERROR(Status) && Status < kSuccessWarningNameCount) return gSuccessWarningNames[Status];
  if (EFI_ERROR(Status) && Code >= 1 && Code <= kErrorNameCount) return gErrorNames[Code - 1];
  FormatText(Scratch, kScratchSize, 0, kStatusFormat, static_cast<UINTN>(static_cast<UINT32>(Status)));
  return Scratch;
}

const CHAR8* GuidText(const EFI_GUID* Guid, CHAR8* Scratch) {
  if (Guid == nullptr) return kNullGuid;
  const UINT8* D = Guid->Data4;
  FormatText(Scratch, kScratchSize, 0, kGuidFormat, static_cast<UINTN>(Guid->Data1),
             static_cast<UINTN>(Guid->Data2), static_cast<UINTN>(Guid->Data3), static_cast<UINTN>(D[0]),
             static_cast<UINTN>(D[1]), static_cast<UINTN>(D[2]), static_cast<UINTN>(D[3]),
             static_cast<UINTN>(D[4]), static_cast<UINTN>(D[5]), static_cast<UINTN>(D[6]),
             static_cast<UINTN>(D[7]));
  return Scratch;
}

const CHAR8* TimeText(const EFI_TIME* Time, CHAR8* Scratch) {
  if (Time == nullptr) return kNullTime;
  FormatText(Scratch, kScratchSize, 0, kTimeFormat, static_cast<UINTN>(Time->Month),
             static_cast<UINTN>(Time->Day), static_cast<UINTN>(Time->Year), static_cast<UINTN>(Time->Hour),
             static_cast<UINTN>(Time->Minute));
  return Scratch;
}

// The conversion character Char with the modifiers gathered in E.
void Convert(Output& Out, Element& E, UINT16 Char, const FormatCursor& Format, UINTN& Next,
             VA_LIST& Arguments, CHAR8* Scratch) {
  switch (Char) {
    case 'u':
      E.Attributes = (E.Attributes & ~kPlusPrefix) | kUnsignedValue;
      return LayOutNumber(Out, E, VA_ARG(Arguments, UINT64), Scratch);
    case 'x':
      E.Attributes |= kHexadecimal;
      return LayOutNumber(Out, E, VA_ARG(Arguments, UINT64), Scratch);
    case 'X':
      E.Attributes |= kZeroFill | kHexadecimal;
      return LayOutNumber(Out, E, VA_ARG(Arguments, UINT64), Scratch);
    case 'p':
      E.Attributes = (E.Attributes | kLongValue | kZeroFill | kHexadecimal) & ~(kPlusPrefix | kSpacePrefix);
      return LayOutNumber(Out, E, VA_ARG(Arguments, UINT64), Scratch);
    case 'd':
      return LayOutNumber(Out, E, VA_ARG(Arguments, UINT64), Scratch);
    case 'a':
    case 's':
    case 'S': {
      const VOID* Text = VA_ARG(Arguments, const VOID*);
      if (!E.Has(kPrecisionGiven)) E.Precision = 0;
      if (Text == nullptr) return LayOutText(Out, E, kNullString);
      if (Char != 'a') E.Attributes |= kWideText;
      return LayOutText(Out, E, Text);
    }
    case 'c':
      return LayOutChar(Out, E, static_cast<UINT16>(VA_ARG(Arguments, UINT64)));
    case 'g':
      return LayOutText(Out, E, GuidText(VA_ARG(Arguments, const EFI_GUID*), Scratch));
    case 't':
      return LayOutText(Out, E, TimeText(VA_ARG(Arguments, const EFI_TIME*), Scratch));
    case 'r':
      return LayOutText(Out, E, StatusText(VA_ARG(Arguments, UINT64), Scratch));
    case '\n':
    case '\r':
      return LayOutText(Out, E, LineEndText(Format, Char, Next));
    default:  // '%' and every character that is no conversion stand for themselves
      return LayOutChar(Out, E, Char);
  }
}

// A conversion ('%', its modifiers, its conversion character) whose first character after the
// '%' is at Index; returns the index of the next format element (the format's NUL when the
// conversion runs into it).
UINTN FormatConversion(Output& Out, Element& E, const FormatCursor& Format, UINTN Index,
                       VA_LIST& Arguments, CHAR8* Scratch) {
  for (;;) {
    const UINT16 Char = Format.At(Index);
    switch (Char) {
      case '-': E.Attributes |= kLeftAlign; break;
      case '+': E.Attributes |= kPlusPrefix; break;
      case ' ': E.Attributes |= kSpacePrefix; break;
      case ',': E.Attributes |= kGroupDigits; break;
      case 'l':
      case 'L': E.Attributes |= kLongValue; break;
      case '.': E.Attributes |= kPrecisionGiven; break;
      case '*': E.SetNumber(VA_ARG(Arguments, UINT64)); break;  // the whole 64-bit slot
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        if (Char == '0' && !E.Has(kPrecisionGiven)) E.Attributes |= kZeroFill;
        UINTN Value = 0;
        for (UINT16 Digit = Char; Digit >= '0' && Digit <= '9'; Digit = Format.At(++Index)) {
          Value = Value * 10 + (Digit - '0');
        }
        E.SetNumber(Value);
        continue;  // Index is already past the number
      }
      case 0:  // the format ends inside the conversion: only a width shows, as blanks
        E.Precision = 0;
        LayOutText(Out, E, "");
        return Index;
      default: {
        UINTN Next = Index + 1;
        Convert(Out, E, Char, Format, Next, Arguments, Scratch);
        return Next;
      }
    }
    ++Index;
  }
}

}  // namespace

extern "C" {

UINTN EFIAPI FormatTextList(VOID* Buffer, UINTN Size, UINTN Flags, const VOID* Format,
                            VA_LIST Arguments) {
  const bool CountOnly = (Flags & kPrintCountOnly) != 0;
  if ((Size != 0 || CountOnly) && ((Buffer == nullptr && !CountOnly) || Format == nullptr)) return 0;
  if (Size > kPrintMaxCharacters) return 0;
  FormatCursor Cursor = {Format, (Flags & kPrintFormatWide) != 0};
  if (Format != nullptr) {
    Cursor.Length = FormatLength(Cursor);
    if (Cursor.Length > kPrintMaxCharacters) return 0;
  }
  if (!CountOnly && Size == 0) return 0;

  Output Out = {CountOnly && Size == 0 ? nullptr : Buffer, (Flags & kPrintOutputWide) != 0, CountOnly,
                Size == 0 ? 0 : Size - 1};
  CHAR8 Scratch[kScratchSize];
  UINTN Index = 0;
  while (!Out.Full()) {
    const UINT16 Char = Cursor.At(Index);
    if (Char == 0) break;
    Element E = {Flags & kCallerFlagMask};
    ++Index;
    if (Char == '%') {
      Index = FormatConversion(Out, E, Cursor, Index, Arguments, Scratch);
    } else if (Char == '\n' || Char == '\r') {
      LayOutText(Out, E, LineEndText(Cursor, Char, Index));
    } else {
      // Plain characters are their own text, with no field: a whole run goes out at once.
      const UINTN First = Index - 1;
      Index = PlainRunEnd(Cursor, Index);
      Out.Append(Cursor.From(First), Cursor.Wide, Index - First);
    }
  }
  if (CountOnly) return Out.Count;
  Out.Store(Out.Position, 0);
  return Out.Position;
}

UINTN EFIAPI FormatText(VOID* Buffer, UINTN Size, UINTN Flags, const VOID* Format, ...) {
  VA_LIST Arguments;
  VA_START(Arguments, Format);
  const UINTN Count = FormatTextList(Buffer, Size, Flags, Format, Arguments);
  VA_END(Arguments);
  return Count;
}

}  // extern "C"
