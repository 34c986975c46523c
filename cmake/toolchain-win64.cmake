# Windows x64.
set(MIRANDEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(MIRANDEL_WINE_LOADER /usr/lib/wine/wine64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
