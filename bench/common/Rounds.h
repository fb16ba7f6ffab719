// Rounds of a measured pair (ours and its peer, alternated in one run),
// idle or with every other core kept busy, reported as medians with their
// spread, not best-of-N. Wall time and the CPU time of all of the process's
// threads (a background fetch thread counts to the side that starts it).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

inline double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// nproc-1 spinning processes at this process's own priority while it
// lives: the measured side finds no idle core for a helper thread of its
// own. Processes rather than threads of this one, as on a machine busy with
// other programs: threads of the measured process would share its memory
// map, and every munmap would then interrupt all of them to flush their
// TLBs, a cost no other program's load brings. Spawned, not forked: a fork
// would make every page of this process copy-on-write, and the next run to
// write its old heap would pay a fault a page.
class BusyCores {
public:
    BusyCores()
    {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        // The loop looks for its parent now and then, so a bench that dies
        // leaves no spinner behind.
        const std::string loop = "while :; do i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; kill -0 "
            + std::to_string(getpid()) + " 2>/dev/null || exit 0; done";
        const char *argv[] = {"sh", "-c", loop.c_str(), nullptr};
        for (long i = 1; i < cores; ++i) {
            pid_t pid = 0;
            if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) == 0)
                children_.push_back(pid);
        }
    }
    ~BusyCores()
    {
        for (pid_t pid : children_)
            kill(pid, SIGKILL);
        for (pid_t pid : children_)
            waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

    int count() const { return int(children_.size()); }

private:
    std::vector<pid_t> children_;
};

struct Sample {
    double wall = 0;  // ms
    double cpu = 0;   // ms, every thread of the process
};

// Times f once: wall and the CPU time of all of this process's threads.
template<typename F>
Sample timeOnce(F &&f)
{
    const double cpu0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = clockMs(CLOCK_MONOTONIC);
    if constexpr (std::is_void_v<decltype(f())>)
        f();
    else
        benchmark::DoNotOptimize(f());
    const double wall = clockMs(CLOCK_MONOTONIC) - wall0;
    return {wall, clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0};
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

// One side's rounds and its peer's, taken in pairs.
struct Pairs {
    std::vector<Sample> ours, peer;

    Spread oursWall() const { return pick(ours, &Sample::wall); }
    Spread peerWall() const { return pick(peer, &Sample::wall); }
    Spread oursCpu() const { return pick(ours, &Sample::cpu); }
    Spread peerCpu() const { return pick(peer, &Sample::cpu); }
    // The ratio of each pair, ours against the peer's of the same round.
    Spread ratio(double Sample::*m) const
    {
        std::vector<double> r;
        for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
            r.push_back(peer[i].*m > 0 ? ours[i].*m / (peer[i].*m) : 0);
        return spread(r);
    }

private:
    static Spread pick(const std::vector<Sample> &v, double Sample::*m)
    {
        std::vector<double> x;
        for (const Sample &s : v)
            x.push_back(s.*m);
        return spread(x);
    }
};

// `rounds` pairs, the order of ours and the peer's turning every round so
// neither always runs second; each measured as a whole (setup is the
// callers' affair).
template<typename Ours, typename Peer>
Pairs measurePairs(int rounds, Ours &&ours, Peer &&peer)
{
    Pairs p;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) {
            p.peer.push_back(timeOnce(peer));
            p.ours.push_back(timeOnce(ours));
        } else {
            p.ours.push_back(timeOnce(ours));
            p.peer.push_back(timeOnce(peer));
        }
    }
    return p;
}

inline long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// For a profiler: with VELLOR_BENCH_ONLY=ours or peer one side runs alone
// (VELLOR_BENCH_BUSY adds the busy cores), each run printed with its page
// faults; returns false when the variable asks for neither.
template <class Ours, class Peer>
bool runOneSideIfAsked(const char *what, int rounds, Ours &&ours, Peer &&peer)
{
    const char *only = std::getenv("VELLOR_BENCH_ONLY");
    const bool oursAlone = only && std::strcmp(only, "ours") == 0;
    if (!oursAlone && !(only && std::strcmp(only, "peer") == 0))
        return false;
    std::optional<BusyCores> busy;
    if (std::getenv("VELLOR_BENCH_BUSY"))
        busy.emplace();
    for (int r = 0; r < rounds; ++r) {
        const long faults0 = minorFaults();
        const Sample t = oursAlone ? timeOnce(ours) : timeOnce(peer);
        std::printf("%s, %s: wall %.4g ms, cpu %.4g ms, %ld page faults\n", only, what, t.wall, t.cpu,
                    minorFaults() - faults0);
    }
    return true;
}

