# GoogleTest is built from Debian's googletest sources, so that every preset
# (sanitizers and the mingw cross builds included) gets it with its own flags.
set(MIRANDEL_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${MIRANDEL_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
include(GoogleTest)

# The test programs' own code is compiled for building fast: with GCC's -Og
# (clang's -O1) where the build type optimises, since -O2 with debug
# information (above all its variable tracking) takes two to three times as
# long on GoogleTest's macros, and with GCC's line tables only (a fifth less
# again; a failure's backtrace keeps its lines). The code under test is built
# by its library with the preset's own flags.
function(mirandel_test_program_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og -g1>)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
  endif()
endfunction()

# Every test program's main (tests/support/TestMain.cpp): GoogleMock's, with
# GoogleTest's console printer kept from raising debugger output on Windows.
add_library(mirandel_test_main STATIC EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
target_link_libraries(mirandel_test_main PUBLIC GTest::gmock)
mirandel_test_program_options(mirandel_test_main)

# Natively each test case is a CTest test of its own. Under a sanitizer each
# process start costs most of a second, so there each suite runs as one
# CTest test in one process (the asan and tsan presets set this).
option(MIRANDEL_TESTS_PER_SUITE "One CTest test per GoogleTest suite rather than per case" OFF)

# One test program per subsystem from every .cpp in tests/<subsystem>/.
# Natively each test case (or each suite, see above) becomes a CTest test; a
# cross build runs each program once as a whole under its emulator, since
# every wine start costs, and checks that it ran to GoogleTest's closing
# lines (tools/gtest-whole).
#
# THREADED names the files whose tests start threads, through the code under
# test as well (the plug-in's own timer, a host's threads); files named
# *Concurrency* are among them by their name, and files without tests (shared
# fixtures) always are. The tsan preset builds and runs only those
# (MIRANDEL_TESTS_THREADED_ONLY): ThreadSanitizer finds nothing where one
# thread runs. The plain native build checks the list: a test that starts a
# thread from a file left out of it fails there (tests/support/TestMain.cpp).
option(MIRANDEL_TESTS_THREADED_ONLY "Build only the test files that start threads" OFF)
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(MIRANDEL_CHECK_THREADED_FILES ON)
  target_compile_definitions(mirandel_test_main PRIVATE MIRANDEL_CHECK_THREADED_FILES=1)
  target_link_libraries(mirandel_test_main PUBLIC ${CMAKE_DL_LIBS})
endif()

option(MIRANDEL_TESTS_UNITY "Compile each test program's files a few at a time, as one unit" ON)

# LEFT_TO_X64 names cases (GoogleTest patterns) that a 32-bit Windows build
# runs no differently from the 64-bit one: the same code in the same floating
# point, touching no pointer-sized field, no calling convention and no file
# or chunk layout. The x86 build leaves them to the x64 one, as its preset
# leaves whole programs (MIRANDEL_TEST_PROGRAMS): under emulation there every
# start of a program costs seconds.
function(mirandel_add_test_suite subsystem)
  cmake_parse_arguments(ARG "" "BATCHES" "LINKS;THREADED;SEPARATE;LEFT_TO_X64" ${ARGN})
  set(target test_${subsystem})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(threaded "")
  set(threaded_names "")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    file(STRINGS "${source}" cases REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    if(name IN_LIST ARG_THREADED OR name MATCHES "Concurrency" OR NOT cases)
      list(APPEND threaded "${source}")
      string(APPEND threaded_names "${name}|")
    endif()
  endforeach()
  foreach(name IN LISTS ARG_THREADED ARG_SEPARATE)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
      message(FATAL_ERROR "${target}: ${name} is not in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  if(MIRANDEL_TESTS_THREADED_ONLY)
    set(sources ${threaded})
    if(NOT ARG_THREADED AND NOT threaded_names MATCHES "Concurrency")
      return()
    endif()
  endif()
  if(MIRANDEL_CHECK_THREADED_FILES)
    set(list_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_threaded.cpp")
    file(CONFIGURE OUTPUT "${list_source}" CONTENT
      "// The files of ${target} whose tests may start threads (its CMakeLists.txt).\nextern const char* const mirandelThreadedFiles;\nconst char* const mirandelThreadedFiles = \"|${threaded_names}\";\n")
    list(APPEND sources "${list_source}")
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} mirandel_test_main)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  mirandel_warnings(${target})
  mirandel_test_program_options(${target})
  # A test program's files are compiled a few at a time, as one unit
  # (CMake's unity build): GoogleTest's headers, half of what a test file
  # costs, are then read once for several files. The program has BATCHES
  # units (one unless its folder asks for more, at about eight files a
  # unit), and a hash of each file's own name picks its unit, so a new file
  # joins one unit and moves no other. No file's file-local names may clash
  # with another's in its folder, whichever unit each lands in: where a name
  # really differs from file to file (a module test's Rig, its `using C =
  # ...`), the file keeps its names in a namespace named after it; what is
  # the same lives in the folder's support headers. SEPARATE names a file to
  # compile on its own, outside every unit.
  if(MIRANDEL_TESTS_UNITY)
    if(NOT ARG_BATCHES)
      set(ARG_BATCHES 1)
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(source IN LISTS sources)
      get_filename_component(name "${source}" NAME)
      if(NOT name IN_LIST ARG_SEPARATE)
        string(MD5 hash "${name}")
        string(SUBSTRING "${hash}" 0 7 hash)
        math(EXPR unit "0x${hash} % ${ARG_BATCHES}")
        set_property(SOURCE "${source}" PROPERTY UNITY_GROUP "unit${unit}")
      endif()
    endforeach()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC warns of a fixture holding a file-local type once the file is
      # included into another rather than compiled as the main file.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # Reading GoogleTest's headers is half of what a test file costs. Clang
  # (the asan preset) reads them once per program from a precompiled
  # header; GCC's precompiled headers, debug information and all, take as
  # long to load as the headers take to read, so GCC reads them each time.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(except "")
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND ARG_LEFT_TO_X64)
      list(JOIN ARG_LEFT_TO_X64 ":" patterns)
      set(except --except "${patterns}")
    endif()
    add_test(NAME ${target}
      COMMAND "${PROJECT_SOURCE_DIR}/tools/gtest-whole" ${except} ${CMAKE_CROSSCOMPILING_EMULATOR}
        "$<TARGET_FILE:${target}>")
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${MIRANDEL_TEST_ENVIRONMENT}")
  elseif(MIRANDEL_TESTS_PER_SUITE)
    # The suites are read from the program once it is built, as
    # gtest_discover_tests reads its cases.
    set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${target}>" -D "OUTPUT=${listed}"
        -P "${PROJECT_SOURCE_DIR}/cmake/MirandelSuiteTests.cmake"
      BYPRODUCTS "${listed}" VERBATIM)
    set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    file(WRITE "${include}"
      "set(mirandel_test_environment [==[${MIRANDEL_TEST_ENVIRONMENT}]==])\n"
      "if(EXISTS \"${listed}\")\n"
      "  include(\"${listed}\")\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
  else()
    # Suites named *Concurrency carry the label `concurrency`, so that they
    # can be run on their own (ctest --preset tsan -L concurrency).
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_FILTER "-*Concurrency.*"
      PROPERTIES ${MIRANDEL_TEST_PROPERTIES})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_FILTER "*Concurrency.*"
      PROPERTIES ${MIRANDEL_TEST_PROPERTIES} LABELS concurrency)
  endif()
endfunction()
