# The firmware: every firmware folder compiled as freestanding C++20 into lvdsdxe_firmware, and
# the same objects with the host hardware backend linked into lvdsdxe_image, the shared module
# that the simulator opens afresh for every boot.

include(${CMAKE_CURRENT_LIST_DIR}/FirmwareSources.cmake)

add_library(lvdsdxe_firmware STATIC ${LVDSDXE_FIRMWARE_SOURCES})
target_include_directories(lvdsdxe_firmware PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(lvdsdxe_firmware PRIVATE ${LVDSDXE_FREESTANDING_FLAGS})
# Machine faults unwind through firmware frames on the host; clang leaves the unwind tables out
# of freestanding code unless asked.
target_compile_options(lvdsdxe_firmware PRIVATE -funwind-tables)
target_compile_options(lvdsdxe_firmware PRIVATE ${LVDSDXE_FUZZ_COVERAGE_FLAGS})
if("-fsanitize=fuzzer-no-link" IN_LIST LVDSDXE_FUZZ_COVERAGE_FLAGS)
  # The memory primitives compare only counts against lengths: their edges stay, but tracing
  # each compare for the fuzzer cost a tenth of a flash target's time.
  set_source_files_properties(${LVDSDXE_ROOT}/core/MemoryPrimitives.cpp PROPERTIES
                              COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()
set_target_properties(lvdsdxe_firmware PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(lvdsdxe_image MODULE ${CMAKE_SOURCE_DIR}/platform/host/Hardware.cpp)
target_include_directories(lvdsdxe_image PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(lvdsdxe_image PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,lvdsdxe_firmware>")
# References inside the image bind to the image itself, never to a host program's symbols.
target_link_options(lvdsdxe_image PRIVATE -Wl,-Bsymbolic)
# Trace points' messages reach the simulated board (platform/host/Hardware.cpp).
target_link_options(lvdsdxe_image PRIVATE -Wl,--wrap=FormatTextList)
