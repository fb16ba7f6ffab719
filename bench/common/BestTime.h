// The best of `runs` wall-clock runs, in milliseconds: the ratios the
// benchmarks print compare best against best, so a busy machine's outliers
// do not decide them.
#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

#include <type_traits>

template<typename F>
double bestMs(F f, int runs = 3)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if constexpr (std::is_void_v<decltype(f())>)
            f();
        else
            benchmark::DoNotOptimize(f());
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}
