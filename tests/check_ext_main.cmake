# Runs the benchmark on the real clock and checks its whole report: 1000 lines "Test 52",
# then the elapsed time as a whole number. Usage: cmake -DPROGRAM=ext_main -P this file.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE report
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ext_main exited with ${status}: ${errors}")
endif()
string(REPEAT "Test 52\n" 1000 expected)
string(LENGTH "${expected}" length)
string(SUBSTRING "${report}" 0 ${length} head)
string(SUBSTRING "${report}" ${length} -1 tail)
if(NOT head STREQUAL expected OR NOT tail MATCHES "^[0-9]+\n$")
  message(FATAL_ERROR "ext_main: expected 1000 lines 'Test 52' and an elapsed time, got:\n${report}")
endif()
message(STATUS "ext_main printed 1000 lines 'Test 52' and the elapsed time ${tail}")
