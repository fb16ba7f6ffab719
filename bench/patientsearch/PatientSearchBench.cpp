// The main window's quick search (the routines the window calls) over a
// generated list of 100 000 patients ordered by the case-insensitive name
// index, as the patient list is: by the first letters of a surname and by
// code, against a plain scan of the same texts in a vector. Prints the
// times of a worst case (the match near the end of the list, or none).

#include "bench/common/BestTime.h"
#include "patients/PatientQuickSearch.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/IndexDef.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

using namespace platform::db;

namespace {

constexpr int kPatients = 100000;
ClientDataSet *g_list = nullptr;
QVector<QString> g_fio, g_codes;

ColumnInfo col(const char *name, FieldType type, int size = 0) { return makeColumn(name, type, size); }

void fill(ClientDataSet &ds)
{
    const QStringList last{"Иванов", "петрова", "Сидоренко", "кузнецов", "Смирнова", "Абрамов", "Жуков"};
    const QStringList first{"Иван", "Мария", "Пётр", "Анна", "Сергей"};
    const QStringList middle{"Иванович", "Петровна", "Сергеевич", "Андреевна", ""};
    QVector<Row> rows;
    rows.reserve(kPatients);
    for (int r = 1; r <= kPatients; ++r) {
        const QString l = last[r % last.size()] + QString::number(r % 997);
        const QString f = first[(r / 7) % first.size()];
        const QString m = middle[(r / 3) % middle.size()];
        const QString fio = l + QLatin1Char(' ') + f.left(1) + QLatin1Char('.') + m.left(1) + QLatin1Char('.');
        rows.push_back({r, QString::number(r * 7 % 1000003), l, f, m, fio, QDate(1930, 1, 1).addDays(r % 30000),
                        QStringLiteral("ул. Ленина, %1").arg(r % 120), 5});
    }
    ds.LoadData({col("IDP", FieldType::Integer), col("KOD_PATIENT", FieldType::String, 15),
                 col("LAST_NAME", FieldType::String, 40), col("FIRST_NAME", FieldType::String, 40),
                 col("MIDDLE_NAME", FieldType::String, 40), col("FIO", FieldType::String, 60),
                 col("BIRTHDAY", FieldType::Date), col("FULL_ADDRESS", FieldType::String, 150),
                 col("MY_HOSPITAL_KOD", FieldType::Integer)},
                rows);
    ds.AddIndex(QStringLiteral("PATIENT_IND"), QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME"), IxCaseInsensitive);
    ds.SetIndexName(QStringLiteral("PATIENT_IND"));
    ds.First();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        g_fio << ds.FieldByName(QStringLiteral("FIO")).AsString();
        g_codes << ds.FieldByName(QStringLiteral("KOD_PATIENT")).AsString();
    }
    ds.First();
}

// The raw work: the first text in order beginning with the prefix.
int plainScan(const QVector<QString> &texts, const QString &prefix)
{
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i].startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

// "Смирнова99…" sorts near the end of the list; "Щ" matches nothing.
const QString kLateSurname = QStringLiteral("смирнова99");
const QString kNoSurname = QStringLiteral("щ");
QString lateCode() { return g_codes.last(); }

void BM_SurnameLate(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LocatePatientByName(*g_list, kLateSurname));
}
BENCHMARK(BM_SurnameLate)->Unit(benchmark::kMillisecond);

void BM_SurnameNone(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LocatePatientByName(*g_list, kNoSurname));
}
BENCHMARK(BM_SurnameNone)->Unit(benchmark::kMillisecond);

void BM_CodeExactLate(benchmark::State &state)
{
    const QString code = lateCode();
    for (auto _ : state)
        benchmark::DoNotOptimize(LocatePatientByCode(*g_list, code));
}
BENCHMARK(BM_CodeExactLate)->Unit(benchmark::kMillisecond);

void BM_CodeNone(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LocatePatientByCode(*g_list, QStringLiteral("x")));
}
BENCHMARK(BM_CodeNone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ClientDataSet list;
    fill(list);
    g_list = &list;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double plainLate = bestMs([] { return plainScan(g_fio, kLateSurname); }, 5);
    const double late = bestMs([] { return LocatePatientByName(*g_list, kLateSurname); }, 5);
    const double none = bestMs([] { return LocatePatientByName(*g_list, kNoSurname); }, 5);
    const double plainCode = bestMs([] { return plainScan(g_codes, QStringLiteral("x")); }, 5);
    const double codeLate = bestMs([] { return LocatePatientByCode(*g_list, lateCode()); }, 5);
    const double codeNone = bestMs([] { return LocatePatientByCode(*g_list, QStringLiteral("x")); }, 5);
    std::printf("\n%d patients in name order\n", kPatients);
    std::printf("surname, match at the end: %.2f ms (plain scan %.2f ms, ratio %.1f)\n", late, plainLate,
                late / plainLate);
    std::printf("surname, no match: %.2f ms\n", none);
    std::printf("code, exact match at the end: %.2f ms; no match: %.2f ms "
                "(plain scan %.2f ms, ratio %.1f)\n",
                codeLate, codeNone, plainCode, codeNone / plainCode);
    benchmark::Shutdown();
    return 0;
}
