// A 16 384 x 60 sheet of numbers with a column of SUM formulas: fill,
// recalculate, store and load (.vts), then in the same run the .xlsx of the
// same workbook loaded, fully recalculated and stored by us and by the office
// suite (timed inside the suite by office-suite.sh), with the three ratios.
// Last, the first load of each file (.vts and .xlsx) in a new process against
// the same load repeated in this running process, alternated, with the ratio.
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
#include <vector>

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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Child side: one load of the file, its time in microseconds on stdout.
int loadOnce(const QString &path) {
  QElapsedTimer t;
  t.start();
  Workbook wb;
  int type = 0;
  if (!wb.Read(path, type)) return 1;
  const qint64 us = t.nsecsElapsed() / 1000;
  benchmark::DoNotOptimize(wb.NumberRC(kRows, kCols + 1));
  std::printf("%lld\n", us);
  return 0;
}

double loadHere(const QString &path) {
  QElapsedTimer t;
  t.start();
  Workbook wb;
  int type = 0;
  if (!wb.Read(path, type)) return -1;
  benchmark::DoNotOptimize(wb.NumberRC(kRows, kCols + 1));
  return t.nsecsElapsed() / 1e6;
}

// The child's load time in ms and the whole process's wall time in ms.
std::pair<double, double> loadInNewProcess(const QString &self, const QString &path) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(self, {QStringLiteral("--load-once"), path});
  if (!p.waitForFinished(10 * 60 * 1000) || p.exitCode() != 0) return {-1, -1};
  const double wall = t.nsecsElapsed() / 1e6;
  return {p.readAllStandardOutput().trimmed().toLongLong() / 1000.0, wall};
}

// The first load in a new process (timed inside it) against the same load
// repeated in this process, alternated.
void compareFirstLoad(const QString &self) {
  constexpr int kRounds = 7;
  QTemporaryDir dir;
  const QString vts = dir.filePath(QStringLiteral("bench.vts"));
  const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
  if (!filled().Write(vts, platform::sheet::kFileOwn) || !filled().Write(xlsx, platform::sheet::kFileExcel97)) {
    std::printf("first load: files not written\n");
    return;
  }
  std::printf("\nfirst load in a new process vs the same load repeated here (%d alternated rounds, medians)\n",
              kRounds);
  std::vector<double> ratios;
  for (const QString &path : {vts, xlsx}) {
    loadHere(path);  // warm the running process and the file cache
    std::vector<double> fresh, wall, here, pair;
    for (int k = 0; k < kRounds; ++k) {
      const auto [ms, w] = loadInNewProcess(self, path);
      const double h = loadHere(path);
      if (ms < 0 || h < 0) {
        std::printf("first load: %s not read\n", qPrintable(QFileInfo(path).fileName()));
        return;
      }
      fresh.push_back(ms);
      wall.push_back(w);
      here.push_back(h);
      pair.push_back(ms / std::max(h, 0.001));
    }
    const double r = median(pair);
    ratios.push_back(r);
    std::printf("%s: new process %.0f ms (whole process %.0f ms), running process %.0f ms, ratio %.2f [%.2f-%.2f]\n",
                qPrintable(QFileInfo(path).suffix()), median(fresh), median(wall), median(here), r,
                *std::min_element(pair.begin(), pair.end()), *std::max_element(pair.begin(), pair.end()));
  }
  std::printf("first load ratio new/running process (goal <= 1.5): vts %.2f, xlsx %.2f\n", ratios[0], ratios[1]);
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
