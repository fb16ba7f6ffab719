// The visit's rules checked by reading first, from two desks: another desk is
// caught in the middle of its save (the patient's lock taken, its row written
// and not yet committed) while this desk saves from a list read before
// either. Every writer path of each rule (the visit's, and one open
// dispensary row per code) waits for it and is refused with the rule's
// message; the stored rows keep the rule.
#include "RoutinesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/DispensaryRows.h"
#include "core/routines/VisitRoutines.h"
#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/GuardedApply.h"

#include <functional>
#include <tuple>

using platform::db::ClientDataSet;
using platform::db::Connection;

namespace {

const QDate kDay(2024, 3, 1);

class VisitRulesTwoDesksTest : public RoutinesFixture
{
protected:
    // The editor's values of the current cdsVisit row.
    VisitRoutines::VisitArgs argsOf(ClientDataSet &v)
    {
        const auto i = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsInteger(); };
        VisitRoutines::VisitArgs a;
        a.visitId = i("F_ID");
        a.patientId = i("F_PATIENT_ID");
        a.dateVisit = v.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();
        a.purpose = i("F_PURPOSE");
        a.payment = i("F_PAYMENT");
        a.doctor = i("F_DOCTOR_ID");
        a.handle = i("F_HANDLE_ID");
        return a;
    }
    // Another desk's visit of patient `idp` to doctor `doctor` on `date`,
    // stored under the patient's lock and committed a moment later.
    static std::function<void(Connection &)> otherVisit(int idv, int idp, int doctor, const QDate &date)
    {
        return [=](Connection &c) {
            routines::LockPatientRules(c, idp);
            c.execute(QStringLiteral("INSERT INTO VISITS (IDV, PATIENT_ID, HANDLE_ID, DATE_VISIT, DOCTOR, PURPOSE) "
                                     "VALUES (?, ?, 1, ?, ?, 1)"),
                      {idv, idp, date, doctor});
        };
    }
    static std::function<void(Connection &)> otherDiagnosis(int idd, int idv, int idp, const char *code)
    {
        return [=](Connection &c) {
            routines::LockPatientRules(c, idp);
            c.execute(QStringLiteral("INSERT INTO DISEASES (IDD, VISIT_ID, PATIENT_ID, MKB_KOD, IS_MAIN_IN_VISIT) "
                                     "VALUES (?, ?, ?, ?, 0)"),
                      {idd, idv, idp, QString::fromLatin1(code)});
        };
    }
    // cdsDispensary of patient `idp` with row `id` current.
    ClientDataSet &dispensaryRow(int idp, int id)
    {
        ClientDataSet &disp = *dm->dataSet(QStringLiteral("cdsDispensary"));
        disp.Close();
        disp.Params().ParamByName(QStringLiteral("PATIENT_ID")).SetAsInteger(idp);
        disp.Open();
        EXPECT_TRUE(disp.Locate(QStringLiteral("ID"), id));
        return disp;
    }
    // Another desk's dispensary window adding an open row of `code`.
    static std::function<void(Connection &)> otherDispensaryRow(int id, int idp, const char *code)
    {
        return [=](Connection &c) {
            routines::LockPatientRules(c, idp);
            c.execute(QStringLiteral("INSERT INTO DISPENSARY (ID, IDP, MKB, DATE_BEGIN) VALUES (?, ?, ?, ?)"),
                      {id, idp, QString::fromLatin1(code), kDay});
        };
    }
    static std::function<void(Connection &)> otherMain(int idd, int idp)
    {
        return [=](Connection &c) {
            routines::LockPatientRules(c, idp);
            platform::db::testing::byHand(c, QStringLiteral("UPDATE DISEASES SET IS_MAIN_IN_VISIT = 1 WHERE IDD = ?"), {idd});
        };
    }
};

