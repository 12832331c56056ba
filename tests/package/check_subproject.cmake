# Configures the consumer in SOURCE with the library's source tree LIBRARY as its subproject,
# added with FetchContent when FETCH is on and with add_subdirectory otherwise: the parent
# checks as it configures which targets it got. With BUILD on, also builds it on two jobs
# (ctest --build-and-test would build on one) and runs its tests.
# Usage: cmake -DSOURCE=... -DLIBRARY=... -DWORK=... -DGENERATOR=... -DC_COMPILER=...
#   -DCOMPILER=... -DFLAGS=... [-DFETCH=ON] [-DBUILD=ON] -P this file.
file(REMOVE_RECURSE ${WORK})
# Unoptimised, and as a unity build, which a parent's CMAKE_UNITY_BUILD makes of the library
# too: what it checks is which targets a parent gets and that they link, and the library it
# builds again compiles in less than half the time, its standard headers parsed once a batch.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${COMPILER}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" -DCMAKE_BUILD_TYPE= -DCMAKE_UNITY_BUILD=ON
    -DFAILS_BENCH_SOURCE=${LIBRARY} -DFAILS_BENCH_FETCH=${FETCH}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent project did not configure")
endif()
if(NOT BUILD)
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} -j 2 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent project did not build")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --output-on-failure WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the parent project's tests failed")
endif()
