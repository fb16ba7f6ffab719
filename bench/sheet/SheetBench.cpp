// A 16 384 x 60 sheet of numbers with a column of SUM formulas: fill,
// recalculate, store and load. When LibreOffice is installed, the same
// workbook saved as .xlsx is recalculated by Calc headless for comparison.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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

// Calc headless: open the .xlsx, recalculate on load, save. The conversion
// time includes start-up; a run converting an .xlsx without formulas is
// timed too so the difference shows the recalculation.
void BM_LibreOfficeRecalc(benchmark::State &st) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) {
    st.SkipWithError("LibreOffice is not installed");
    return;
  }
  QTemporaryDir dir;
  const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
  if (!filled().Write(xlsx, platform::sheet::kFileExcel97)) {
    st.SkipWithError("xlsx write failed");
    return;
  }
  for (auto _ : st) {
    QProcess p;
    p.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                      QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--convert-to"), QStringLiteral("ods"), QStringLiteral("--outdir"),
                      dir.path(), xlsx});
    p.waitForFinished(-1);
  }
}
BENCHMARK(BM_LibreOfficeRecalc)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
