// How the timing programs keep the C library's heap management out of what they time.
#ifndef FAILS_BENCH_BENCH_KEEP_HEAP_H
#define FAILS_BENCH_BENCH_KEEP_HEAP_H

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace cost_study {

// Call in main before anything is timed. Every timed call frees the previous copy of the
// class outside its clock. Left to itself, glibc returns that memory to the kernel, and the
// timed region then pays a page fault for each page it takes back: about 34 a call for 2048
// students, tripling the time measured, and several times the split itself for a million.
// So no block is mapped on its own (a class of a million is larger than any threshold glibc
// allows) and freed memory is never trimmed, which leaves that setup cost out of the
// timing. Small blocks freed en masse (a class's homework) otherwise wait in glibc's fast
// bins, which hand them back last-freed first, scattered over the heap; the next reading of
// a class then misses the cache on nearly every allocation. Without fast bins they merge
// back into whole runs, handed out in address order.
inline void keep_freed_memory()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace cost_study

#endif
