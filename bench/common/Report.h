// How every benchmark prints its comparison with the client library's raw
// path: a scaling line per size where size matters, and its ratio last.
#pragma once

#include <cstdio>
#include <vector>

struct ScalePoint {
    int rows;
    double ours;  // ms
    double raw;   // ms
};

inline void printScaling(const char *what, const std::vector<ScalePoint> &points)
{
    std::printf("scaling, %s:", what);
    for (const ScalePoint &p : points)
        std::printf("  %d rows %.4g ms / raw %.4g ms (%.2fx)", p.rows, p.ours, p.raw, p.ours / p.raw);
    std::printf("\n");
}

inline void printComparison(const char *what, double ours, double raw)
{
    std::printf("%s: %.4f ms, raw client path %.4f ms, ratio %.2f\n", what, ours, raw, ours / raw);
}

// The last line of a benchmark's output.
inline void printRatio(const char *what, double ratio, double target)
{
    std::printf("RATIO %s: %.2f (target <= %.2f) %s\n", what, ratio, target, ratio <= target ? "met" : "NOT met");
}
