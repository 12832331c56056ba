# fails_bench_cxx_stdlib(VAR): sets VAR to the C++ standard library that this project's C++
# compiler and CMAKE_CXX_FLAGS build against: libstdc++, libc++, or unknown. The library's
# package records it when it is built, and checks a project that finds it against it: the
# two libraries name their symbols apart, so code built on one does not link with the other.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

function(fails_bench_cxx_stdlib var)
  set(CMAKE_REQUIRED_QUIET ON)
  # Each library defines its macro in every header, <cstddef> included.
  check_cxx_source_compiles([[
#include <cstddef>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() { return 0; }]] FAILS_BENCH_STDLIB_IS_LIBCXX)
  if(FAILS_BENCH_STDLIB_IS_LIBCXX)
    set(${var} libc++ PARENT_SCOPE)
    return()
  endif()
  check_cxx_source_compiles([[
#include <cstddef>
#ifndef __GLIBCXX__
#error not libstdc++
#endif
int main() { return 0; }]] FAILS_BENCH_STDLIB_IS_LIBSTDCXX)
  if(FAILS_BENCH_STDLIB_IS_LIBSTDCXX)
    set(${var} libstdc++ PARENT_SCOPE)
  else()
    set(${var} unknown PARENT_SCOPE)
  endif()
endfunction()
