# Cross build for 64-bit Windows (later TRNSYS versions are 64-bit programs)
# with Debian's mingw-w64 toolchain (packages g++-mingw-w64-x86-64,
# binutils-mingw-w64-x86-64).
#
#   cmake --preset windows-x64      or
#   cmake -S . -B build/win64 --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
set(POND_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(POND_MINGW_EXTRA_FLAGS "")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
