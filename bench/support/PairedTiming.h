#pragma once
// A path timed beside its reference in the same run: the two are taken in
// turn, each repetition timed by the CPU time of the calling thread (on a
// machine busy with other work, wall time mostly measures the scheduler),
// and the medians and their ratio reported as the benchmark's counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace vyla_bench {

template <class F>
double ElapsedMs(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time the calling thread spends in f.
template <class F>
double CpuMs(F &&f)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

inline double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TPairedMedians {
    double Path = 0;      // ms
    double Reference = 0; // ms
    double Ratio() const { return Reference > 0 ? Path / Reference : 0; }
};

// Runs path and reference `repetitions` times each, alternating, after one
// untimed round of each (caches, first-touch page faults).
template <class P, class R>
TPairedMedians PairedMedians(int repetitions, P &&path, R &&reference)
{
    path();
    reference();
    std::vector<double> p, r;
    for (int i = 0; i < repetitions; ++i) {
        p.push_back(CpuMs(path));
        r.push_back(CpuMs(reference));
    }
    return {MedianOf(p), MedianOf(r)};
}

// The medians and the ratio as counters: "<name>_ms", "ref_ms", "ratio".
inline void Report(benchmark::State &state, const TPairedMedians &m, const std::string &name = "path")
{
    state.counters[name + "_ms"] = m.Path;
    state.counters["ref_ms"] = m.Reference;
    state.counters["ratio"] = m.Ratio();
}

} // namespace vyla_bench
