// The visit editor's save of a new ordinary visit with two diagnoses already
// written and a hypertension register row: the visit row, the register row
// and the patient's mark, each committed by its own routine, with the rules,
// the validation and the closing steps around them. Against the same
// inserts and updates as plain prepared statements through the client
// library, one transaction each, in the same run. Only the saves are timed;
// the editor is opened and the visit filled in between them. Prints the
// ratio last.

#include "bench/common/RawFirebird.h"
#include "bench/common/Report.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"
#include "visits/TVisitsFM.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace platform::db;

namespace {

constexpr int kSaves = 100;
constexpr int kPlainFirstPatient = 10001;

void exec(Connection &db, const QString &sql) { Statement(db, sql).execute(); }

void fill(Connection &db)
{
    TransactionGuard guard(db);
    exec(db, QStringLiteral("INSERT INTO DEPARTMENT (ID, KOD, NAME) VALUES (1, 5, 'Терапия')"));
    exec(db, QStringLiteral("INSERT INTO PROFESSION (ID, KOD, NAME, IS_PAYED_BY_OMS) VALUES (1, 11, 'Терапевт', 1)"));
    exec(db, QStringLiteral("INSERT INTO DOCTORS (ID, KOD, LAST_NAME, KOD_PROFESSION, KOD_DEPARTMENT) "
                            "VALUES (1, 101, 'Иванова', 11, 5)"));
    for (const char *table : {"VISIT_PURPOSES", "VISIT_PLACE_SERVICE", "PAYMENT_KIND", "RESULTS"})
        exec(db, QStringLiteral("INSERT INTO %1 (ID, KOD, NAME) VALUES (1, 1, 'Первый')").arg(QString::fromLatin1(table)));
    exec(db, QStringLiteral("INSERT INTO INDICES (ID_INDICES, REF_ID, DISPLAY_NAME, KOD_ALT) "
                            "VALUES (1, 1, 'Гипертензия', 'I10')"));
    Statement patient(db, QStringLiteral("INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY, "
                                         "GENDER, IS_AG) VALUES (?, ?, 'Иван', 'Иванович', '1960-05-01', 'Мужской', 0)"));
    for (int p : {1, kPlainFirstPatient})
        for (int i = 0; i < kSaves; ++i)
            patient.execute(Params{p + i, QStringLiteral("Петров%1").arg(p + i)});
    exec(db, QStringLiteral("SET GENERATOR GEN_VISIT_ID TO 1000"));
    guard.commit();
}

// Boxes go nowhere; any box during a save is a fault of the setting.
struct CountingMessages : platform::ui::MessageService
{
    QStringList texts;
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        texts << m.text;
        return platform::ui::MessageButton::Ok;
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
};

// Opens the editor on patient `idp` with a new visit filled in as the doctor
// leaves it before the save: two diagnoses written, a hypertension register
// row pending. Returns the save's time.
double oneSave(TDatamod &dm, int idp, CountingMessages &messages)
{
    ClientDataSet *patient = dm.cdsPatient;
    if (!patient->Locate(QStringLiteral("IDP"), idp))
        qFatal("patient %d not found", idp);
    dm.cdsPatientAfterScroll(*patient);
    auto w = std::make_unique<TVisitsFM>();
    w->ExistingMode = 0;
    w->VisitKind = 0;
    w->show();
    QApplication::processEvents();
    ClientDataSet &visit = *dm.cdsVisit;
    if (visit.State() != DataSetState::Insert)
        qFatal("no new visit");
    const auto set = [&](const char *f, const QVariant &v) { visit.FieldByName(QString::fromLatin1(f)).SetValue(v); };
    w->edKodDoctor->setText(QStringLiteral("101"));
    w->edKodDoctor->setProperty("Tag", 1);
    w->laDoctorFamily->setProperty("Tag", 11);
    set("F_PURPOSE", 1);
    set("F_WHERE_SERV_KOD", 1);
    set("F_PAYMENT", 1);
    set("F_RESULT_KOD", 1);
    set("F_LIST_VN_ID", 0);
    set("VISIT_IS_AG", 1);
    set("HIGH_BLOOD_PRESSURE", 150);
    set("LOW_BLOOD_PRESSURE", 90);
    w->cbObr->setCurrentIndex(0);
    const int visitId = visit.FieldByName(QStringLiteral("F_ID")).AsInteger();
    ClientDataSet &diseases = *dm.cdsDiseases;
    for (const char *code : {"I10", "J45"}) {
        diseases.Append();
        diseases.FieldByName(QStringLiteral("F_VISIT_ID")).SetAsInteger(visitId);
        diseases.FieldByName(QStringLiteral("F_CASE_KOD")).SetAsInteger(1);
        diseases.FieldByName(QStringLiteral("F_MKB_KOD")).SetAsString(QString::fromLatin1(code));
        QString message;
        VisitRoutines(dm).InsertDisease(visitId, 1, message, QString::fromLatin1(code));
        diseases.Post();
    }
    w->edMainMKB->setText(QStringLiteral("I10"));
    w->PrepareAGRegisterVisit(visitId, true, QDate::currentDate().addDays(90), QStringLiteral("I10"));
    w->medKodMKB->setText(QStringLiteral("I10"));
    w->AgRegisterNewPatient = w->AgRegisterVisitPending = 1;
    messages.texts.clear();

    QElapsedTimer t;
    t.start();
    w->acSaveExecute();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!messages.texts.isEmpty())
        qFatal("the save said: %s", qPrintable(messages.texts.join(QLatin1Char('|'))));
    if (w->isVisible())
        qFatal("the editor stayed open");
    return ms;
}

