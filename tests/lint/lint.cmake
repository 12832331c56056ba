# MODE=format: clang-format --dry-run --Werror over the C and C++ files git knows in SOURCE.
# MODE=tidy: clang-tidy, warnings as errors, over the library's sources, with BUILD's
# compile commands.
if(MODE STREQUAL "format")
  set(patterns "*.cpp" "*.h" "*.c")
  set(options --dry-run --Werror)
else()
  set(patterns "src/*.cpp")
  set(options -p ${BUILD} --quiet --warnings-as-errors=*)
endif()
execute_process(COMMAND ${GIT} ls-files --cached --others --exclude-standard ${patterns}
  WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE files RESULT_VARIABLE status)
string(REPLACE "\n" ";" files "${files}")
list(FILTER files EXCLUDE REGEX "^$")
if(NOT status EQUAL 0 OR NOT files)
  message(FATAL_ERROR "no files to check in ${SOURCE}")
endif()
execute_process(COMMAND ${TOOL} ${options} ${files} WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MODE} check failed")
endif()
