/* Preloaded in place of the C library's clock(): call n returns n * FAKE_CLOCK_STEP
   ticks, so a program reading the clock twice sees exactly that many ticks elapse. */
#include <stdlib.h>
#include <time.h>

clock_t clock(void)
{
    static long calls;
    const char* step = getenv("FAKE_CLOCK_STEP");
    return (clock_t)(calls++ * (step != NULL ? strtol(step, NULL, 10) : 0));
}
