# Windows x86.
set(MIRANDEL_MINGW_TRIPLET i686-w64-mingw32)
set(MIRANDEL_WINE_LOADER /usr/lib/wine/wine)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")

# Where the kernel runs no 32-bit programs, tools/setup-machine hands them to
# qemu-i386, whose guest address space then must end a little above 2 GiB.
# With the whole 4 GiB (or with less than about 2 GiB + 4 MiB) qemu answers
# wine's early fixed-address reservations with places that leave no room for
# the shared user data page at 0x7ffe0000, and every wine start dies with
# "failed to map the shared user data". The variable means nothing elsewhere.
set(MIRANDEL_EMULATOR_ENVIRONMENT "QEMU_RESERVED_VA=0x88000000")
