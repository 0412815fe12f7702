#pragma once
// What every benchmark shares: rounds that alternate between the real code and its baseline,
// the median of each, and the table they print. A row reads
//   case  ns/op  baseline  ratio  target
// with the ratio as the median of the rounds' own ratios: these machines are shared and noisy,
// and a round's two sides run close together in time. Neither side inherits the other's
// processor state: the vector registers' upper halves are cleared before each side, and the
// side that runs first changes every round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bench {

#if defined(__x86_64__)
__attribute__((target("avx"))) inline void zero_upper_ymm()
{
    _mm256_zeroupper();
}
#endif

// AVX code that leaves the upper halves of the YMM registers dirty makes the SSE code that runs
// next several times slower: without this, one side would pay for the other's leftovers.
inline void clear_vector_state()
{
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        zero_upper_ymm();
#endif
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall-clock seconds that f() takes.
template <class F>
double seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void print_header()
{
    std::printf("%-36s %12s %12s %8s  %s\n", "case", "ns/op", "baseline", "ratio", "target");
}

// target: the ratio (or time) we hold ourselves to, or "" for none.
inline void print_row(const char* name, double ns, double baseline_ns, double ratio, const char* target)
{
    std::printf("%-36s %12.1f %12.1f %7.2fx  %s\n", name, ns, baseline_ns, ratio, target);
}

// Runs `real` and `baseline` (each returning the seconds it measured) in `rounds` rounds, the
// real side first in even rounds and second in odd ones, and prints one row, in nanoseconds per
// one of the `units` operations each side runs. Warming up is the caller's: what it takes
// differs from bench to bench.
template <class Real, class Baseline>
void compare(const char* name, const char* target, int rounds, double units, Real&& real, Baseline&& baseline)
{
    std::vector<double> real_times, baseline_times, ratios;
    for (int round = 0; round < rounds; ++round) {
        double r = 0, b = 0;
        if (round % 2 == 0) {
            clear_vector_state();
            r = real();
            clear_vector_state();
            b = baseline();
        } else {
            clear_vector_state();
            b = baseline();
            clear_vector_state();
            r = real();
        }
        real_times.push_back(r);
        baseline_times.push_back(b);
        ratios.push_back(r / b);
    }
    print_row(name, median(real_times) / units * 1e9, median(baseline_times) / units * 1e9, median(ratios), target);
}

} // namespace bench
