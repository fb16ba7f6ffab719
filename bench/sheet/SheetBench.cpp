// A 16 384 x 60 sheet of numbers with a column of SUM formulas: fill,
// recalculate, store and load (.vts), then in the same run the .xlsx of the
// same workbook loaded, fully recalculated and stored by us and by the office
// suite (timed inside the suite by office-suite.sh), with the three ratios.
// Last, the first load of each file (.vts and .xlsx) in a new process against
// the same load repeated in this running process, in alternated pairs, idle
// and with the other cores busy, with the ratios and the page faults.
// "--first-load" runs only that comparison; "--make-files DIR" writes the two
// files there (for a profiler's "--load-once FILE").

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "bench/common/Rounds.h"
#include "platform/sheet/Workbook.h"

using platform::sheet::Workbook;

namespace {

constexpr int kRows = 16384, kCols = 60;

void fill(Workbook &wb) {
  wb.SetAutoRecalc(false);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) wb.SetNumberRC(r, c, r * 0.5 + c);
    wb.SetFormulaRC(r, kCols + 1, QStringLiteral("SUM(A%1:BH%1)").arg(r));
  }
}

Workbook &filled() {
  static Workbook wb;
  static bool done = false;
  if (!done) { fill(wb); done = true; }
  return wb;
}

void BM_Fill(benchmark::State &st) {
  for (auto _ : st) {
    Workbook wb;
    fill(wb);
    benchmark::DoNotOptimize(wb.NumberRC(kRows, kCols + 1));
  }
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Recalc(benchmark::State &st) {
  Workbook &wb = filled();
  for (auto _ : st) {
    wb.Recalc();
    benchmark::DoNotOptimize(wb.NumberRC(kRows, kCols + 1));
  }
}
BENCHMARK(BM_Recalc)->Unit(benchmark::kMillisecond);

void BM_Store(benchmark::State &st) {
  Workbook &wb = filled();
  QByteArray blob;
  for (auto _ : st) {
    blob = wb.WriteToBlob();
    benchmark::DoNotOptimize(blob.data());
  }
  const double raw = double(kRows) * kCols * sizeof(double);
  st.counters["bytes"] = double(blob.size());
  st.counters["ratio_to_raw"] = blob.size() / raw;
}
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State &st) {
  const QByteArray blob = filled().WriteToBlob();
  for (auto _ : st) {
    Workbook wb;
    if (!wb.ReadFromBlob(blob)) st.SkipWithError("read failed");
    benchmark::DoNotOptimize(wb.NumberRC(1, 1));
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace

// Our load, recalculation and store of the .xlsx against the office
// suite's, in one run on the same file.
void compareWithOfficeSuite() {
  QTemporaryDir dir;
  const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
  QElapsedTimer t;
  t.start();
  if (!filled().Write(xlsx, platform::sheet::kFileExcel97)) {
    std::printf("xlsx write failed\n");
    return;
  }
  const qint64 ourStore = t.elapsed();
  const qint64 xlsxSize = QFileInfo(xlsx).size();
  const qint64 vtsSize = filled().WriteToBlob().size();
  Workbook wb;
  int type = 0;
  t.restart();
  if (!wb.Read(xlsx, type)) {
    std::printf("xlsx read failed\n");
    return;
  }
  const qint64 ourLoad = t.elapsed();
  t.restart();
  wb.Recalc();
  const qint64 ourRecalc = t.elapsed();
  std::printf("\nxlsx %lld bytes, vts %lld bytes: vts/xlsx size %.2f\n", xlsxSize, vtsSize, double(vtsSize) / xlsxSize);
  std::printf("ours: load %lld ms, full recalculation %lld ms, store %lld ms\n", ourLoad, ourRecalc, ourStore);

  QProcess p;
  p.start(QStringLiteral(VELLOR_OFFICE_SUITE_SCRIPT), {xlsx});
  if (!p.waitForFinished(30 * 60 * 1000) || p.exitCode() != 0) {
    std::printf("office suite not measured: %s\n", p.readAllStandardError().trimmed().constData());
    return;
  }
  const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  QMap<QString, double> suite;
  for (const QString &kv : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    suite.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1).toDouble());
  std::printf("office suite: load %.0f ms, full recalculation %.0f ms, store %.0f ms\n", suite["load_ms"],
              suite["recalc_ms"], suite["store_ms"]);
  auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / std::max(theirs, 1.0) : 0.0; };
  std::printf("ratios ours/suite (below 1: we are faster): load %.2f, recalculation %.2f, store %.2f\n",
              ratio(ourLoad, suite["load_ms"]), ratio(std::max<qint64>(ourRecalc, 1), suite["recalc_ms"]),
              ratio(ourStore, suite["store_ms"]));
}

