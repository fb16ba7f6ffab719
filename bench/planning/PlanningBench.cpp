// "Контингент ДОГВН и ПМО" of the planning panel over 100 000 generated
// patients, a fifth of them marked for the plan year already: the walk
// over the loaded list with its compared per-row writes, against one plain
// UPDATE per changed row of the same rows, in one transaction, through the
// client library. Before each run the marks are put back untimed and the
// list read again. Prints the ratio last.

#include "bench/common/BenchDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "bench/common/BestTime.h"
#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "patients/PlanningRoutines.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace platform::db;

namespace {

constexpr int kPatients = 100000;
constexpr int kClinic = 151;

QDate birthdayOf(int r) { return QDate(1930, 1, 1).addDays((qint64(r) * 7919) % 33000); }

struct Marks
{
    QString year, quarter, month;
    int kind = 0, scheme = 0;
};

// What the contingent gives an attached living patient, or nothing for a child.
std::optional<Marks> marksOf(int r, int planYear)
{
    const QDate b = birthdayOf(r);
    const int age = planYear - b.year();
    if (age < 18)
        return std::nullopt;
    const bool full = PlanningRoutines::IsDispanserisationAge(age);
    return Marks{QString::number(planYear), PlanningRoutines::BirthQuarter(b.month()), QString::number(b.month()),
                 full ? 3 : 4, full ? 2 : 0};
}

void fill(Connection &db, int planYear)
{
    TransactionGuard guard(db);
    Statement st(db, QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, BIRTHDAY, GENDER, "
                                    "MY_HOSPITAL_KOD, UPDATE_DATE, IS_DEAD, WORK_CONDITION6, WORK_CONDITION5, "
                                    "WORK_CONDITION4, IS_PREG, IS_MI) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"));
    const QStringList last{"Иванов", "Петрова", "Сидоренко", "Кузнецов", "Смирнова", "Яковлев", "Абрамов"};
    for (int r = 1; r <= kPatients; ++r) {
        Params p;
        p.append(r)
            .append(last[r % last.size()] + QString::number(r % 997))
            .append(QStringLiteral("Имя"))
            .append(birthdayOf(r))
            .append(r % 2 ? QStringLiteral("Мужской") : QStringLiteral("Женский"))
            .append(kClinic)
            .append(QDate(2024, 6, 1));
        const auto marks = r % 5 == 0 ? marksOf(r, planYear) : std::nullopt;
        if (marks)
            p.append(marks->year).append(marks->quarter).append(marks->month).append(marks->kind).append(marks->scheme);
        else
            p.append(QVariant()).append(QVariant()).append(QVariant()).append(0).append(0);
        st.execute(p);
    }
    platform::db::testing::byHand(db, QStringLiteral("update SYSTEM_OPTIONS set LAST_UPDATE_DATE = '2024-01-01'"));
    guard.commit();
}

// The four fifths unmarked again, and the old versions that leaves
// collected by a full read, so neither side pays for them.
void reset(Connection &db)
{
    platform::db::testing::byHand(db, QStringLiteral("UPDATE PATIENT SET WORK_CONDITION6 = NULL, WORK_CONDITION5 = NULL, "
                              "WORK_CONDITION4 = NULL, IS_PREG = 0, IS_MI = 0 WHERE MOD(IDP, 5) <> 0"));
    db.scalar(QStringLiteral("select count(*) from PATIENT where WORK_CONDITION3 is null"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    const int planYear = PlanningRoutines::PlanYear(QDate::currentDate());

    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    Connection filler(QStringLiteral("FILL"));
    filler.connect(mainDb.params());
    fill(filler, planYear);
    auto dm = bench::openDatamod(home.path(), mainDb.path(), tabDb.path());
    CurrentLpuCode = kClinic;
    ClientDataSet &list = *dm->cdsPatient;

    // The rows the walk changes: every adult of the four unmarked fifths.
    std::vector<std::pair<int, Marks>> changed;
    for (int r = 1; r <= kPatients; ++r)
        if (r % 5 != 0)
            if (const auto m = marksOf(r, planYear))
                changed.emplace_back(r, *m);

    rawfb::Attachment a(mainDb.params());
    const auto plain = [&] {
        rawfb::Transaction t(a);
        rawfb::Prepared st(a, t,
                           "UPDATE PATIENT SET WORK_CONDITION6 = ?, WORK_CONDITION5 = ?, WORK_CONDITION4 = ?, "
                           "IS_PREG = ?, IS_MI = ? WHERE IDP = ?");
        for (const auto &[idp, m] : changed) {
            st.setText(0, m.year.toUtf8());
            st.setText(1, m.quarter.toUtf8());
            st.setText(2, m.month.toUtf8());
            st.setInt(3, m.kind);
            st.setInt(4, m.scheme);
            st.setInt(5, idp);
            st.execute(t);
        }
        t.commit();
    };
    int dispanserisation = 0, examination = 0;
    const auto ours = [&] {
        const auto result = PlanningRoutines(*dm).MarkPatientList(PlanningRoutines::Marking::Contingent, planYear);
        if (!result.ok)
            qFatal("the contingent failed");
        dispanserisation = result.dispanserisation;
        examination = result.examination;
    };

    double oursMs = 1e300, plainMs = 1e300;
    for (int round = 0; round < 3; ++round) { // alternated, best of each
        reset(filler);
        list.Close();
        list.Open();
        oursMs = std::min(oursMs, bestMs(ours, 1));
        reset(filler);
        plainMs = std::min(plainMs, bestMs(plain, 1));
    }
    std::printf("%d patients, %zu rows changed (%d ДОГВН, %d ПМО in the lists)\n", kPatients, changed.size(),
                dispanserisation, examination);
    printComparison("Контингент ДОГВН и ПМО vs one plain UPDATE per changed row", oursMs, plainMs);
    printRatio("contingent over 100 000 patients vs plain updates of the changed rows", oursMs / plainMs, 3.0);
    dm.reset();
    (void)argc;
    (void)argv;
    return 0;
}
