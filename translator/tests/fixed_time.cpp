// Preloaded into the program by the demo comparison test. The calendar chip
// reads the host clock, and what the demo draws depends on it; with the clock
// standing still, two runs of the program see the same time and can be
// compared pixel for pixel.
#include <ctime>

extern "C" time_t time(time_t* out)
{
    const time_t fixed = 1614834367;  // 2021-03-04 05:06:07 UTC
    if (out)
        *out = fixed;
    return fixed;
}
