# Cross toolchain for the firmware image: clang compiling for the x86-64 UEFI target (PE/COFF,
# Microsoft x64 ABI) and lld-link linking PE32+ images. Nothing of a host C or C++ library is
# searched: the image is freestanding and brings its own runtime routines (efi/Runtime.cpp).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-unknown-windows)
# CMake passes the target only to its own compiler check when the compiler simulates MSVC on a
# Generic system; every compile needs it.
set(CMAKE_CXX_FLAGS_INIT --target=${CMAKE_CXX_COMPILER_TARGET})
find_program(LVDSDXE_LLD_LINK lld-link REQUIRED)
set(CMAKE_LINKER ${LVDSDXE_LLD_LINK})

# The compiler check builds a static library only; linking needs the image's own entry point.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> /nologo /nodefaultlib <LINK_FLAGS> <OBJECTS> /out:<TARGET> <LINK_LIBRARIES>")
