// The project's own UEFI and PI definitions: base types, calling convention, statuses, GUIDs,
// the system table with its boot and runtime services, the configuration table, HOBs, memory
// types, events and TPLs, as the public UEFI and PI specifications define them. Every member
// stands in its place so that firmware and the simulated platform share one binary layout.
#pragma once

// The compiler's own freestanding C headers: the firmware image's target has no C++ library.
#include <stddef.h>
#include <stdint.h>

typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
// UINTN is the native word of the processor, fixed at 64 bits because the project targets x64.
// Statuses, sizes and TPLs all take their width from it.
typedef uint64_t UINTN;
typedef int64_t INTN;
// A plain byte and not a C++ bool, so it can hold values other than 0 and 1. Test it for zero or
// non-zero instead of comparing it with TRUE.
typedef uint8_t BOOLEAN;
typedef char CHAR8;
// UEFI strings have 16-bit units. char16_t has that size regardless of how wide the compiler makes
// wchar_t, and u"" literals match it.
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
// Handles and events are opaque pointers. Both are VOID*, so the compiler does not notice when one
// is passed in place of the other.
typedef VOID* EFI_HANDLE;
typedef VOID* EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)

// Every UEFI service, protocol member and image entry point uses the Microsoft x64 convention.
#define EFIAPI __attribute__((ms_abi))

// One variable-argument-list type for the whole code base: the Microsoft one, a pointer that
// walks 8-byte slots, so that a list can be handed across a protocol member in the real image.
// Usable only inside EFIAPI variadic functions.
typedef __builtin_ms_va_list VA_LIST;
#define VA_START(List, Last) __builtin_ms_va_start(List, Last)
#define VA_ARG(List, Type) __builtin_va_arg(List, Type)
#define VA_END(List) __builtin_ms_va_end(List)
// Reading a list with VA_ARG uses it up. Code that needs to walk the same arguments twice has to
// copy the list first and end the copy with VA_END.
#define VA_COPY(Dest, Src) __builtin_ms_va_copy(Dest, Src)

// ---------------------------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------------------------
inline constexpr UINTN kEfiErrorBit = 0x8000000000000000ULL;
// Puts the error bit on top of a small code: EfiErrorCode(14) is 0x800000000000000E.
constexpr EFI_STATUS EfiErrorCode(UINTN Code) { return kEfiErrorBit | Code; }
// Only the top bit decides, so a non-zero status without it is a warning and not an error.
// Comparing with EFI_SUCCESS is the stricter test.
constexpr bool EFI_ERROR(EFI_STATUS Status) { return (Status & kEfiErrorBit) != 0; }

inline constexpr EFI_STATUS EFI_SUCCESS = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR = EfiErrorCode(1);
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = EfiErrorCode(2);
inline constexpr EFI_STATUS EFI_UNSUPPORTED = EfiErrorCode(3);
inline constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EfiErrorCode(4);
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EfiErrorCode(5);
inline constexpr EFI_STATUS EFI_NOT_READY = EfiErrorCode(6);
inline constexpr EFI_STATUS EFI_DEVICE_ERROR = EfiErrorCode(7);
inline constexpr EFI_STATUS EFI_WRITE_PROTECTED = EfiErrorCode(8);
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EfiErrorCode(9);
inline constexpr EFI_STATUS EFI_NOT_FOUND = EfiErrorCode(14);
inline constexpr EFI_STATUS EFI_TIMEOUT = EfiErrorCode(18);

// ---------------------------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------------------------
struct EFI_GUID {
  // The first three fields are little-endian integers and Data4 is a byte string.
  // EFI_HOB_LIST_GUID therefore starts in memory with 4C F2 39 77, not in the order of its printed
  // form.
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// 7739F24C-93D7-11D4-9A3A-0090273FC14D
inline constexpr EFI_GUID EFI_HOB_LIST_GUID = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// ---------------------------------------------------------------------------------------------
// Memory types, events, TPLs, time
// ---------------------------------------------------------------------------------------------
enum EFI_MEMORY_TYPE : UINT32 {
  // The values are part of the firmware interface and are passed to AllocatePool as they are, so
  // they must not be renumbered.
  EfiReservedMemoryType = 0,
  EfiLoaderCode = 1,
  EfiLoaderData = 2,
  EfiBootServicesCode = 3,
  EfiBootServicesData = 4,
  EfiRuntimeServicesCode = 5,
  // Memory of the runtime types stays reserved for firmware after boot services end; the boot
  // services types are released to the operating system.
  EfiRuntimeServicesData = 6,
};

inline constexpr UINT32 EVT_TIMER = 0x80000000;
inline constexpr UINT32 EVT_RUNTIME = 0x40000000;
inline constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100;
inline constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200;
// Contains EVT_NOTIFY_SIGNAL (0x200) plus a low bit that selects the event, so it is passed as a
// whole value and needs no further flags.
inline constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201;
// Also a complete value: it includes both EVT_RUNTIME and EVT_NOTIFY_SIGNAL.
inline constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202;
// A larger number means a higher priority. RaiseTPL must not be given a level below the current
// one.
inline constexpr EFI_TPL TPL_APPLICATION = 4;
inline constexpr EFI_TPL TPL_CALLBACK = 8;
inline constexpr EFI_TPL TPL_NOTIFY = 16;
inline constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  // Fills offset 7 so that Nanosecond falls on offset 8, its natural alignment.
  UINT8 Pad1;
  UINT32 Nanosecond;
  // Signed, because it is an offset in minutes that can lie on either side of UTC.
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);

