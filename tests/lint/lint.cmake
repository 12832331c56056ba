# clang-format --dry-run --Werror over the C and C++ files git knows in SOURCE.
# Usage: cmake -DGIT=git -DTOOL=clang-format -DSOURCE=... -P this file.
execute_process(COMMAND ${GIT} ls-files --cached --others --exclude-standard "*.cpp" "*.h" "*.c"
  WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE files RESULT_VARIABLE status)
string(REPLACE "\n" ";" files "${files}")
list(FILTER files EXCLUDE REGEX "^$")
if(NOT status EQUAL 0 OR NOT files)
  message(FATAL_ERROR "no files to check in ${SOURCE}")
endif()
execute_process(COMMAND ${TOOL} --dry-run --Werror ${files} WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "format check failed")
endif()
