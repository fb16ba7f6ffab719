// Opening the patient list of 100 000 generated patients the way the first
// connection does (cdsPatient over "select * from PATIENT" with the
// case-insensitive client index PATIENT_IND on the names) against a plain
// fetch of the same rows through Statement; prints the time ratio.

#include "bench/common/BestTime.h"
#include "core/TDatamod.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace platform::db;

namespace {

constexpr int kPatients = 100000;
Connection *g_db = nullptr;

void fill(Connection &db)
{
    const QStringList last{"Иванов", "петрова", "Сидоренко", "кузнецов", "Смирнова", "Яковлев", "Абрамов"};
    const QStringList first{"Иван", "Мария", "Пётр", "Анна", "Сергей"};
    const QStringList middle{"Иванович", "Петровна", "Сергеевич", "Андреевна", ""};
    TransactionGuard guard(db);
    Statement st(db, QStringLiteral("INSERT INTO PATIENT (IDP, KOD_PATIENT, SNILS_KOD, LAST_NAME, FIRST_NAME, "
                                    "MIDDLE_NAME, BIRTHDAY, GENDER, POLICY_NUM, HOUSE_NUMBER) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int r = 1; r <= kPatients; ++r) {
        Params p;
        p.append(r)
            .append(QString::number(r))
            .append(QStringLiteral("%1").arg(r * 7919 % 100000000000LL, 11, 10, QLatin1Char('0')))
            .append(last[r % last.size()] + QString::number(r % 997))
            .append(first[(r / 7) % first.size()])
            .append(middle[(r / 3) % middle.size()])
            .append(QDate(1930, 1, 1).addDays(r % 30000))
            .append(r % 2 ? QStringLiteral("М") : QStringLiteral("Ж"))
            .append(QString::number(6800000000000000LL + r))
            .append(r % 120);
        st.execute(p);
    }
    guard.commit();
}

qint64 plainFetch()
{
    Statement st(*g_db, QStringLiteral("select * from PATIENT"));
    st.execute();
    Row row;
    qint64 n = 0;
    while (st.fetch(row))
        ++n;
    return n;
}

qint64 openPatientList()
{
    ClientDataSet &p = *Datamod->cdsPatient;
    p.Close();
    p.Open();
    return p.RecordCount();
}

void BM_PlainFetch(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainFetch());
    state.SetItemsProcessed(state.iterations() * kPatients);
}
BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenPatientList(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(openPatientList());
    state.SetItemsProcessed(state.iterations() * kPatients);
}
BENCHMARK(BM_OpenPatientList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    {
        Connection filler(QStringLiteral("FILL"));
        filler.connect(mainDb.params());
        fill(filler);
    }

    QTemporaryDir home;
    {
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb.path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb.path());
    }
    QElapsedTimer connectTimer;
    connectTimer.start();
    auto dm = std::make_unique<TDatamod>(home.path());
    const double connectMs = double(connectTimer.nsecsElapsed()) / 1e6;
    if (!dm->IsConnected()) {
        std::fprintf(stderr, "%s\n", qPrintable(dm->LastConnectionError));
        return 1;
    }
    g_db = &dm->SQLConnection1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double plain = bestMs(plainFetch);
    const double list = bestMs(openPatientList);
    // The same open without the client index: what the sort costs.
    Datamod->cdsPatient->SetIndexName(QString());
    const double unindexed = bestMs(openPatientList);
    Datamod->cdsPatient->SetIndexName(QStringLiteral("PATIENT_IND"));
    std::printf("\nfirst connection with %d patients %.0f ms\n", kPatients, connectMs);
    std::printf("plain fetch %.1f ms, patient list open (indexed) %.1f ms, ratio %.2f\n", plain, list,
                list / plain);
    std::printf("patient list open without the index %.1f ms, ratio %.2f\n", unindexed, unindexed / plain);
    benchmark::Shutdown();
    g_db = nullptr;
    dm.reset();
    return 0;
}
