# The firmware image (efi/), a cross build of its own with efi/toolchain.cmake, run as an
# external project of every host build so that `make test` always builds and checks it.
include(ExternalProject)

set(LVDSDXE_EFI_DIR ${CMAKE_BINARY_DIR}/efi)
ExternalProject_Add(lvdsdxe_efi
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/efi
  BINARY_DIR ${LVDSDXE_EFI_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/efi/toolchain.cmake
  # The cross build tracks its own sources; it is asked every time and is quick when current.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
