# Shared part of the mingw-w64 toolchain files; include it after setting
# POND_MINGW_TRIPLET, CMAKE_SYSTEM_PROCESSOR and POND_MINGW_EXTRA_FLAGS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)  # Windows 7 and later

set(CMAKE_C_COMPILER ${POND_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${POND_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${POND_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${POND_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${POND_MINGW_TRIPLET}-objdump)

# Libraries and headers come from the cross toolchain's own tree, never from
# the build machine's /usr; programs (the compiler, Wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${POND_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_C_FLAGS_INIT "${POND_MINGW_EXTRA_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${POND_MINGW_EXTRA_FLAGS}")

# The C and C++ runtimes of gcc go into each DLL and program, so that the
# component needs nothing on the user's machine beyond the TRNSYS kernel library
# (TRNDll.dll, or TRNDll64.dll in 64-bit TRNSYS) and the
# system's own DLLs (KERNEL32.dll, msvcrt.dll).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Programs built here (the test host) run under Wine, for ctest and for
# try_run. wine starts 32-bit and 64-bit programs alike.
find_program(POND_WINE_PROGRAM NAMES wine wine64)
if(POND_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${POND_WINE_PROGRAM})
endif()
