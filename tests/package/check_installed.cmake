# Checks what an install put in place: under PREFIX, the public headers of SOURCE's
# include/fails_bench and the generated cxx_stdlib.h, and nothing else there; grade_class but
# not the benchmark; and the package files. Usage: cmake -DPREFIX=... -DSOURCE=... -P this file.
file(GLOB public RELATIVE ${SOURCE}/include/fails_bench ${SOURCE}/include/fails_bench/*)
list(APPEND public cxx_stdlib.h)
file(GLOB installed RELATIVE ${PREFIX}/include/fails_bench ${PREFIX}/include/fails_bench/*)
list(SORT public)
list(SORT installed)
if(NOT public STREQUAL installed)
  message(FATAL_ERROR "installed headers: ${installed}\npublic headers: ${public}")
endif()
foreach(f bin/grade_class lib/cmake/fails_bench/fails_bench-config.cmake
    lib/cmake/fails_bench/fails_bench-config-version.cmake
    lib/cmake/fails_bench/fails_bench-targets.cmake lib/cmake/fails_bench/fails_bench-stdlib.cmake
    lib/cmake/fails_bench/FindLibZip.cmake lib/libfails_bench.a)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "${f} was not installed")
  endif()
endforeach()
file(GLOB programs RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
if(NOT programs STREQUAL "grade_class")
  message(FATAL_ERROR "installed programs: ${programs}; expected grade_class alone")
endif()