TEST_F(VisitRulesTwoDesksTest, EveryWriterOfARuleWaitsForTheOtherDeskAndIsRefused)
{
    addDoctor(1, 5);
    addDoctor(2, 5, QStringLiteral("Сидоров"));
    const QString conflict = QStringLiteral("Ошибка при изменении заболевания в БД\n")
                             + QString::fromUtf8(platform::db::kUpdateConflictText);
    struct Case
    {
        const char *path;
        std::function<void(Connection &)> otherDesk;
        // This desk's save; its refusal's text (a box or the routine's answer).
        std::function<QString()> save;
        QString refusal;
        const char *ruleHeld; // a count that is 1 when the rule held
    };
    // Patient p: visit 10p on kDay with doctor 1, visit 20p the next day with
    // doctor 2; diagnoses 10p0 (J45) and 10p1 (I10), neither main.
    const auto insertVisit = [this](int p) {
        ClientDataSet &v = visitRow(p, 0);
        v.FieldByName(QStringLiteral("F_PATIENT_ID")).SetAsInteger(p);
        VisitRoutines::VisitArgs a;
        a.visitId = 900 + p;
        a.patientId = p;
        a.dateVisit = kDay.addDays(5);
        a.doctor = 1;
        a.handle = 1;
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).InsertVisit(a, &refused);
        EXPECT_EQ(refused, !ok);
        v.Cancel();
        return ok.error;
    };
    const auto updateVisit = [this](int p, const char *field, const QVariant &value) {
        ClientDataSet &v = visitRow(p, 200 + p);
        v.Edit();
        v.FieldByName(QString::fromLatin1(field)).SetValue(value);
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).UpdateVisit(argsOf(v), &refused);
        EXPECT_EQ(refused, !ok);
        v.Cancel();
        return ok.error;
    };
    const auto insertDisease = [this](int p, int idv, const char *code) {
        visitRow(p, idv);
        diseasesOf(p);
        QString message;
        VisitRoutines(*dm).InsertDisease(idv, 1, message, QString::fromLatin1(code));
        return message;
    };
    // The diagnosis editor's change of a code, from the list as read.
    const auto changeDisease = [this](int p, int idd, const char *code) {
        visitRow(p, 100 + p);
        ClientDataSet &d = diseasesOf(p);
        EXPECT_TRUE(d.Locate(QStringLiteral("F_ID"), idd));
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).UpdateDisease(
            idd, 1, QString::fromLatin1(code), VisitRoutines::DiseaseArgs{}, nullptr, &refused);
        EXPECT_EQ(refused, !ok);
        return ok.error;
    };
    // A diagnosis added to a new visit of patient p not stored yet.
    const auto addToNewVisit = [this](int p, int idv, const char *code) {
        ClientDataSet &v = visitRow(p, 0);
        v.FieldByName(QStringLiteral("F_ID")).SetAsInteger(idv);
        v.FieldByName(QStringLiteral("F_PATIENT_ID")).SetAsInteger(p);
        v.FieldByName(QStringLiteral("F_DATE_VISIT")).SetAsDate(QDate::currentDate());
        diseasesOf(p);
        QString message;
        VisitRoutines(*dm).InsertDisease(idv, 1, message, QString::fromLatin1(code));
        v.Cancel();
        return message;
    };
    // Another desk's new visit, its Z25.1 stored before the visit is.
    const auto otherNewVisitDiagnosis = [](int idd, int idv, int idp) {
        return [=](Connection &c) {
            routines::LockPatientRules(c, idp);
            c.execute(QStringLiteral("INSERT INTO DISEASES (IDD, VISIT_ID, PATIENT_ID, MKB_KOD, IS_MAIN_IN_VISIT, "
                                     "DATE_INPUT) VALUES (?, ?, ?, 'Z25.1', 0, CURRENT_DATE)"),
                      {idd, idv, idp});
        };
    };
    const Case cases[] = {
        {"a new visit", otherVisit(801, 1, 1, kDay.addDays(5)), [=] { return insertVisit(1); },
         VisitRoutines::OneVisitADayText(),
         "SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 1 AND DOCTOR = 1 AND DATE_VISIT = '2024-03-06'"},
        {"a visit moved to another day", otherVisit(802, 2, 2, kDay.addDays(5)),
         [=] { return updateVisit(2, "F_DATE_VISIT", kDay.addDays(5)); }, VisitRoutines::OneVisitADayText(),
         "SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2 AND DOCTOR = 2 AND DATE_VISIT = '2024-03-06'"},
        {"a visit given another doctor", otherVisit(803, 3, 1, kDay.addDays(1)),
         [=] { return updateVisit(3, "F_DOCTOR_ID", 1); }, VisitRoutines::OneVisitADayText(),
         "SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 3 AND DOCTOR = 1 AND DATE_VISIT = '2024-03-02'"},
        {"a code added twice to one visit", otherDiagnosis(804, 104, 4, "K29"),
         [=] { return insertDisease(4, 104, "K29"); },
         QStringLiteral("Заболевание с таким кодом уже зарегистрировано в текущем посещении"),
         "SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 104 AND MKB_KOD = 'K29'"},
        {"Z25.1 twice a year", otherDiagnosis(805, 105, 5, "Z25.1"),
         [=] { return insertDisease(5, 205, "Z25.1"); },
         QStringLiteral("Диагноз Z25.1 уже был в текущем году 02.03.2024"),
         "SELECT COUNT(*) FROM DISEASES WHERE PATIENT_ID = 5 AND MKB_KOD = 'Z25.1'"},
        {"a main diagnosis marked where none was read", otherMain(1060, 6),
         [this] {
             diseasesOf(6);
             return VisitRoutines(*dm).MoveMainDiagnosis(0, 1061).error;
         },
         conflict, "SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 106 AND IS_MAIN_IN_VISIT = 1"},
        {"a main diagnosis marked after the main one was deleted", otherMain(1070, 7),
         [this] {
             ClientDataSet &d = diseasesOf(7);
             EXPECT_TRUE(d.Locate(QStringLiteral("F_ID"), 1071));
             return VisitRoutines(*dm).SetMainDiagnosisFlag(1) ? QStringLiteral("marked") : QString();
         },
         QString(), "SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 107 AND IS_MAIN_IN_VISIT = 1"},
        {"an open dispensary row's code written without its point", otherDispensaryRow(808, 8, "I10"),
         [this] {
             dispensaryRow(8, 908);
             return VisitRoutines(*dm).SetDispensaryDiagnosis(QStringLiteral("I10")).error;
         },
         routines::OpenDispensaryRowExistsText(),
         "SELECT COUNT(*) FROM DISPENSARY WHERE IDP = 8 AND MKB = 'I10' AND DATE_END IS NULL"},
        {"a code changed to one the visit has", otherDiagnosis(809, 109, 9, "K29"),
         [=] { return changeDisease(9, 1090, "K29"); },
         QStringLiteral("Заболевание с таким кодом уже зарегистрировано в текущем посещении"),
         "SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 109 AND MKB_KOD = 'K29'"},
        {"a code changed to Z25.1 twice a year", otherDiagnosis(810, 210, 10, "Z25.1"),
         [=] { return changeDisease(10, 1101, "Z25.1"); },
         QStringLiteral("Диагноз Z25.1 уже был в текущем году 01.03.2024"),
         "SELECT COUNT(*) FROM DISEASES WHERE PATIENT_ID = 10 AND MKB_KOD = 'Z25.1'"},
        {"Z25.1 added to two new visits before either is stored", otherNewVisitDiagnosis(811, 8111, 11),
         [=] { return addToNewVisit(11, 8112, "Z25.1"); },
         QStringLiteral("Диагноз Z25.1 уже был в текущем году ")
             + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
         "SELECT COUNT(*) FROM DISEASES WHERE PATIENT_ID = 11 AND MKB_KOD = 'Z25.1'"},
    };
    int p = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ++p;
        addPatient(p, QStringLiteral("Петров"));
        addVisit(100 + p, p, 1, kDay, 1);
        addVisit(200 + p, p, 1, kDay.addDays(1), 2);
        core::testing::DiagnosisRow(db(), 1000 + 10 * p, 100 + p, p, QStringLiteral("J45")).mainInVisit(0).insert();
        core::testing::DiagnosisRow(db(), 1001 + 10 * p, 100 + p, p, QStringLiteral("I10")).mainInVisit(0).insert();
        // An open dispensary row whose code was stored with a point.
        row("DISPENSARY").set(QStringLiteral("ID"), 900 + p).set(QStringLiteral("IDP"), p)
            .set(QStringLiteral("MKB"), QStringLiteral("I10.")).set(QStringLiteral("DATE_BEGIN"), kDay).insert();
        messages.clear();
        core::testing::OtherDesk other(mainDb->params());
        other.midSave(c.otherDesk);
        other.commitSoon();
        EXPECT_EQ(c.save(), c.refusal);
        // Said by the window, not by the routine.
        EXPECT_TRUE(messages.records().empty());
        other.finish();
        EXPECT_EQ(count(QString::fromLatin1(c.ruleHeld)), 1);
        EXPECT_FALSE(db().inTransaction());
    }
}