// The function must itself be declared EFIAPI, since firmware calls it with the Microsoft
// convention. Context is the pointer that was given to CreateEvent.
typedef VOID(EFIAPI* EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID* Context);

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

// The explicit UINT32 base fixes the size of the enumeration in calls across the interface.
enum EFI_INTERFACE_TYPE : UINT32 { EFI_NATIVE_INTERFACE = 0 };
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles = 0, ByRegisterNotify = 1, ByProtocol = 2 };

// A device path is a sequence of variable-length nodes, each headed by this; an end node
// (type 0x7F, subtype 0xFF) closes it. Length is the node's byte count, little-endian.
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  // Two bytes instead of a UINT16 keep the node's alignment at 1, so a node may start at an odd
  // address. The value is Length[0] + 256 * Length[1] and includes this header: a bare end node
  // holds 4, 0.
  UINT8 Length[2];
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

// Members the system does not call are typed as plain entry points; the layout is what matters.
typedef EFI_STATUS(EFIAPI* EFI_UNUSED_SERVICE)();

// Each member after the header takes one 8-byte slot, so its offset is 0x18 plus 8 times its
// index. AllocatePool has index 5, hence 0x40. Removing or reordering a member, even one that is
// not called, would send later calls to the wrong service.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Returns the previous level, which the caller hands to RestoreTPL. The two calls have to be
  // paired.
  EFI_TPL(EFIAPI* RaiseTPL)(EFI_TPL NewTpl);
  VOID(EFIAPI* RestoreTPL)(EFI_TPL OldTpl);
  EFI_UNUSED_SERVICE AllocatePages;
  EFI_UNUSED_SERVICE FreePages;
  EFI_UNUSED_SERVICE GetMemoryMap;
  EFI_STATUS(EFIAPI* AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
  EFI_STATUS(EFIAPI* FreePool)(VOID* Buffer);
  EFI_STATUS(EFIAPI* CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                  VOID* NotifyContext, EFI_EVENT* Event);
  EFI_UNUSED_SERVICE SetTimer;
  EFI_UNUSED_SERVICE WaitForEvent;
  EFI_UNUSED_SERVICE SignalEvent;
  EFI_STATUS(EFIAPI* CloseEvent)(EFI_EVENT Event);
  EFI_UNUSED_SERVICE CheckEvent;
  // Handle is both input and output: when it points to a null handle, a new one is created and
  // stored there.
  EFI_STATUS(EFIAPI* InstallProtocolInterface)(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID* Interface);
  EFI_STATUS(EFIAPI* ReinstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                 VOID* OldInterface, VOID* NewInterface);
  EFI_STATUS(EFIAPI* UninstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                 VOID* Interface);
  EFI_STATUS(EFIAPI* HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface);
  VOID* Reserved;
  EFI_UNUSED_SERVICE RegisterProtocolNotify;
  // BufferSize counts bytes, not handles. It holds the room available on entry and the size needed
  // on return, so a caller can retry after EFI_BUFFER_TOO_SMALL.
  EFI_STATUS(EFIAPI* LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                   VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer);
  EFI_UNUSED_SERVICE LocateDevicePath;
  EFI_UNUSED_SERVICE InstallConfigurationTable;
  // Loading does not run the image. The handle returned here goes to StartImage, or to UnloadImage
  // if it is not to be started.
  EFI_STATUS(EFIAPI* LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer,
                                UINTN SourceSize, EFI_HANDLE* ImageHandle);
  EFI_STATUS(EFIAPI* StartImage)(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData);
  EFI_UNUSED_SERVICE Exit;
  EFI_STATUS(EFIAPI* UnloadImage)(EFI_HANDLE ImageHandle);
  EFI_UNUSED_SERVICE ExitBootServices;
  EFI_UNUSED_SERVICE GetNextMonotonicCount;
  // The unit is microseconds, so one millisecond is 1000.
  EFI_STATUS(EFIAPI* Stall)(UINTN Microseconds);
  EFI_UNUSED_SERVICE SetWatchdogTimer;
  EFI_UNUSED_SERVICE ConnectController;
  EFI_UNUSED_SERVICE DisconnectController;
  EFI_UNUSED_SERVICE OpenProtocol;
  EFI_UNUSED_SERVICE CloseProtocol;
  EFI_UNUSED_SERVICE OpenProtocolInformation;
  EFI_UNUSED_SERVICE ProtocolsPerHandle;
  EFI_UNUSED_SERVICE LocateHandleBuffer;
  EFI_STATUS(EFIAPI* LocateProtocol)(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface);
  EFI_UNUSED_SERVICE InstallMultipleProtocolInterfaces;
  EFI_UNUSED_SERVICE UninstallMultipleProtocolInterfaces;
  EFI_UNUSED_SERVICE CalculateCrc32;
  VOID(EFIAPI* CopyMem)(VOID* Destination, const VOID* Source, UINTN Length);
  VOID(EFIAPI* SetMem)(VOID* Buffer, UINTN Size, UINT8 Value);
  EFI_UNUSED_SERVICE CreateEventEx;
};

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_STATUS(EFIAPI* GetTime)(EFI_TIME* Time, VOID* Capabilities);
  EFI_UNUSED_SERVICE SetTime;
  EFI_UNUSED_SERVICE GetWakeupTime;
  EFI_UNUSED_SERVICE SetWakeupTime;
  EFI_UNUSED_SERVICE SetVirtualAddressMap;
  // Address points to the pointer to be converted, which is rewritten in place. The service is
  // meant for the handler of the virtual address change event.
  EFI_STATUS(EFIAPI* ConvertPointer)(UINTN DebugDisposition, VOID** Address);
  // DataSize is in bytes, the buffer's size on entry and the variable's size on return.
  EFI_STATUS(EFIAPI* GetVariable)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                  UINT32* Attributes, UINTN* DataSize, VOID* Data);
  EFI_UNUSED_SERVICE GetNextVariableName;
  EFI_STATUS(EFIAPI* SetVariable)(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                  UINT32 Attributes, UINTN DataSize, const VOID* Data);
  EFI_UNUSED_SERVICE GetNextHighMonotonicCount;
  EFI_UNUSED_SERVICE ResetSystem;
  EFI_UNUSED_SERVICE UpdateCapsule;
  EFI_UNUSED_SERVICE QueryCapsuleCapabilities;
  EFI_UNUSED_SERVICE QueryVariableInfo;
};

