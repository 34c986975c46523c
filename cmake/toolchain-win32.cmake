# Windows x86.
set(MIRANDEL_MINGW_TRIPLET i686-w64-mingw32)
set(MIRANDEL_WINE_LOADER /usr/lib/wine/wine)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")

# Where the kernel runs no 32-bit programs, tools/setup-machine hands them to
# qemu-i386, whose guest address space then must end a little above 2 GiB.
# With the whole 4 GiB (or with 2 GiB + 2 MiB or less) qemu answers wine's
# early fixed-address reservations with places that leave no room for the
# shared user data page at 0x7ffe0000, and every wine start dies with
# "failed to map the shared user data". Every MiB beyond 2 GiB costs each
# start, though: wine probes the top of the address space with some 65,000
# fixed-address maps as it starts, and qemu takes the longer over each the
# more it has mapped up there. With 2 GiB + 16 MiB a program starts in about
# 3 s of CPU, with 2 GiB + 128 MiB in about 10 s, and the host tool's tests
# start it some fifty times. The variable means nothing elsewhere.
set(MIRANDEL_EMULATOR_ENVIRONMENT "QEMU_RESERVED_VA=0x81000000")

# SSE2 arithmetic as on x64: x87's wider intermediates round controller and
# sample values differently from every other build, and the denormal guard
# sets SSE's flush-to-zero, which x87 arithmetic ignores. Hosts may call with
# the 4-byte stack alignment of the x86 Windows ABI, so functions realign it.
# The C runtime's malloc gives 8-byte alignment here, yet the compiler takes
# new to give 16 and moves 16-byte members (the effect's sample pairs) with
# instructions that fault on less; objects aligned above 8 bytes therefore
# come from the aligned operator new.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign -faligned-new=8")