// A new visit no rule over the patient's rows holds (an emergency one, or
// one without its doctor yet, continuing a case: no number drawn) still
// hangs on its patient: it takes his lock to find him there (a desk
// deleting him holds it), and is stored once another desk lets it go.
TEST_F(VisitRulesTwoDesksTest, ANewVisitNoRuleHoldsIsStoredOnceAnotherDeskLetsThePatientGo)
{
    addPatient(1, QStringLiteral("Петров"));
    addDoctor(1, 5);
    for (const auto &[idv, doctor, purpose] : {std::tuple{20, 1, 99}, std::tuple{21, 0, 1}}) {
        SCOPED_TRACE(idv);
        visitRow(1, 0).FieldByName(QStringLiteral("F_PATIENT_ID")).SetAsInteger(1);
        VisitRoutines::VisitArgs a;
        a.visitId = idv;
        a.patientId = 1;
        a.dateVisit = kDay;
        a.doctor = doctor;
        a.purpose = purpose;
        a.handle = 1;
        core::testing::OtherDesk other(mainDb->params());
        other.midSave([](Connection &c) { routines::LockPatientRules(c, 1); });
        other.commitSoon();
        const platform::db::ApplyResult ok = VisitRoutines(*dm).InsertVisit(a);
        other.finish();
        dm->cdsVisit->Cancel();
        EXPECT_TRUE(ok) << ok.error.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 1")), 2);
}

// Z25.1 once a year is held where a visit takes its year: a new visit whose
// Z25.1 was stored before it (checked then against what was stored then)
// and a stored visit moved into another year, each while another desk is
// storing a visit of that year with its Z25.1. A move within the year and
// a year with none go in.
TEST_F(VisitRulesTwoDesksTest, AVisitTakingAYearWithAZ251IsHeldToOneAYear)
{
    addDoctor(1, 5);
    addDoctor(2, 5, QStringLiteral("Сидоров"));
    const auto otherZ251 = [](int idv, int idp, const QDate &date) {
        return [=](Connection &c) {
            routines::LockPatientRules(c, idp);
            core::testing::VisitRow(c, idv, idp).handle(idv).date(date).doctor(2).insert();
            core::testing::DiagnosisRow(c, idv * 10, idv, idp, QStringLiteral("Z25.1")).insert();
        };
    };
    const auto insert = [this](int idv, int idp, const QDate &date) {
        ClientDataSet &v = visitRow(idp, 0);
        v.FieldByName(QStringLiteral("F_ID")).SetAsInteger(idv);
        v.FieldByName(QStringLiteral("F_PATIENT_ID")).SetAsInteger(idp);
        VisitRoutines::VisitArgs a;
        a.visitId = idv;
        a.patientId = idp;
        a.dateVisit = date;
        a.doctor = 1;
        a.handle = idv;
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).InsertVisit(a, &refused);
        EXPECT_EQ(refused, !ok);
        v.Cancel();
        return ok;
    };
    const auto move = [this](int idv, int idp, const QDate &to) {
        ClientDataSet &v = visitRow(idp, idv);
        v.Edit();
        v.FieldByName(QStringLiteral("F_DATE_VISIT")).SetAsDate(to);
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).UpdateVisit(argsOf(v), &refused);
        EXPECT_EQ(refused, !ok);
        v.Cancel();
        return ok;
    };
    const auto z251InYear = [this](int idp, int year) {
        return count(QStringLiteral("SELECT COUNT(*) FROM DISEASES D JOIN VISITS V ON V.IDV = D.VISIT_ID "
                                    "WHERE D.MKB_KOD = 'Z25.1' AND V.PATIENT_ID = ? AND V.DATE_VISIT BETWEEN ? AND ?"),
                     {idp, QDate(year, 1, 1), QDate(year, 12, 31)});
    };

    // A new visit of 2023, its Z25.1 stored when no visit of 2023 had one.
    addPatient(1, QStringLiteral("Петров"));
    core::testing::DiagnosisRow(db(), 9120, 912, 1, QStringLiteral("Z25.1")).insert();
    {
        core::testing::OtherDesk other(mainDb->params());
        other.midSave(otherZ251(811, 1, QDate(2023, 5, 1)));
        other.commitSoon();
        const platform::db::ApplyResult refused = insert(912, 1, QDate(2023, 6, 1));
        other.finish();
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.error, QStringLiteral("Диагноз Z25.1 уже был в текущем году 01.06.2023"));
        EXPECT_EQ(z251InYear(1, 2023), 1);
    }

    // A visit of 2024 with its Z25.1 moved into 2023.
    addPatient(2, QStringLiteral("Сидоров"));
    addVisit(21, 2, 21, kDay, 1);
    core::testing::DiagnosisRow(db(), 210, 21, 2, QStringLiteral("Z25.1")).insert();
    {
        core::testing::OtherDesk other(mainDb->params());
        other.midSave(otherZ251(822, 2, QDate(2023, 4, 1)));
        other.commitSoon();
        const platform::db::ApplyResult refused = move(21, 2, QDate(2023, 12, 1));
        other.finish();
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.error, QStringLiteral("Диагноз Z25.1 уже был в текущем году 01.12.2023"));
        EXPECT_EQ(z251InYear(2, 2023), 1);
        EXPECT_EQ(z251InYear(2, 2024), 1);
    }

    EXPECT_TRUE(move(21, 2, kDay.addDays(10)));
    EXPECT_TRUE(move(21, 2, QDate(2022, 3, 1)));
    core::testing::DiagnosisRow(db(), 9130, 913, 1, QStringLiteral("Z25.1")).insert();
    EXPECT_TRUE(insert(913, 1, QDate(2022, 6, 1)));
}

