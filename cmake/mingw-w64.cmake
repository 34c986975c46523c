# Cross build for Windows with the mingw-w64 POSIX-thread compilers; the
# toolchain file of each width sets MIRANDEL_MINGW_TRIPLET and the wine
# loader that runs its programs, then includes this.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${MIRANDEL_MINGW_TRIPLET}")
set(CMAKE_C_COMPILER ${MIRANDEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRANDEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRANDEL_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MIRANDEL_MINGW_TRIPLET})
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
set(CMAKE_CROSSCOMPILING_EMULATOR ${MIRANDEL_WINE_LOADER})

# zlib (under libpng) from its static archive as well: FindZLIB would take
# the import library libz.dll.a and leave the editor's code needing zlib1.dll.
# A build tree configured before this keeps the import library in its cache.
set(ZLIB_USE_STATIC_LIBS ON)
if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
  unset(ZLIB_LIBRARY_RELEASE CACHE)
endif()
