# Run by a test program's build (cmake -P): lists the program's GoogleTest
# suites and writes one CTest test per suite into OUTPUT, each running the
# program with that suite's filter. Suites named *Concurrency carry the
# label `concurrency`, as the per-case tests do.
#   PROGRAM      the test program
#   OUTPUT       the CTest file to write
# The file is included where `mirandel_test_environment` holds the tests'
# environment.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}): ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite is a line that does not start with a blank: "Suite." or, for a
  # typed or parameterised suite, "Prefix/Suite.  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script "add_test([=[${suite}.*]=] [==[${PROGRAM}]==] [=[--gtest_filter=${suite}.*]=])\n")
    set(labels "")
    if(suite MATCHES "Concurrency$")
      set(labels " LABELS concurrency")
    endif()
    string(APPEND script
      "set_tests_properties([=[${suite}.*]=] PROPERTIES ENVIRONMENT \"\${mirandel_test_environment}\"${labels})\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${script}")