// Without another desk the rules let through what they allow: another
// doctor the same day, an emergency visit, the next visit of a case that
// has no doctor yet, and a main mark moved from the one main diagnosis.
TEST_F(VisitRulesTwoDesksTest, WhatTheRulesAllowIsStored)
{
    addPatient(1, QStringLiteral("Петров"));
    addDoctor(1, 5);
    addDoctor(2, 5, QStringLiteral("Сидоров"));
    addVisit(10, 1, 1, kDay, 1);
    const auto insert = [this](int idv, int doctor, int purpose) {
        visitRow(1, 0).FieldByName(QStringLiteral("F_PATIENT_ID")).SetAsInteger(1);
        VisitRoutines::VisitArgs a;
        a.visitId = idv;
        a.patientId = 1;
        a.dateVisit = kDay;
        a.doctor = doctor;
        a.purpose = purpose;
        a.handle = 1;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).InsertVisit(a);
        dm->cdsVisit->Cancel();
        return ok;
    };
    EXPECT_TRUE(insert(20, 2, 1));
    EXPECT_TRUE(insert(21, 1, 99));
    EXPECT_TRUE(insert(22, 0, 1));
    const platform::db::ApplyResult refused = insert(23, 1, 1);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, VisitRoutines::OneVisitADayText());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 1")), 4);

    // A diagnosis added to a visit read without diagnoses is not a second
    // main one where another desk stored the main one since.
    visitRow(1, 20);
    ClientDataSet &d = diseasesOf(1);
    core::testing::DiagnosisRow(db(), 102, 20, 1, QStringLiteral("I11.9")).mainInVisit(1).insert();
    d.Append();
    QString message;
    VisitRoutines(*dm).InsertDisease(20, 1, message, QStringLiteral("J06.9"));
    d.Cancel();
    EXPECT_EQ(message, QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 20 AND IS_MAIN_IN_VISIT = 1")), 1);

    core::testing::DiagnosisRow(db(), 100, 10, 1, QStringLiteral("J45")).mainInVisit(1).insert();
    core::testing::DiagnosisRow(db(), 101, 10, 1, QStringLiteral("I10")).mainInVisit(0).insert();
    diseasesOf(1);
    EXPECT_TRUE(VisitRoutines(*dm).MoveMainDiagnosis(100, 101));
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(IDD) FROM DISEASES WHERE VISIT_ID = 10 AND IS_MAIN_IN_VISIT = 1"))
                  .toString(),
              QStringLiteral("101"));

    // An open dispensary row's code goes without its point while no other
    // open row of the code is stored: an ended one does not count.
    const auto dispensary = [this](int id, const char *code, const QVariant &end) {
        row("DISPENSARY").set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), 1)
            .set(QStringLiteral("MKB"), QString::fromLatin1(code)).set(QStringLiteral("DATE_BEGIN"), kDay)
            .set(QStringLiteral("DATE_END"), end).insert();
    };
    dispensary(30, "I10.", QVariant());
    dispensary(31, "I10", kDay.addDays(1));
    dispensaryRow(1, 30);
    EXPECT_TRUE(VisitRoutines(*dm).SetDispensaryDiagnosis(QStringLiteral("I10")).written);
    EXPECT_EQ(scalar(QStringLiteral("SELECT MKB FROM DISPENSARY WHERE ID = 30")).toString().trimmed(),
              QStringLiteral("I10"));
}

// The visit's rules lock a row of their own: a registrar saving the card
// while another desk's visit save holds the patient's rules is neither
// kept waiting for it nor refused as if the card had changed.
TEST_F(VisitRulesTwoDesksTest, ACardSavedWhileAVisitSaveHoldsThePatientsRulesGoesIn)
{
    addPatient(1, QStringLiteral("Петров"));
    selectPatient(1);
    core::testing::OtherDesk other(mainDb->params());
    other.midSave([](Connection &c) { routines::LockPatientRules(c, 1); });
    other.commitSoon();
    ClientDataSet &card = *dm->cdsPatient;
    const platform::db::ApplyResult saved = platform::db::tryApplyGuarded(card, QString(), [&] {
        card.Edit();
        card.FieldByName(QStringLiteral("LAST_NAME")).SetAsString(QStringLiteral("Сидоров"));
        card.Post();
    });
    other.finish();
    EXPECT_TRUE(saved.written) << saved.error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAST_NAME FROM PATIENT WHERE IDP = 1")).toString().trimmed(),
              QStringLiteral("Сидоров"));
}

} // namespace
