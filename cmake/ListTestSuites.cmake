# Run at test time (cmake -P) by a test executable's include file: lists the
# executable's GoogleTest suites and writes one CTest test per suite.
#   -DEXE=<executable> -DNAME=<its target name> -DOUT=<file written>
#   -DWORKDIR=<folder the tests run in> -DTIMEOUT=<seconds per suite>
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${EXE} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${rc}):\n${listing}\n${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
set(enabled 0)
macro(quorel_end_suite)
  if(NOT suite STREQUAL "" AND enabled GREATER 0)
    set(test "${NAME}/${suite}")
    string(APPEND script "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
           "ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${TIMEOUT})\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    quorel_end_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(enabled 0)
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite "")
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
    math(EXPR enabled "${enabled} + 1")
  endif()
endforeach()
quorel_end_suite()
file(WRITE "${OUT}" "${script}")
