# Configures the consumer in SOURCE against the package under PREFIX, built with BUILT (its
# C++ library), with COMPILER and FLAGS that build against OTHER instead, and checks that
# configuring stops and says so. Skips where COMPILER cannot build against OTHER.
# Usage: cmake -DSOURCE=... -DWORK=... -DPREFIX=... -DGENERATOR=... -DCOMPILER=...
#   -DFLAGS=... -DBUILT=... -DOTHER=... -P this file.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include <string>\nint main() { return std::string().size(); }\n")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${COMPILER} ${flags} probe.cpp -o probe WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message("skipped: ${COMPILER} ${FLAGS} builds nothing here, so no project can be built against ${OTHER}")
  return()
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${COMPILER} "-DCMAKE_CXX_FLAGS=${FLAGS}" -DCMAKE_PREFIX_PATH=${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\n]+" " " said "${out} ${err}")
string(REGEX REPLACE "[][+.*^$()|?\\\\]" "\\\\\\0" built_re "${BUILT}")
string(REGEX REPLACE "[][+.*^$()|?\\\\]" "\\\\\\0" other_re "${OTHER}")
if(status EQUAL 0)
  message(FATAL_ERROR "a project built against ${OTHER} configured against the ${BUILT} package:\n${out}")
endif()
if(NOT said MATCHES "was built with ${built_re}, and this project builds with ${other_re}")
  message(FATAL_ERROR "configuring against the other C++ library failed without saying why:\n${out}\n${err}")
endif()
message(STATUS "refused, as it should be: ${err}")
