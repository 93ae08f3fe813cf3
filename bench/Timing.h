// The benchmark's clocks: wall time of a step, and the processor time of the
// calling thread (the client's own work, without the proxy's thread and
// without the server).
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of the calling thread, to the nanosecond (the
// kernel's per-thread clock, not the tick-counted rusage, so that a few
// microseconds of work per row add up rightly).
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The middle of a set of measures (the mean of the two middle ones for an
// even count), 0 for none: a pause of the machine in one of them says
// nothing of the rest.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