// The machine's load, printed with every figure taken on a shared machine.
inline std::string loadAverage()
{
    std::string s;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, f))
            s.assign(buf, strnlen(buf, sizeof buf));
        std::fclose(f);
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    // The first three numbers only.
    size_t cut = 0;
    for (int fields = 0; fields < 3 && cut != std::string::npos; ++fields)
        cut = s.find(' ', cut ? cut + 1 : 0);
    return cut == std::string::npos ? s : s.substr(0, cut);
}

inline const char *metText(bool met) { return met ? "met" : "NOT met"; }

// "what [idle|busy]: ours median [min–max] ms, peer median [min–max] ms,
// ratio (pair by pair) median [min–max], target, met" for wall time, and the
// same for CPU time; returns whether both targets are met. A CPU target of
// 0 prints CPU time without a target.
inline bool printPairs(const char *what, const char *mode, const Pairs &p, double wallTarget, double cpuTarget)
{
    const Spread ow = p.oursWall(), pw = p.peerWall(), rw = p.ratio(&Sample::wall);
    const Spread oc = p.oursCpu(), pc = p.peerCpu(), rc = p.ratio(&Sample::cpu);
    const bool wallMet = rw.median <= wallTarget, cpuMet = cpuTarget <= 0 || rc.median <= cpuTarget;
    std::printf("%s [%s, %zu rounds, load %s]\n", what, mode, p.ours.size(), loadAverage().c_str());
    std::printf("  wall: ours %.4g [%.4g-%.4g] ms, peer %.4g [%.4g-%.4g] ms; ratio %.2f [%.2f-%.2f] "
                "(target <= %.2f) %s\n",
                ow.median, ow.min, ow.max, pw.median, pw.min, pw.max, rw.median, rw.min, rw.max, wallTarget,
                metText(wallMet));
    if (cpuTarget > 0)
        std::printf("  cpu:  ours %.4g [%.4g-%.4g] ms, peer %.4g [%.4g-%.4g] ms; ratio %.2f [%.2f-%.2f] "
                    "(target <= %.2f) %s\n",
                    oc.median, oc.min, oc.max, pc.median, pc.min, pc.max, rc.median, rc.min, rc.max, cpuTarget,
                    metText(cpuMet));
    else
        std::printf("  cpu:  ours %.4g [%.4g-%.4g] ms, peer %.4g [%.4g-%.4g] ms; ratio %.2f [%.2f-%.2f]\n", oc.median,
                    oc.min, oc.max, pc.median, pc.min, pc.max, rc.median, rc.min, rc.max);
    return wallMet && cpuMet;
}

// The idle targets and the busy ones of one row: idle wall, busy wall, CPU.
struct Targets {
    double idle = 1.1, busy = 1.2, cpu = 1.25;
};

// Both modes of one row: `rounds` pairs idle, then as many with the other
// cores spinning; prints both and a RATIO line each, the pair-by-pair
// median.
struct IdleAndBusy {
    Pairs idle, busy;
    bool met = false;
};

template<typename Ours, typename Peer>
IdleAndBusy measureIdleAndBusy(const char *what, int rounds, Ours &&ours, Peer &&peer, Targets t = {})
{
    const Pairs idle = measurePairs(rounds, ours, peer);
    Pairs busy;
    int spinners = 0;
    {
        BusyCores cores;
        spinners = cores.count();
        busy = measurePairs(rounds, ours, peer);
    }
    char mode[64];
    std::snprintf(mode, sizeof mode, "busy, %d spinning processes", spinners);
    bool met = printPairs(what, "idle", idle, t.idle, t.cpu);
    met = printPairs(what, mode, busy, t.busy, t.cpu) && met;
    const double ri = idle.ratio(&Sample::wall).median, rb = busy.ratio(&Sample::wall).median;
    const double rci = idle.ratio(&Sample::cpu).median, rcb = busy.ratio(&Sample::cpu).median;
    std::printf("RATIO %s, idle: %.2f (target <= %.2f) %s\n", what, ri, t.idle, metText(ri <= t.idle));
    std::printf("RATIO %s, busy: %.2f (target <= %.2f) %s\n", what, rb, t.busy, metText(rb <= t.busy));
    if (t.cpu > 0)
        std::printf("RATIO %s, cpu idle: %.2f, cpu busy: %.2f (target <= %.2f) %s\n", what, rci, rcb, t.cpu,
                    metText(rci <= t.cpu && rcb <= t.cpu));
    else
        std::printf("cpu ratio %s, idle: %.2f, busy: %.2f (no target)\n", what, rci, rcb);
    std::fflush(stdout);
    return {idle, busy, met};
}

} // namespace bench
