# Configures the consumer in SOURCE against the package under PREFIX as on a machine without
# libzip and expat (find_package told to find neither), and checks that the package names
# both, each with the Debian package that provides it, and not zlib, which is there.
# Usage: cmake -DSOURCE=... -DWORK=... -DPREFIX=... -DGENERATOR=... -DCOMPILER=... -P this file.
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_DISABLE_FIND_PACKAGE_LibZip=ON -DCMAKE_DISABLE_FIND_PACKAGE_EXPAT=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\n]+" " " said "${out} ${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the package was found without libzip and expat:\n${out}")
endif()
if(NOT said MATCHES "not found: libzip \\(libzip-dev\\), expat \\(libexpat1-dev\\)\\."
    OR said MATCHES "zlib1g-dev")
  message(FATAL_ERROR "the missing libraries were not named with their packages:\n${out}\n${err}")
endif()
message(STATUS "named, as it should be: ${err}")