struct EFI_CONFIGURATION_TABLE {
  // Identifies what VendorTable points to. The HOB list is found by looking for the entry whose
  // GUID equals EFI_HOB_LIST_GUID.
  EFI_GUID VendorGuid;
  VOID* VendorTable;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  // Four bytes of alignment padding follow, which put ConsoleInHandle at 0x28 and lead to the 0x58
  // asserted for RuntimeServices.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  VOID* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  VOID* ConOut;
  EFI_HANDLE StandardErrorHandle;
  VOID* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  // The number of elements in the ConfigurationTable array, which has no end marker and must be
  // searched within this bound.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};

// These checks stop the build when a member is added, lost or resized ahead of a checked one.
static_assert(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 0x58);
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x60);
static_assert(offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 0x68);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 0x70);
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 0x48);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x50);
static_assert(offsetof(EFI_BOOT_SERVICES, CloseEvent) == 0x70);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x98);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateHandle) == 0xB0);
static_assert(offsetof(EFI_BOOT_SERVICES, LoadImage) == 0xC8);
static_assert(offsetof(EFI_BOOT_SERVICES, UnloadImage) == 0xE0);
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 0xF8);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
// The total of 0x18 plus 44 slots of 8 bytes also covers the members behind the last checked
// offset.
static_assert(sizeof(EFI_BOOT_SERVICES) == 0x178);
static_assert(offsetof(EFI_RUNTIME_SERVICES, ConvertPointer) == 0x40);
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x48);
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x88);

typedef EFI_STATUS(EFIAPI* EFI_IMAGE_ENTRY_POINT)(EFI_HANDLE ImageHandle,
                                                  EFI_SYSTEM_TABLE* SystemTable);

// ---------------------------------------------------------------------------------------------
// HOB list (PI)
// ---------------------------------------------------------------------------------------------
inline constexpr UINT16 EFI_HOB_TYPE_HANDOFF = 0x0001;
inline constexpr UINT16 EFI_HOB_TYPE_MEMORY_ALLOCATION = 0x0002;
inline constexpr UINT16 EFI_HOB_TYPE_RESOURCE_DESCRIPTOR = 0x0003;
inline constexpr UINT16 EFI_HOB_TYPE_GUID_EXTENSION = 0x0004;
inline constexpr UINT16 EFI_HOB_TYPE_FV = 0x0005;
inline constexpr UINT16 EFI_HOB_TYPE_CPU = 0x0006;
inline constexpr UINT16 EFI_HOB_TYPE_UNUSED = 0xFFFE;
// Marks the last entry. A walk over the list must test for this type before stepping on.
inline constexpr UINT16 EFI_HOB_TYPE_END_OF_HOB_LIST = 0xFFFF;

struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  // Counts the whole HOB including this header, so the next one starts HobLength bytes further on.
  // A length of zero would keep a walk in the same place for good.
  UINT16 HobLength;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

struct EFI_HOB_HANDOFF_INFO_TABLE {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  UINT32 BootMode;
  EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  // An address like the other four, not a count.
  EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
};
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56);

struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  // Tells owners of GUID HOBs apart, since they share one HobType. The payload begins at offset 24
  // and takes HobLength - 24 bytes, so a length of 32 leaves 8.
  EFI_GUID Name;
  // The data bytes follow.
};
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);
