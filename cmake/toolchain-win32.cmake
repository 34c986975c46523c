# Cross build for win32 Windows with the mingw-w64 POSIX-thread compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked, a DLL or EXE needs nothing but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# CTest runs the test programs under wine's loader of the same width (the
# /usr/bin/wine script always prefers the 32-bit one), in a prefix of the
# build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)

# Where the kernel runs no 32-bit programs, tools/setup-machine hands them to
# qemu-i386, whose guest address space then must end a little above 2 GiB.
# With the whole 4 GiB (or with less than about 2 GiB + 4 MiB) qemu answers
# wine's early fixed-address reservations with places that leave no room for
# the shared user data page at 0x7ffe0000, and every wine start dies with
# "failed to map the shared user data". The variable means nothing elsewhere.
set(MIRANDEL_EMULATOR_ENVIRONMENT "QEMU_RESERVED_VA=0x88000000")
