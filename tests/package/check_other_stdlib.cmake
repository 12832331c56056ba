# Builds consumers of the package under PREFIX, built with BUILT (its C++ library), with
# COMPILER (clang, whose -stdlib= chooses the library): each starts from -stdlib=BUILT in
# CMAKE_CXX_FLAGS and asks for -stdlib=OTHER in another of the ways CMake offers, and each must
# be refused with the reason. Where the option reaches the package's check when it is found
# (the cache, the build type's flags, a toolchain file, the directory's options so far),
# configuring stops; where it comes later, compiling stops, at the header in which the package
# records its library. Skips where COMPILER cannot build against OTHER.
# Usage: cmake -DSOURCE=... -DWORK=... -DPREFIX=... -DGENERATOR=... -DCOMPILER=...
#   -DBUILT=... -DOTHER=... -P this file.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(built_flag -stdlib=${BUILT})
set(flag -stdlib=${OTHER})
file(WRITE ${WORK}/probe.cpp "#include <string>\nint main() { return std::string().size(); }\n")
execute_process(COMMAND ${COMPILER} ${flag} probe.cpp -o probe WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message("skipped: ${COMPILER} ${flag} builds nothing here, so no project can be built against ${OTHER}")
  return()
endif()

string(REGEX REPLACE "[][+.*^$()|?\\\\]" "\\\\\\0" built_re "${BUILT}")
string(REGEX REPLACE "[][+.*^$()|?\\\\]" "\\\\\\0" other_re "${OTHER}")

# A consumer whose CMakeLists.txt gives BEFORE ahead of find_package, BETWEEN after it, and
# AFTER once its program is defined, configured with the arguments that follow (CMAKE_CXX_FLAGS
# -stdlib=BUILT unless they set it); STAGE is where it must be refused: configure or compile.
function(check_refused name stage before between after)
  set(dir ${WORK}/${name})
  file(WRITE ${dir}/toolchain.cmake "set(CMAKE_CXX_COMPILER ${COMPILER})
set(CMAKE_CXX_FLAGS_INIT \"${built_flag} ${flag}\")\n")
  file(WRITE ${dir}/src/CMakeLists.txt "cmake_minimum_required(VERSION 3.21)
project(other_stdlib_consumer LANGUAGES CXX)
${before}
find_package(fails_bench 2.0 CONFIG REQUIRED)
${between}
add_executable(consumer ${SOURCE}/consumer.cpp)
target_link_libraries(consumer PRIVATE fails_bench::fails_bench)
${after}
")
  string(REPLACE "@DIR@" "${dir}" arguments "${ARGN}")
  if(NOT arguments MATCHES "CMAKE_CXX_FLAGS=|CMAKE_TOOLCHAIN_FILE")
    list(APPEND arguments -DCMAKE_CXX_FLAGS=${built_flag})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${dir}/src -B ${dir}/build -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${PREFIX} ${arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(stage STREQUAL "configure")
    set(phrase "this project")
  else()
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: the consumer did not configure:\n${out}\n${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(phrase "this translation unit")
  endif()
  string(REGEX REPLACE "[ \t\n]+" " " said "${out} ${err}")
  if(status EQUAL 0)
    message(FATAL_ERROR "${name}: a project built against ${OTHER} got through the ${stage} "
      "step against the ${BUILT} package:\n${out}")
  endif()
  if(NOT said MATCHES "was built with ${built_re}, and ${phrase} builds with ${other_re}")
    message(FATAL_ERROR "${name}: the ${stage} step failed without saying why:\n${out}\n${err}")
  endif()
  message(STATUS "${name}: refused at the ${stage} step, as it should be")
endfunction()

# The last -stdlib= given is the one that counts, at compiling and at linking.
set(options "add_compile_options(${flag})\nadd_link_options(${flag})")
check_refused(cxx_flags configure "" "" "" "-DCMAKE_CXX_FLAGS=${built_flag} ${flag}")
check_refused(build_type_flags configure "" "" "" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 ${flag}")
check_refused(toolchain_file configure "" "" "" -DCMAKE_TOOLCHAIN_FILE=@DIR@/toolchain.cmake)
check_refused(compile_options configure "${options}" "" "")
check_refused(compile_options_later compile "" "${options}" "")
check_refused(target_options compile "" "" "target_compile_options(consumer PRIVATE ${flag})
target_link_options(consumer PRIVATE ${flag})")
