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
  # The settings store of the Mac OS X stand-in: tests that use it set their
  # own folder; this keeps any other test out of the real home as well.
  set(MIRANDEL_TEST_ENVIRONMENT "MIRANDEL_PREFS_DIR=${CMAKE_BINARY_DIR}/test-preferences")
endif()
