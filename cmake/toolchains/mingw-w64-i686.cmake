# Cross build for 32-bit Windows (the TRNSYS 16 host is a 32-bit program) with
# Debian's mingw-w64 toolchain (packages g++-mingw-w64-i686, binutils-mingw-w64-i686).
#
#   cmake --preset windows-x86      or
#   cmake -S . -B build/win32 --toolchain cmake/toolchains/mingw-w64-i686.cmake
#
# CMAKE_SYSTEM_PROCESSOR i686 makes the top-level CMakeLists.txt compile with
# -msse2 -mfpmath=sse, so that doubles are computed in SSE registers, rounded
# to 64 bits after every operation as on x86-64, and not in x87 extended precision.
set(POND_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)

# A host built by another compiler may call TYPE417 with the stack aligned to
# 4 bytes only, as the 32-bit Windows calling convention allows; gcc assumes 16
# unless told. With this flag it realigns the stack in the functions that need
# 16-byte aligned spill slots for SSE values.
set(POND_MINGW_EXTRA_FLAGS "-mincoming-stack-boundary=2")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