int days(const QDate &d) { return int(QDate(1858, 11, 17).daysTo(d)); }

// The same writes as plain statements: the visit, its register row, the mark.
double plainSaves(rawfb::Attachment &a)
{
    const QDate today = QDate::currentDate();
    QElapsedTimer t;
    t.start();
    rawfb::Transaction prep(a);
    rawfb::Prepared visit(a, prep,
                          "INSERT INTO VISITS (IDV, PATIENT_ID, DATE_VISIT, PURPOSE, WHERE_SERV_KOD, PAYMENT, DOCTOR, "
                          "RESULT, LISTVN, HANDLE_ID, DATE_INPUT, USER_ID, HOSPITAL_KOD, VISIT_IS_AG, VISIT_IS_PREG, "
                          "VISIT_IS_MI, HIGH_BLOOD_PRESSURE, LOW_BLOOD_PRESSURE, NAPRDIR, EXTR_HELP, DATE_CHANGE) "
                          "VALUES (?, ?, ?, 1, 1, 1, 1, 1, 0, 1, ?, 0, 234, 1, 0, 0, 150, 90, 1, 0, ?)");
    rawfb::Prepared reg(a, prep,
                        "INSERT INTO VISITS_AG (IDV, PATIENT_ID, DATE_VISIT, DOCTOR_ID, KOD_MKB, NEXT_VISIT_DATE, "
                        "LAST_VISIT_DATE, BEGIN_DISP_DATE, DATE_INPUT) VALUES (?, ?, ?, 1, 'I10', ?, ?, ?, ?)");
    rawfb::Prepared mark(a, prep, "UPDATE PATIENT SET IS_AG = 1, DATE_INPUT = ? WHERE IDP = ?");
    prep.commit();
    for (int i = 0; i < kSaves; ++i) {
        const int idv = 900000 + i, idp = kPlainFirstPatient + i;
        {
            rawfb::Transaction tr(a);
            visit.setInt(0, idv);
            visit.setInt(1, idp);
            visit.setInt(2, days(today));
            visit.setInt(3, days(today));
            visit.setInt(4, days(today));
            visit.execute(tr);
            tr.commit();
        }
        {
            rawfb::Transaction tr(a);
            reg.setInt(0, idv);
            reg.setInt(1, idp);
            reg.setInt(2, days(today));
            reg.setInt(3, days(today.addDays(90)));
            for (unsigned p = 4; p <= 6; ++p)
                reg.setInt(p, days(today));
            reg.execute(tr);
            tr.commit();
        }
        {
            rawfb::Transaction tr(a);
            mark.setInt(0, days(today));
            mark.setInt(1, idp);
            mark.execute(tr);
            tr.commit();
        }
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    platform::db::testing::TestDatabase mainDb(QStringLiteral(VELLOR_SCRIPTM_PATH));
    platform::db::testing::TestDatabase tabDb(QStringLiteral(VELLOR_SCRIPTT_PATH));
    {
        Connection filler(QStringLiteral("FILL"));
        filler.connect(mainDb.params());
        fill(filler);
    }
    {
        platform::text::IniFile vexa(QDir(home.path()).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), mainDb.path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), tabDb.path());
    }
    CountingMessages messages;
    platform::ui::setMessageService(&messages);
    auto dm = std::make_unique<TDatamod>(home.path());
    if (!dm->IsConnected())
        qFatal("%s", qPrintable(dm->LastConnectionError));
    Datamod = dm.get();
    CurrentLpuCode = 234;
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();

    double ours = 0;
    for (int i = 0; i < kSaves; ++i)
        ours += oneSave(*dm, 1 + i, messages);
    const QueryResult written = dm->SQLConnection1.query(
        QStringLiteral("SELECT COUNT(*) FROM VISITS_AG WHERE PATIENT_ID < ?"), {kPlainFirstPatient});
    if (written.rows.isEmpty() || written.rows.first().value(0).toInt() != kSaves)
        qFatal("the register rows were not all written");

    rawfb::Attachment a(mainDb.params());
    const double plain = plainSaves(a);
    const QString what = QStringLiteral("save of %1 new visits with a hypertension register row vs plain statements")
                             .arg(kSaves);
    printComparison(qPrintable(what), ours, plain);
    printRatio(qPrintable(what), ours / plain, 3.0);
    Datamod = nullptr;
    platform::ui::setMessageService(nullptr);
    return 0;
}
