# GoogleTest is built from Debian's googletest sources, so that every preset
# (sanitizers and the mingw cross builds included) gets it with its own flags.
set(MIRANDEL_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${MIRANDEL_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
include(GoogleTest)

# The test programs' own code is compiled for building fast: with GCC's -Og
# where the build type optimises, since -O2 with debug information (above all
# its variable tracking) takes two to three times as long on GoogleTest's
# macros. The code under test is built by its library with the preset's own
# flags.
function(mirandel_test_program_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
  endif()
endfunction()

# One test program per subsystem from every .cpp in tests/<subsystem>/.
# Natively each test case becomes a CTest test; a cross build runs each
# program once as a whole under its emulator, since every wine start costs.
function(mirandel_add_test_suite subsystem)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  set(target test_${subsystem})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gmock_main)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  mirandel_warnings(${target})
  mirandel_test_program_options(${target})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${MIRANDEL_TEST_ENVIRONMENT}")
  else()
    # Suites named *Concurrency carry the label `concurrency`, so that they
    # can be run on their own (ctest --preset tsan -L concurrency).
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_FILTER "-*Concurrency.*"
      PROPERTIES ENVIRONMENT "${MIRANDEL_TEST_ENVIRONMENT}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_FILTER "*Concurrency.*"
      PROPERTIES ENVIRONMENT "${MIRANDEL_TEST_ENVIRONMENT}" LABELS concurrency)
  endif()
endfunction()
