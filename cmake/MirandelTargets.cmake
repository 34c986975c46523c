# Helpers shared by every subsystem's CMakeLists.

# Our own code builds warning-free; third-party code (GoogleTest) is left alone.
function(mirandel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# One static library per subsystem: every .cpp listed by the globs, with the
# top of the tree as the include root so headers read "foundation/Path.h".
function(mirandel_add_library name)
  cmake_parse_arguments(ARG "" "" "GLOBS;LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_GLOBS})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  mirandel_warnings(${name})
endfunction()

# What every test needs around it. Under wine: a prefix inside the build
# tree, no debug chatter, no Mono or Gecko installer, and no display (so a
# message box cannot block a test).
if(CMAKE_CROSSCOMPILING)
  set(MIRANDEL_TEST_ENVIRONMENT
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
    "WINELOADER=${CMAKE_CROSSCOMPILING_EMULATOR}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    ${MIRANDEL_EMULATOR_ENVIRONMENT})
else()
  # The settings store and the data folder of the Mac OS X stand-in: tests
  # that use them set their own folders; this keeps any other test out of
  # the real home as well.
  set(MIRANDEL_TEST_ENVIRONMENT
    "MIRANDEL_PREFS_DIR=${CMAKE_BINARY_DIR}/test-preferences"
    "MIRANDEL_APP_SUPPORT_DIR=${CMAKE_BINARY_DIR}/test-app-support")
  # The same as test properties of one entry each: a list in a property of
  # gtest_discover_tests keeps only its first entry.
  set(MIRANDEL_TEST_PROPERTIES
    ENVIRONMENT "MIRANDEL_PREFS_DIR=${CMAKE_BINARY_DIR}/test-preferences"
    ENVIRONMENT_MODIFICATION "MIRANDEL_APP_SUPPORT_DIR=set:${CMAKE_BINARY_DIR}/test-app-support")
endif()

# A VST 2 plug-in library from a product's sources, which say through
# MIRANDEL_VST2_ENTRY which object it makes. On Linux a module exporting the
# entry alone; on Windows a DLL with the entry and load notification of
# windows/plugin/, exporting `main` alone, linked statically so it needs
# nothing but Windows' own DLLs. EDITOR_PICTURES: on Windows the editor's
# pictures go into the DLL as "PNG" resources, where its editor finds them
# (elsewhere the editor reads them from its folder).
function(mirandel_add_plugin target)
  cmake_parse_arguments(ARG "EDITOR_PICTURES" "" "SOURCES;LINKS" ${ARGN})
  if(WIN32)
    set(resources "")
    if(ARG_EDITOR_PICTURES)
      get_property(pictures GLOBAL PROPERTY MIRANDEL_EDITOR_BITMAPS)
      if(pictures)
        set(resources "${CMAKE_BINARY_DIR}/editor-bitmaps/EditorPictures.rc")
        set_source_files_properties("${resources}" PROPERTIES OBJECT_DEPENDS "${pictures}")
      else()
        # As tools/setup-machine warns: the library then shows no pictures.
        message(WARNING "${target}: no editor pictures in this build (no libpng for mingw-w64, or no wine to draw them)")
      endif()
    endif()
    add_library(${target} MODULE ${ARG_SOURCES} ${resources}
      "${PROJECT_SOURCE_DIR}/windows/plugin/WinPluginMain.cpp"
      "${PROJECT_SOURCE_DIR}/windows/plugin/WinPlugin.def")
    if(resources)
      add_dependencies(${target} editor_bitmaps)
    endif()
    # The load notification keeps the module handle where foundation reads it.
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} foundation)
    # A module takes no flags of the toolchain's shared libraries.
    target_link_options(${target} PRIVATE -static)
  else()
    add_library(${target} MODULE ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
    # Only the entry is exported, not the libraries linked in.
    target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "")
  mirandel_warnings(${target})
endfunction()
