# fails_bench_cxx_stdlib(VAR): sets VAR to the C++ standard library that C++ compiled in the
# calling directory builds against: libstdc++, libc++, or unknown. It sees CMAKE_CXX_FLAGS and
# the build type's flags, a toolchain file, and the directory's compile and link options
# (add_compile_options, add_link_options, but for generator expressions). The library's
# package records it when it is built, and checks a project that finds it against it: the
# two libraries name their symbols apart, so code built on one does not link with the other.
# Options a project gives one target alone are seen only by the compiler, which the
# generated header fails_bench/cxx_stdlib.h stops.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

function(fails_bench_cxx_stdlib var)
  set(CMAKE_REQUIRED_QUIET ON)
  get_directory_property(compile_options COMPILE_OPTIONS)
  get_directory_property(link_options LINK_OPTIONS)
  list(FILTER compile_options EXCLUDE REGEX "\\$<")
  list(FILTER link_options EXCLUDE REGEX "\\$<")
  list(JOIN compile_options " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${link_options})
  if(CMAKE_BUILD_TYPE)
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
  endif()
  # A result for each compiler and set of flags, so that a project that changes them is
  # checked again rather than answered from its cache.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(inputs "${CMAKE_CXX_COMPILER}" "${CMAKE_CXX_FLAGS}" "${CMAKE_CXX_FLAGS_${config}}"
    ${compile_options} ${link_options})
  string(MD5 key "${inputs}")
  string(SUBSTRING ${key} 0 12 key)
  # Each library defines its macro in every header, <cstddef> included.
  check_cxx_source_compiles([[
#include <cstddef>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() { return 0; }]] FAILS_BENCH_STDLIB_IS_LIBCXX_${key})
  if(FAILS_BENCH_STDLIB_IS_LIBCXX_${key})
    set(${var} libc++ PARENT_SCOPE)
    return()
  endif()
  check_cxx_source_compiles([[
#include <cstddef>
#ifndef __GLIBCXX__
#error not libstdc++
#endif
int main() { return 0; }]] FAILS_BENCH_STDLIB_IS_LIBSTDCXX_${key})
  if(FAILS_BENCH_STDLIB_IS_LIBSTDCXX_${key})
    set(${var} libstdc++ PARENT_SCOPE)
  else()
    set(${var} unknown PARENT_SCOPE)
  endif()
endfunction()