namespace {

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Child side: one load of the file; its time in microseconds and the minor
// page faults it took, on stdout.
int loadOnce(const QString &path) {
  const long faults = minorFaults();
  QElapsedTimer t;
  t.start();
  Workbook wb;
  int type = 0;
  if (!wb.Read(path, type)) return 1;
  const qint64 us = t.nsecsElapsed() / 1000;
  benchmark::DoNotOptimize(wb.NumberRC(kRows, kCols + 1));
  std::printf("%lld %ld\n", us, minorFaults() - faults);
  return 0;
}

struct Load {
  double ms = -1, wall = -1;  // the load; the whole process around it (new process only)
  double faults = 0;          // minor page faults of the load
};

Load loadHere(const QString &path) {
  const long faults = minorFaults();
  QElapsedTimer t;
  t.start();
  Workbook wb;
  int type = 0;
  if (!wb.Read(path, type)) return {};
  benchmark::DoNotOptimize(wb.NumberRC(kRows, kCols + 1));
  const double ms = t.nsecsElapsed() / 1e6;
  return {ms, ms, double(minorFaults() - faults)};
}

Load loadInNewProcess(const QString &self, const QString &path) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(self, {QStringLiteral("--load-once"), path});
  if (!p.waitForFinished(10 * 60 * 1000) || p.exitCode() != 0) return {};
  const double wall = t.nsecsElapsed() / 1e6;
  const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
  if (out.size() != 2) return {};
  return {out[0].toLongLong() / 1000.0, wall, out[1].toDouble()};
}

// The first load in a new process (timed inside it) against the same load
// repeated in this process, in alternated pairs, idle and then with the
// other cores spinning; returns whether every ratio met its target.
bool compareFirstLoad(const QString &self) {
  constexpr int kRounds = 7;
  constexpr double kTarget = 1.5;
  QTemporaryDir dir;
  const QString vts = dir.filePath(QStringLiteral("bench.vts"));
  const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
  if (!filled().Write(vts, platform::sheet::kFileOwn) || !filled().Write(xlsx, platform::sheet::kFileExcel97)) {
    std::printf("first load: files not written\n");
    return false;
  }
  std::printf("\nfirst load in a new process vs the same load repeated here (%d alternated pairs per mode)\n",
              kRounds);
  bool met = true;
  for (const bool busy : {false, true}) {
    for (const QString &path : {vts, xlsx}) {
      std::unique_ptr<bench::BusyCores> cores(busy ? new bench::BusyCores : nullptr);
      loadHere(path);  // warm the running process and the file cache
      std::vector<double> fresh, wall, here, pair, freshFaults, hereFaults;
      for (int k = 0; k < kRounds; ++k) {
        Load a, b;
        if (k % 2) {
          b = loadHere(path);
          a = loadInNewProcess(self, path);
        } else {
          a = loadInNewProcess(self, path);
          b = loadHere(path);
        }
        if (a.ms < 0 || b.ms < 0) {
          std::printf("first load: %s not read\n", qPrintable(QFileInfo(path).fileName()));
          return false;
        }
        fresh.push_back(a.ms);
        wall.push_back(a.wall);
        here.push_back(b.ms);
        pair.push_back(a.ms / std::max(b.ms, 0.001));
        freshFaults.push_back(a.faults);
        hereFaults.push_back(b.faults);
      }
      char mode[64];
      std::snprintf(mode, sizeof mode, busy ? "busy, %d spinning processes" : "idle", cores ? cores->count() : 0);
      const QByteArray kind = QFileInfo(path).suffix().toUtf8();
      const bench::Spread f = bench::spread(fresh), w = bench::spread(wall), h = bench::spread(here);
      const bench::Spread r = bench::spread(pair), ff = bench::spread(freshFaults), hf = bench::spread(hereFaults);
      std::printf("%s [%s, load %s]\n", kind.constData(), mode, bench::loadAverage().c_str());
      std::printf("  new process %.0f [%.0f-%.0f] ms (whole process %.0f ms), %.0f minor faults; "
                  "running process %.0f [%.0f-%.0f] ms, %.0f minor faults\n",
                  f.median, f.min, f.max, w.median, ff.median, h.median, h.min, h.max, hf.median);
      std::printf("RATIO first load %s, %s: %.2f [%.2f-%.2f] (target <= %.2f) %s\n", kind.constData(),
                  busy ? "busy" : "idle", r.median, r.min, r.max, kTarget, bench::metText(r.median <= kTarget));
      std::fflush(stdout);
      met = met && r.median <= kTarget;
    }
  }
  return met;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) {
    QCoreApplication app(argc, argv);
    return loadOnce(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  if (argc == 3 && std::strcmp(argv[1], "--make-files") == 0) {
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    return filled().Write(dir.filePath(QStringLiteral("bench.vts")), platform::sheet::kFileOwn) &&
                   filled().Write(dir.filePath(QStringLiteral("bench.xlsx")), platform::sheet::kFileExcel97)
               ? 0
               : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--first-load") == 0) {
    compareFirstLoad(self);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  compareWithOfficeSuite();
  compareFirstLoad(self);
  return 0;
}
