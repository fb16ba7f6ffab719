#include "app/testing/ManyDesks.h"

#include "core/CurrentPatient.h"
#include "core/ConnectionSettings.h"
#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/LoginLink.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/DispensaryRows.h"
#include "core/routines/VisitRoutines.h"
#include "dispensary/DispensaryRoutines.h"
#include "outpatient/ReceptRules.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/Refusal.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "schedule/ScheduleData.h"
#include "visits/VisitCommandRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::ConnectionParams;
using platform::db::Params;

namespace manydesks {

namespace {

// The shared rows: a few patients, two doctors, two schedule elements with
// a morning of slots next week.
constexpr int kPatients = 3;
constexpr int kDoctors = 2;
constexpr int kSpeciality = 5;
constexpr int kSlots = 12;
const QTime kFirstSlot(9, 0);
constexpr int kSlotMinutes = 15;
const QString kSeries = QStringLiteral("77-АБ");
const QStringList kDiagnoses = {QStringLiteral("I10"), QStringLiteral("J06.9"), QStringLiteral("Z25.1"),
                                QStringLiteral("E11.9")};
const QStringList kDispensaryCodes = {QStringLiteral("I10"), QStringLiteral("E11.9"), QStringLiteral("J45")};

const char *const kEnvDesk = "VELLOR_DESK_NUMBER";
const char *const kEnvSeconds = "VELLOR_DESK_SECONDS";
const char *const kEnvServer = "VELLOR_DESK_SERVER";
const char *const kEnvMain = "VELLOR_DESK_MAIN";
const char *const kEnvTab = "VELLOR_DESK_TAB";
const char *const kEnvReport = "VELLOR_DESK_REPORT";

QString fbPassword()
{
    return qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey"));
}

ConnectionParams serverParams(const QString &server, const QString &database, int lockTimeout)
{
    ConnectionParams p;
    p.server = server;
    p.database = database;
    p.password = fbPassword();
    p.lockTimeoutSeconds = lockTimeout;
    return p;
}

QDate bookingDay(Connection &c)
{
    // Tuesday next week: open for booking (two weeks are) and never past.
    return c.scalar(QStringLiteral("SELECT MONDAY FROM SPE_SCHEDULE_MONDAY")).toDate().addDays(8);
}

void seed(Connection &c)
{
    using platform::db::testing::RowBuilder;
    platform::db::OwnTransaction t(c);
    RowBuilder(c, QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
    RowBuilder(c, QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), kSpeciality)
        .set(QStringLiteral("KOD"), kSpeciality).set(QStringLiteral("NAME"), QStringLiteral("Терапевт"))
        .set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
    for (int d = 1; d <= kDoctors; ++d)
        RowBuilder(c, QStringLiteral("DOCTORS")).set(QStringLiteral("ID"), d).set(QStringLiteral("KOD"), d)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Врачев%1").arg(d))
            .set(QStringLiteral("KOD_PROFESSION"), kSpeciality).set(QStringLiteral("KOD_DEPARTMENT"), 1).insert();
    for (int p = 1; p <= kPatients; ++p)
        RowBuilder(c, QStringLiteral("PATIENT")).set(QStringLiteral("IDP"), p)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Пациентов%1").arg(p))
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Иван")).set(QStringLiteral("BIRTHDAY"), QDate(1960, 5, 1))
            .insert();
    c.execute(QStringLiteral("UPDATE SYSTEM_OPTIONS SET SCHEDULE_LOOP = 3, ACC2 = 2"));
    t.commit();
    ScheduleData schedule(c);
    const QDate day = bookingDay(c);
    for (int d = 1; d <= kDoctors; ++d) {
        schedule.InsertElement(d, QStringLiteral("0"), QStringLiteral("1"));
        const int element =
            c.scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = ? AND SUBJ_KIND = '0'"),
                     {d})
                .toInt();
        schedule.InsertPeriod(element, day, kFirstSlot, kFirstSlot.addSecs(kSlots * kSlotMinutes * 60),
                              QTime(0, kSlotMinutes), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
    }
}

// ---------------------------------------------------------------------------
// The desk

// Every box a routine shows, answered with its default button as a user in a
// hurry would.
class DeskMessages : public platform::ui::MessageService
{
public:
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        texts << m.text;
        return platform::ui::effectiveDefault(m.buttons, m.defaultButton);
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override
    {
        texts << QStringLiteral("(ввод)");
        return std::nullopt;
    }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override
    {
        texts << QStringLiteral("(выбор файла)");
        return std::nullopt;
    }
    QStringList texts;
};

// What one kind of save came to on this desk.
struct Tally
{
    int stored = 0, refused = 0;
};

class Desk
{
public:
    Desk(int number, TDatamod &dm, DeskMessages &messages)
        : m_number(number), m_dm(dm), m_messages(messages), m_random(quint32(number) * 7919u + 17u),
          m_day(bookingDay(dm.SQLConnection1))
    {
    }

    void run(int seconds)
    {
        using Op = void (Desk::*)();
        const Op ops[] = {&Desk::addVisit,        &Desk::addVisit,        &Desk::moveVisit,  &Desk::addDiagnosis,
                          &Desk::addDiagnosis,    &Desk::moveMain,        &Desk::writeDispensary,
                          &Desk::writeDispensary, &Desk::registerFromDiagnosis, &Desk::addPrescription,
                          &Desk::book,            &Desk::book,            &Desk::cancel};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < qint64(seconds) * 1000) {
            const Op op = ops[m_random.bounded(int(std::size(ops)))];
            const char *name = opName(op);
            try {
                (this->*op)();
            } catch (const std::exception &e) {
                // Nothing a routine does should throw past it to the window.
                m_escaped << QStringLiteral("%1: %2").arg(QString::fromLatin1(name), QString::fromUtf8(e.what()));
            }
            if (m_dm.SQLConnection1.inTransaction()) {
                m_openTransactions << QString::fromLatin1(name);
                m_dm.SQLConnection1.rollback();
            }
        }
    }

    QJsonObject report() const
    {
        QJsonObject r;
        r[QStringLiteral("desk")] = m_number;
        r[QStringLiteral("visits")] = m_visits;
        r[QStringLiteral("visitMoves")] = m_visitMoves;
        r[QStringLiteral("diagnoses")] = m_diagnoses;
        r[QStringLiteral("dispensaryAdded")] = m_dispensaryAdded;
        r[QStringLiteral("dispensaryClosed")] = m_dispensaryClosed;
        r[QStringLiteral("prescriptions")] = m_prescriptions;
        r[QStringLiteral("bookings")] = m_bookings;
        r[QStringLiteral("cancels")] = m_cancels;
        r[QStringLiteral("unsaid")] = QJsonArray::fromStringList(m_unsaid);
        r[QStringLiteral("escaped")] = QJsonArray::fromStringList(m_escaped);
        r[QStringLiteral("openTransactions")] = QJsonArray::fromStringList(m_openTransactions);
        QJsonObject tallies;
        for (auto it = m_tallies.cbegin(); it != m_tallies.cend(); ++it)
            tallies[it.key()] = QJsonArray{it->stored, it->refused};
        r[QStringLiteral("tallies")] = tallies;
        return r;
    }

private:
    const char *opName(void (Desk::*op)()) const
    {
        if (op == &Desk::addVisit)
            return "visit";
        if (op == &Desk::moveVisit)
            return "visit move";
        if (op == &Desk::registerFromDiagnosis)
            return "dispensary from diagnosis";
        if (op == &Desk::addDiagnosis)
            return "diagnosis";
        if (op == &Desk::moveMain)
            return "main diagnosis";
        if (op == &Desk::writeDispensary)
            return "dispensary";
        if (op == &Desk::addPrescription)
            return "prescription";
        if (op == &Desk::book)
            return "booking";
        return "cancel";
    }

    int patient() { return 1 + m_random.bounded(kPatients); }

    // The patient chosen in the list, as the main window does before a
    // window opens over him.
    void selectPatient(int idp)
    {
        ClientDataSet &p = *m_dm.cdsPatient;
        if (!p.Active())
            p.Open();
        if (!p.Locate(QStringLiteral("IDP"), idp)) {
            p.Close();
            p.Open();
            p.Locate(QStringLiteral("IDP"), idp);
        }
    }

    // The visit editor's lists: the patient's visits and diagnoses.
    void openVisits(int idp)
    {
        selectPatient(idp);
        m_dm.ReopenVisits(idp, QString());
        ClientDataSet &d = *m_dm.cdsDiseases;
        d.Close();
        d.Params()[0].SetAsInteger(idp);
        d.Open();
    }

    // The boxes shown since `before`; a refused save must have said why,
    // in a box or in the refusal the routine handed back for the window.
    void settle(const char *kind, bool stored, qsizetype before, const QString &refusal = {})
    {
        Tally &t = m_tallies[QString::fromLatin1(kind)];
        if (stored) {
            ++t.stored;
            return;
        }
        ++t.refused;
        if (m_messages.texts.size() == before && refusal.trimmed().isEmpty())
            m_unsaid << QString::fromLatin1(kind);
    }

    void addVisit()
    {
        const int idp = patient();
        const int doctor = 1 + m_random.bounded(kDoctors);
        const QDate date = QDate::currentDate().addDays(-m_random.bounded(20));
        openVisits(idp);
        ClientDataSet &v = *m_dm.cdsVisit;
        const qsizetype before = m_messages.texts.size();
        // The editor's own check, on the list it read when it opened.
        for (v.First(); !v.Eof(); v.Next())
            if (v.FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger() == doctor
                && v.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate() == date) {
                settle("visit", false, before,
                       QStringLiteral("Два посещения к одному специалисту в один день не допускаются!"));
                return;
            }
        VisitRoutines routines(m_dm);
        int id = 0, handle = 0;
        if (const platform::db::ApplyResult ids = routines.GetNewVisitIds(true, id, handle); !ids) {
            settle("visit", false, before, ids.error);
            return;
        }
        VisitRoutines::VisitArgs a;
        a.visitId = id;
        a.patientId = idp;
        a.dateVisit = date;
        a.purpose = 1;
        a.whereServ = 1;
        a.payment = 1;
        a.doctor = doctor;
        a.handle = handle;
        a.dateInput = QDate::currentDate();
        // A referral numbered as the editor numbers it when it starts.
        if (m_random.bounded(2) == 0) {
            a.naprNum = QString::number(takeReferralNumber());
            a.drawReferralNumber = true;
        }
        v.Append();
        const platform::db::ApplyResult ok = routines.InsertVisit(a);
        // The save puts the number it drew into the row.
        const QString stored = v.FieldByName(QStringLiteral("NAPR_NUM")).AsString();
        v.Cancel();
        settle("visit", ok.written, before, ok.error);
        if (ok)
            m_visits.append(QJsonArray{id, idp, doctor, date.toString(Qt::ISODate), stored});
    }

    // The visit editor's save of a visit moved to another day or to the
    // other doctor: its own check on the list it read, then the update,
    // which compares the row as read and holds one visit a day.
    void moveVisit()
    {
        const int idp = patient();
        openVisits(idp);
        const int id = pickVisit();
        if (id == 0)
            return;
        ClientDataSet &v = *m_dm.cdsVisit;
        const auto number = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsInteger(); };
        const auto text = [&v](const char *f) { return v.FieldByName(QString::fromLatin1(f)).AsString(); };
        int doctor = number("F_DOCTOR_ID");
        QDate date = v.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();
        if (m_random.bounded(2) == 0)
            doctor = doctor % kDoctors + 1;
        else
            date = QDate::currentDate().addDays(-m_random.bounded(20));
        const qsizetype before = m_messages.texts.size();
        for (v.First(); !v.Eof(); v.Next())
            if (v.FieldByName(QStringLiteral("F_ID")).AsInteger() != id && number("F_DOCTOR_ID") == doctor
                && v.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate() == date) {
                settle("visit move", false, before, VisitRoutines::OneVisitADayText());
                return;
            }
        v.Locate(QStringLiteral("F_ID"), id);
        VisitRoutines::VisitArgs a; // as the editor fills them from its row
        a.visitId = id;
        a.patientId = idp;
        a.dateVisit = a.pricingDate = date;
        a.dateInput = QDate::currentDate();
        a.purpose = number("F_PURPOSE");
        a.whereServ = number("F_WHERE_SERV_KOD");
        a.payment = number("F_PAYMENT");
        a.doctor = doctor;
        a.result = number("F_RESULT_KOD");
        a.another = number("F_ANOTHER_HOSP_KOD");
        a.otdel = number("OTDEL");
        a.trauma = number("F_TRAUMA_ID");
        a.listvn = number("F_LIST_VN_ID");
        const QVariant company = v.FieldByName(QStringLiteral("F_INSUR_COMPANY_KOD")).Value();
        a.company = company.isNull() ? -1 : company.toInt();
        a.handle = number("F_HANDLE_ID");
        a.naprNum = text("NAPR_NUM");
        a.careGender = text("F_CARE_GENDER");
        a.polSeria = text("F_POLUS_SERIA");
        a.polNum = text("F_POLUS_NUMBER");
        a.mkbTr = text("MKB_TR");
        // The editor's controls write into the row it edits.
        v.Edit();
        v.FieldByName(QStringLiteral("F_DOCTOR_ID")).SetAsInteger(doctor);
        v.FieldByName(QStringLiteral("F_DATE_VISIT")).SetAsDate(date);
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(m_dm).UpdateVisit(a, &refused);
        v.Cancel();
        settle("visit move", ok.written, before, ok.error);
        if (ok)
            m_visitMoves.append(QJsonArray{id, doctor, date.toString(Qt::ISODate)});
    }

    // The one place a desk takes a referral number: a copy of the visit
    // editor's proposal, read when the referral starts; the save draws the
    // number again under its lock (drawReferralNumber).
    qint64 takeReferralNumber()
    {
        Connection &c = m_dm.SQLConnection1;
        const QDate since(QDate::currentDate().year(), 1, 1);
        const auto largest = [&](const char *table, const char *condition, bool &failed) -> std::optional<qint64> {
            failed = false;
            try {
                const QVariant v = c.scalar(QStringLiteral("select max(cast(trim(NAPR_NUM) as bigint)) from %1 where "
                                                           "%2 and trim(NAPR_NUM) similar to '[0-9]{1,18}'")
                                                .arg(QString::fromLatin1(table), QString::fromLatin1(condition)),
                                            {since});
                if (v.isNull() || !v.isValid())
                    return std::nullopt;
                return v.toLongLong();
            } catch (const platform::db::Error &) {
                failed = true;
                return std::nullopt;
            }
        };
        bool visitsFailed = false, servicesFailed = false;
        const auto visits = largest("VISITS", "NAPRDIR = 1 and DATE_VISIT >= ?", visitsFailed);
        const auto services = largest("SERVICES", "P_DIRECT = 0 and DATEN >= ?", servicesFailed);
        return visits::NextReferralNumber(visits, visitsFailed, services, servicesFailed);
    }

    // A visit of the patient's list made current, its diagnoses in range;
    // its key, 0 when the list is empty.
    int pickVisit()
    {
        ClientDataSet &v = *m_dm.cdsVisit;
        if (v.IsEmpty())
            return 0;
        v.First();
        v.MoveBy(m_random.bounded(v.RecordCount()));
        m_dm.cdsVisitAfterScroll(v);
        return v.FieldByName(QStringLiteral("F_ID")).AsInteger();
    }

    void addDiagnosis()
    {
        openVisits(patient());
        const int visitId = pickVisit();
        if (visitId == 0)
            return;
        const QString code = kDiagnoses.at(m_random.bounded(kDiagnoses.size()));
        ClientDataSet &d = *m_dm.cdsDiseases;
        const qsizetype before = m_messages.texts.size();
        QString message;
        d.Append(); // as the diagnosis editor does
        const platform::db::ApplyResult added = VisitRoutines(m_dm).InsertDisease(visitId, 1, message, code);
        const int id = d.FieldByName(QStringLiteral("F_ID")).AsInteger();
        d.Cancel();
        const bool ok = message.isEmpty();
        settle("diagnosis", ok, before, message == QLatin1String("@@@") ? added.error : message);
        if (ok)
            m_diagnoses.append(QJsonArray{id, visitId, code});
    }

    void moveMain()
    {
        openVisits(patient());
        if (pickVisit() == 0)
            return;
        ClientDataSet &d = *m_dm.cdsDiseases;
        int main = 0;
        QList<int> others;
        for (d.First(); !d.Eof(); d.Next()) {
            const int id = d.FieldByName(QStringLiteral("F_ID")).AsInteger();
            if (d.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() == 1 && main == 0)
                main = id;
            else
                others << id;
        }
        if (others.isEmpty())
            return;
        const qsizetype before = m_messages.texts.size();
        const platform::db::ApplyResult ok =
            VisitRoutines(m_dm).MoveMainDiagnosis(main, others.at(m_random.bounded(others.size())));
        settle("main diagnosis", ok.written, before, ok.error);
    }

    void writeDispensary()
    {
        const int idp = patient();
        selectPatient(idp);
        DispensaryRoutines routines(m_dm);
        routines.OpenRows(idp);
        ClientDataSet &rows = routines.Rows();
        const qsizetype before = m_messages.texts.size();
        // Now and then a row of the list is closed; else a code is added.
        QList<int> open;
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(QStringLiteral("DATE_END")).IsNull())
                open << rows.FieldByName(QStringLiteral("ID")).AsInteger();
        const bool closing = !open.isEmpty() && m_random.bounded(3) == 0;
        DispensaryRowValues values;
        values.doctorCode = 1;
        values.doctorSpeciality = kSpeciality;
        values.begin = QDate::currentDate();
        int id = 0;
        if (closing) {
            id = open.at(m_random.bounded(open.size()));
            rows.Locate(QStringLiteral("ID"), id);
            values.mkb = rows.FieldByName(QStringLiteral("MKB")).AsString();
            values.begin = rows.FieldByName(QStringLiteral("DATE_BEGIN")).AsDate();
            values.end = QDate::currentDate();
            values.reasonEnd = 1;
        } else {
            values.mkb = kDispensaryCodes.at(m_random.bounded(kDispensaryCodes.size()));
        }
        const DispensaryRoutines::WriteResult r = routines.WriteRow(values, !closing);
        const bool ok = r.outcome == DispensaryRoutines::WriteOutcome::Written;
        // The window shows the refusal or the error's text.
        const QString said = r.outcome == DispensaryRoutines::WriteOutcome::OpenRowExists
                                 ? DispensaryRoutines::OpenRowExistsText()
                                 : r.error;
        settle(closing ? "dispensary close" : "dispensary", ok, before, said);
        if (!ok)
            return;
        if (closing)
            m_dispensaryClosed.append(id);
        else
            m_dispensaryAdded.append(
                QJsonArray{rows.FieldByName(QStringLiteral("ID")).AsInteger(), idp, values.mkb});
    }

    // The diagnosis editor putting the patient under observation for the
    // diagnosis's code: refused on its own list first, then, in the write's
    // transaction and under the patient's lock, on the stored rows.
    void registerFromDiagnosis()
    {
        const int idp = patient();
        selectPatient(idp);
        ClientDataSet &disp = *m_dm.dataSet(QStringLiteral("cdsDispensary"));
        disp.Close();
        disp.Params()[0].SetAsInteger(idp);
        disp.Open();
        const QString code = kDispensaryCodes.at(m_random.bounded(kDispensaryCodes.size()));
        const QString already =
            QStringLiteral("Пациент уже состоит на диспансерном учете с МКБ-кодом «%1».\rНа учет не ставим").arg(code);
        const qsizetype before = m_messages.texts.size();
        for (disp.First(); !disp.Eof(); disp.Next())
            if (disp.FieldByName(QStringLiteral("MKB")).AsString() == code
                && disp.FieldByName(QStringLiteral("DATE_END")).IsNull()) {
                settle("dispensary from diagnosis", false, before, already);
                return;
            }
        bool stored = false;
        int id = 0;
        const QDate today = QDate::currentDate();
        const bool written = platform::ui::kit::applyGuarded(
            disp, QStringLiteral("Ошибка в БД - диспансерный учет (ВЗЯТ):"), [&] {
                stored = routines::OpenDispensaryRowStored(m_dm.SQLConnection1, idp, code, 0);
                if (stored)
                    throw platform::db::Refusal();
                auto &sp = *m_dm.storedProc(QStringLiteral("spIDDispensary"));
                sp.ExecProc();
                id = sp.ParamByName(QStringLiteral("F_ID")).AsInteger();
                disp.Append();
                const auto set = [&disp](const char *f, const QVariant &value) {
                    disp.FieldByName(QString::fromLatin1(f)).SetValue(value);
                };
                set("ID", id);
                set("IDP", idp);
                set("KODVR", 1);
                set("KODPROF", kSpeciality);
                set("MKB", code);
                set("DATE_LAST", today);
                set("DATE_BEGIN", today);
                set("DATE_END", QVariant());
                set("REASON_END", -1);
                set("DATE_INPUT", today);
                set("USER_ID", CurrentUser.ID);
                disp.Post();
            });
        if (written)
            disp.MergeChangeLog();
        settle("dispensary from diagnosis", written, before, stored ? already : QString());
        if (written)
            m_dispensaryAdded.append(QJsonArray{id, idp, code});
    }

    void addPrescription()
    {
        const int idp = patient();
        selectPatient(idp);
        ClientDataSet &r = *m_dm.dataSet(QStringLiteral("cdsRecepts"));
        r.Close();
        r.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = idp;
        r.Open();
        outpatient::ReceptRoutines routines(m_dm);
        const qsizetype before = m_messages.texts.size();
        // Half numbered by the program, half typed from a few forms' numbers.
        const int number = m_random.bounded(2) == 0 ? routines.NextNumber() : 900 + m_random.bounded(10);
        const int id = routines.NextId();
        const QDate today = QDate::currentDate();
        r.Append();
        const auto set = [&r](const char *f, const QVariant &v) { r.FieldByName(QString::fromLatin1(f)).SetValue(v); };
        set("ID_RECEPTS", id);
        set("STATUS", 1);
        set("ID_GUID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        set("RECEPT_NUMBER", number);
        set("PATIENT_ID", idp);
        set("RECEPT_SERIA", kSeries);
        set("DRUG_KOD", 1);
        set("RECEPT_DATE", today);
        set("INPUTDATE", today);
        set("KODVR", QStringLiteral("1"));
        set("MKB_KOD", QStringLiteral("I10"));
        set("QUANTITY", 1);
        set("USER_ID", CurrentUser.ID);
        set("SROK", 0);
        set("PROC_LG", 100);
        set("HAVE_PR", 0);
        set("KOMISS", 0);
        r.Post();
        std::optional<outpatient::DuplicateRecept> duplicate;
        const auto applied = routines.ApplyGuarded(r, QStringLiteral("Ошибка при сохранении рецепта"),
                                                   outpatient::ReceptRoutines::DuplicateQuery{kSeries, number, today, 0},
                                                   &duplicate);
        // Shown as the window shows it.
        if (applied.box)
            platform::ui::showBox(*applied.box);
        const bool ok = applied.written;
        settle("prescription", ok, before, duplicate ? routines.DuplicateText(*duplicate) : QString());
        if (ok)
            m_prescriptions.append(QJsonArray{id, number});
    }

    QJsonArray slotOf(int element, const QTime &start, int idp) const
    {
        return QJsonArray{element, start.toString(QStringLiteral("hh:mm")), idp};
    }

    int element(int doctor)
    {
        return m_dm.SQLConnection1
            .scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER WHERE ID_SUBJECT = ? AND SUBJ_KIND = '0'"),
                    {doctor})
            .toInt();
    }

    void book()
    {
        const int idp = patient();
        const int elem = element(1 + m_random.bounded(kDoctors));
        const QTime start = kFirstSlot.addSecs(60 * kSlotMinutes * m_random.bounded(kSlots));
        ScheduleData schedule(m_dm);
        const qsizetype before = m_messages.texts.size();
        try {
            schedule.Book(elem, m_day, start, idp, CurrentUser.ID);
        } catch (const platform::db::Error &e) {
            // The registrar's window shows the refusal's text.
            settle("booking", false, before, e.message());
            return;
        }
        settle("booking", true, before);
        m_bookings.append(slotOf(elem, start, idp));
    }

    void cancel()
    {
        if (m_bookings.isEmpty())
            return;
        const int at = m_random.bounded(int(m_bookings.size()));
        const QJsonArray b = m_bookings.at(at).toArray();
        ScheduleData schedule(m_dm);
        const qsizetype before = m_messages.texts.size();
        try {
            schedule.Cancel(b.at(0).toInt(), m_day, QTime::fromString(b.at(1).toString(), QStringLiteral("hh:mm")),
                            b.at(2).toInt(), CurrentUser.ID);
        } catch (const platform::db::Error &e) {
            settle("cancel", false, before, e.message());
            return;
        }
        settle("cancel", true, before);
        m_cancels.append(b);
        m_bookings.removeAt(at);
    }

    int m_number;
    TDatamod &m_dm;
    DeskMessages &m_messages;
    QRandomGenerator m_random;
    QDate m_day;
    QJsonArray m_visits, m_visitMoves, m_diagnoses, m_dispensaryAdded, m_dispensaryClosed, m_prescriptions, m_bookings, m_cancels;
    QStringList m_unsaid, m_escaped, m_openTransactions;
    QMap<QString, Tally> m_tallies;
};

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool waitFor(const char *word)
{
    std::string line;
    while (std::getline(std::cin, line))
        if (line == word)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// The checks afterwards

QStringList rowsOf(Connection &c, const QString &sql)
{
    QStringList out;
    for (const auto &row : c.query(sql).rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        out << cells.join(QStringLiteral(", "));
    }
    return out;
}

void checkRules(Connection &c, Findings &f)
{
    const struct
    {
        const char *rule;
        const char *sql;
    } rules[] = {
        {"одна открытая диспансерная запись на код у пациента (IDP, MKB, строк)",
         "SELECT IDP, MKB, COUNT(*) FROM DISPENSARY WHERE DATE_END IS NULL GROUP BY IDP, MKB HAVING COUNT(*) > 1"},
        {"один основной диагноз в посещении (VISIT_ID, основных)",
         "SELECT VISIT_ID, COUNT(*) FROM DISEASES WHERE IS_MAIN_IN_VISIT = 1 GROUP BY VISIT_ID HAVING COUNT(*) > 1"},
        {"один код диагноза в посещении (VISIT_ID, MKB_KOD, строк)",
         "SELECT VISIT_ID, MKB_KOD, COUNT(*) FROM DISEASES GROUP BY VISIT_ID, MKB_KOD HAVING COUNT(*) > 1"},
        {"Z25.1 раз в год у пациента (PATIENT_ID, год, строк)",
         "SELECT D.PATIENT_ID, EXTRACT(YEAR FROM V.DATE_VISIT), COUNT(*) FROM DISEASES D JOIN VISITS V ON V.IDV = "
         "D.VISIT_ID WHERE D.MKB_KOD = 'Z25.1' GROUP BY 1, 2 HAVING COUNT(*) > 1"},
        {"нет двух посещений к одному врачу в один день (PATIENT_ID, DOCTOR, DATE_VISIT, посещений)",
         "SELECT PATIENT_ID, DOCTOR, DATE_VISIT, COUNT(*) FROM VISITS GROUP BY PATIENT_ID, DOCTOR, DATE_VISIT "
         "HAVING COUNT(*) > 1"},
        {"номер направления не повторяется (NAPR_NUM, посещений)",
         "SELECT NAPR_NUM, COUNT(*) FROM VISITS WHERE NAPR_NUM IS NOT NULL GROUP BY NAPR_NUM HAVING COUNT(*) > 1"},
        {"серия и номер рецепта не повторяются (серия, номер, рецептов)",
         "SELECT RECEPT_SERIA, RECEPT_NUMBER, COUNT(*) FROM RECEPTS GROUP BY RECEPT_SERIA, RECEPT_NUMBER "
         "HAVING COUNT(*) > 1"},
        {"пациент не записан на одно время дважды (ID_PATIENT, элемент, начало, элемент, начало)",
         "SELECT A.ID_PATIENT, A.ID_ELEMENT, A.START_TIME, B.ID_ELEMENT, B.START_TIME FROM SCHEDULE_DETAIL A JOIN "
         "SCHEDULE_DETAIL B ON B.ID_PATIENT = A.ID_PATIENT AND B.WORK_DATE = A.WORK_DATE AND (B.ID_ELEMENT > "
         "A.ID_ELEMENT OR (B.ID_ELEMENT = A.ID_ELEMENT AND B.START_TIME > A.START_TIME)) AND B.START_TIME < "
         "A.END_TIME AND A.START_TIME < B.END_TIME"},
        {"журнал записи: одна строка на занятое время (элемент, начало, пациент, строк журнала)",
         "SELECT D.ID_ELEMENT, D.START_TIME, D.ID_PATIENT, (SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG L WHERE "
         "L.IDE = D.ID_ELEMENT AND L.WORK_DATE = D.WORK_DATE AND L.START_TIME = D.START_TIME) FROM SCHEDULE_DETAIL D "
         "WHERE (SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG L WHERE L.IDE = D.ID_ELEMENT AND L.WORK_DATE = "
         "D.WORK_DATE AND L.START_TIME = D.START_TIME) <> IIF(D.ID_PATIENT IS NULL, 0, 1)"},
    };
    for (const auto &r : rules) {
        const QStringList found = rowsOf(c, QString::fromLatin1(r.sql));
        if (!found.isEmpty())
            f.broken << QStringLiteral("%1: %2").arg(QString::fromUtf8(r.rule), found.join(QStringLiteral("; ")));
    }
}

// Every key a desk counts as stored is there, and every stored row was
// counted by a desk.
void checkKeys(Connection &c, const QString &what, const QString &sql, const QSet<int> &believed, Findings &f)
{
    QSet<int> stored;
    for (const auto &row : c.query(sql).rows)
        stored.insert(row.value(0).toInt());
    QList<int> missing(believed.cbegin(), believed.cend()), extra(stored.cbegin(), stored.cend());
    missing.erase(std::remove_if(missing.begin(), missing.end(), [&](int k) { return stored.contains(k); }),
                  missing.end());
    extra.erase(std::remove_if(extra.begin(), extra.end(), [&](int k) { return believed.contains(k); }), extra.end());
    std::sort(missing.begin(), missing.end());
    std::sort(extra.begin(), extra.end());
    const auto keys = [](const QList<int> &l) {
        QStringList s;
        for (int k : l)
            s << QString::number(k);
        return s.join(QStringLiteral(", "));
    };
    if (!missing.isEmpty())
        f.lost << QStringLiteral("%1 сохранены по словам рабочего места, но их нет: %2").arg(what, keys(missing));
    if (!extra.isEmpty())
        f.lost << QStringLiteral("%1 есть, но ни одно рабочее место их не сохраняло: %2").arg(what, keys(extra));
}

void checkBelieved(Connection &c, const QList<QJsonObject> &reports, Findings &f)
{
    QSet<int> visits, diagnoses, dispensary, closed, prescriptions;
    QList<std::pair<QString, int>> booked; // ("element|hh:mm", patient) as each desk left it
    QSet<QString> everBooked;     // "element|hh:mm|patient"
    QSet<QString> cancelled;
    QMap<QString, Tally> tallies;
    for (const QJsonObject &r : reports) {
        for (const auto &v : r.value(QStringLiteral("visits")).toArray())
            visits.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("diagnoses")).toArray())
            diagnoses.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("dispensaryAdded")).toArray())
            dispensary.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("dispensaryClosed")).toArray())
            closed.insert(v.toInt());
        for (const auto &v : r.value(QStringLiteral("prescriptions")).toArray())
            prescriptions.insert(v.toArray().at(0).toInt());
        for (const auto &v : r.value(QStringLiteral("cancels")).toArray()) {
            const QJsonArray b = v.toArray();
            const QString key =
                QStringLiteral("%1|%2|%3").arg(b.at(0).toInt()).arg(b.at(1).toString()).arg(b.at(2).toInt());
            cancelled.insert(key);
            everBooked.insert(key);
        }
        for (const auto &v : r.value(QStringLiteral("bookings")).toArray()) {
            const QJsonArray b = v.toArray();
            everBooked.insert(QStringLiteral("%1|%2|%3").arg(b.at(0).toInt()).arg(b.at(1).toString()).arg(b.at(2).toInt()));
            booked.append({QStringLiteral("%1|%2").arg(b.at(0).toInt()).arg(b.at(1).toString()), b.at(2).toInt()});
        }
        const int desk = r.value(QStringLiteral("desk")).toInt();
        for (const auto &u : r.value(QStringLiteral("unsaid")).toArray())
            f.unsaid << QStringLiteral("место %1: отказ без сообщения (%2)").arg(desk).arg(u.toString());
        for (const auto &u : r.value(QStringLiteral("escaped")).toArray())
            f.unsaid << QStringLiteral("место %1: исключение вышло из процедуры (%2)").arg(desk).arg(u.toString());
        for (const auto &u : r.value(QStringLiteral("openTransactions")).toArray())
            f.locks << QStringLiteral("место %1: транзакция осталась открытой после записи (%2)").arg(desk).arg(u.toString());
        const QJsonObject t = r.value(QStringLiteral("tallies")).toObject();
        for (auto it = t.constBegin(); it != t.constEnd(); ++it) {
            tallies[it.key()].stored += it->toArray().at(0).toInt();
            tallies[it.key()].refused += it->toArray().at(1).toInt();
        }
    }
    checkKeys(c, QStringLiteral("посещения"), QStringLiteral("SELECT IDV FROM VISITS"), visits, f);
    // A visit's stored doctor and day are those of its insert or of a move
    // some desk counts as stored: a refused move left nothing behind.
    QSet<QString> placed; // "visit|doctor|day"
    for (const QJsonObject &r : reports) {
        for (const auto &v : r.value(QStringLiteral("visits")).toArray()) {
            const QJsonArray a = v.toArray();
            placed.insert(QStringLiteral("%1|%2|%3").arg(a.at(0).toInt()).arg(a.at(2).toInt()).arg(a.at(3).toString()));
        }
        for (const auto &v : r.value(QStringLiteral("visitMoves")).toArray()) {
            const QJsonArray a = v.toArray();
            placed.insert(QStringLiteral("%1|%2|%3").arg(a.at(0).toInt()).arg(a.at(1).toInt()).arg(a.at(2).toString()));
        }
    }
    for (const auto &row : c.query(QStringLiteral("SELECT IDV, DOCTOR, DATE_VISIT FROM VISITS")).rows) {
        const QString day = row.value(2).toDate().toString(Qt::ISODate);
        if (!placed.contains(QStringLiteral("%1|%2|%3").arg(row.value(0).toInt()).arg(row.value(1).toInt()).arg(day)))
            f.lost << QStringLiteral("посещение %1 у врача %2 на %3, но ни одно место его так не сохраняло")
                          .arg(row.value(0).toInt())
                          .arg(row.value(1).toInt())
                          .arg(day);
    }
    checkKeys(c, QStringLiteral("диагнозы"), QStringLiteral("SELECT IDD FROM DISEASES"), diagnoses, f);
    checkKeys(c, QStringLiteral("диспансерные записи"), QStringLiteral("SELECT ID FROM DISPENSARY"), dispensary, f);
    checkKeys(c, QStringLiteral("закрытые диспансерные записи"),
              QStringLiteral("SELECT ID FROM DISPENSARY WHERE DATE_END IS NOT NULL"), closed, f);
    checkKeys(c, QStringLiteral("рецепты"), QStringLiteral("SELECT ID_RECEPTS FROM RECEPTS"), prescriptions, f);

    // A booking a desk made stays the patient's until some desk cancels it;
    // every booked slot was booked by a desk.
    QHash<QString, int> stored;
    for (const auto &row : c.query(QStringLiteral("SELECT ID_ELEMENT, START_TIME, ID_PATIENT FROM SCHEDULE_DETAIL "
                                                  "WHERE ID_PATIENT IS NOT NULL"))
                               .rows)
        stored.insert(QStringLiteral("%1|%2").arg(row.value(0).toInt()).arg(row.value(1).toTime().toString(QStringLiteral("hh:mm"))),
                      row.value(2).toInt());
    for (const auto &[at, idp] : booked) {
        const QString key = at + QLatin1Char('|') + QString::number(idp);
        if (!cancelled.contains(key) && stored.value(at, 0) != idp)
            f.lost << QStringLiteral("запись %1 пациента %2 потеряна: в расписании %3").arg(at).arg(idp).arg(stored.value(at, 0));
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!everBooked.contains(it.key() + QLatin1Char('|') + QString::number(it.value())))
            f.lost << QStringLiteral("время %1 занято пациентом %2, но ни одно место его не записывало")
                          .arg(it.key()).arg(it.value());

    QStringList lines;
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
        lines << QStringLiteral("%1: сохранено %2, отказано %3").arg(it.key()).arg(it->stored).arg(it->refused);
    f.summary = lines.join(QLatin1Char('\n'));
}

// While the desks are still attached and idle: none holds a transaction that
// wrote, and a fresh connection writes every row they touched at once.
void checkLocks(const ConnectionParams &params, Findings &f)
{
    Connection c(QStringLiteral("CHECK"));
    ConnectionParams quick = params;
    quick.lockTimeoutSeconds = 1;
    c.connect(quick);
    const QStringList writing = rowsOf(
        c, QStringLiteral("SELECT T.MON$ATTACHMENT_ID, T.MON$TRANSACTION_ID, T.MON$TIMESTAMP FROM MON$TRANSACTIONS T "
                          "WHERE T.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND T.MON$STATE = 1 AND T.MON$READ_ONLY = 0"));
    if (!writing.isEmpty())
        f.locks << QStringLiteral("открытые пишущие транзакции рабочих мест (соединение, транзакция, начало): ")
                       + writing.join(QStringLiteral("; "));
    QElapsedTimer clock;
    clock.start();
    try {
        platform::db::OwnTransaction t(c);
        for (const char *sql : {"UPDATE PATIENT SET IDP = IDP", "UPDATE VISITS SET IDV = IDV",
                                "UPDATE DISEASES SET IDD = IDD", "UPDATE DISPENSARY SET ID = ID",
                                "UPDATE RECEPTS SET ID_RECEPTS = ID_RECEPTS", "UPDATE WRITE_LOCKS SET NAME = NAME",
                                "UPDATE SCHEDULE_DETAIL SET ID_USER = ID_USER"})
            c.execute(QString::fromLatin1(sql));
        t.rollback();
    } catch (const std::exception &e) {
        f.locks << QStringLiteral("запись с нового соединения не прошла: ") + QString::fromUtf8(e.what());
    }
    if (clock.elapsed() > 1000)
        f.locks << QStringLiteral("запись с нового соединения ждала %1 мс").arg(clock.elapsed());
}

} // namespace

bool isDesk()
{
    return qEnvironmentVariableIsSet(kEnvDesk);
}

int deskMain()
{
    const int number = qEnvironmentVariableIntValue(kEnvDesk);
    const int seconds = qEnvironmentVariableIntValue(kEnvSeconds);
    DeskMessages messages;
    platform::ui::setMessageService(&messages);
    QTemporaryDir home;
    SetProgramFolder(home.path());
    {
        platform::text::IniFile vexa(QDir(home.path()).filePath(kConnectionSettingsFile));
        VexaSettings s;
        s.mainDatabasePath = qEnvironmentVariable(kEnvMain);
        s.tabDatabasePath = qEnvironmentVariable(kEnvTab);
        s.serverName = qEnvironmentVariable(kEnvServer);
        s.databaseUser = QStringLiteral("SYSDBA");
        s.adminPassword = fbPassword();
        QString error;
        if (!WriteConnectionSettings(vexa, ScramblerKey::fromEnvironment(), s, error)) {
            std::fprintf(stderr, "desk %d: %s\n", number, qPrintable(error));
            return 2;
        }
    }
    registry().SetLink(links::LoginProcedure, nullptr);
    // Every desk starts at the same moment, as a clinic's workstations do
    // in the morning.
    auto module = std::make_unique<TDatamod>(home.path(), platform::ui::showBox);
    if (!module->IsConnected()) {
        std::fprintf(stderr, "desk %d: %s\n", number, qPrintable(module->LastConnectionError));
        return 2;
    }
    TDatamod &dm = *module;
    // Each desk a user of its own with the rights to write what it writes.
    CurrentUser = TUserInfo{};
    CurrentUser.ID = 0;
    CurrentUser.Login = QStringLiteral("ADMIN");
    CurrentUser.VISITS_EDIT = CurrentUser.DISP_EDIT = CurrentUser.RECEPTS_LG_EDIT = CurrentUser.PAT_EDIT = true;
    // The main window's part: the current patient is cdsPatient's row.
    dm.cdsPatient->AfterScroll = [](ClientDataSet &ds) {
        CurrentPatient &p = currentPatient();
        p.Follow(&ds, p.InsurerName(), p.CardShown());
    };
    currentPatient().Follow(dm.cdsPatient, QString());

    Desk desk(number, dm, messages);
    say("desk-ready");
    if (!waitFor("go"))
        return 3;
    desk.run(seconds);
    QFile out(qEnvironmentVariable(kEnvReport));
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(desk.report()).toJson()) < 0)
        return 4;
    out.close();
    say("desk-done");
    // Attached and idle until the locks are checked.
    waitFor("end");
    // Every desk closes at the same moment too, as the program does.
    const qsizetype before = messages.texts.size();
    dm.DisconnectDatabases();
    if (messages.texts.size() != before) {
        std::fprintf(stderr, "desk %d, disconnecting: %s\n", number,
                     qPrintable(messages.texts.mid(before).join(QLatin1Char('\n'))));
        return 5;
    }
    return 0;
}

Findings runDesks(const Run &run)
{
    Findings f;
    // Copies the server (its own system user) may write.
    const QString stem = QStringLiteral("/tmp/vellor-desks-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString mainFile = stem + QStringLiteral("-main.fdb"), tabFile = stem + QStringLiteral("-tab.fdb");
    struct Removed
    {
        QStringList files;
        ~Removed()
        {
            for (const QString &file : files)
                QFile::remove(file);
        }
    } removed{{mainFile, tabFile}};
    for (const auto &[from, to] : {std::pair{QStringLiteral(VELLOR_SCRIPTM_PATH), mainFile},
                                   std::pair{QStringLiteral(VELLOR_SCRIPTT_PATH), tabFile}}) {
        if (!QFile::copy(platform::db::testing::templateDatabase(from), to)) {
            f.failures << QStringLiteral("не скопирована база ") + to;
            return f;
        }
        QFile::setPermissions(to, QFileDevice::Permissions(0x6666));
    }
    const ConnectionParams params = serverParams(run.server, mainFile, 10);
    {
        Connection c(QStringLiteral("SEED"));
        c.connect(params);
        seed(c);
    }

    // Each desk's output goes to files, never to a pipe this process would
    // have to drain while it waits for another desk; the desks are told to
    // start and to end through their input, written out at once.
    QTemporaryDir reports;
    const auto deskFile = [&](int i, const char *suffix) {
        return QDir(reports.path()).filePath(QStringLiteral("desk%1.%2").arg(i + 1).arg(QString::fromLatin1(suffix)));
    };
    const auto fileText = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::vector<std::unique_ptr<QProcess>> desks;
    const auto errors = [&](int i) {
        const QString text = QString::fromLocal8Bit(fileText(deskFile(i, "err"))).trimmed();
        return text.size() > 2000 ? QStringLiteral("…") + text.right(2000) : text;
    };
    const auto waitAll = [&](const QByteArray &word, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        std::vector<bool> said(desks.size(), false);
        for (;;) {
            bool all = true;
            for (size_t i = 0; i < desks.size(); ++i) {
                if (said[i])
                    continue;
                said[i] = fileText(deskFile(int(i), "out")).contains(word);
                QProcess &p = *desks[i];
                if (!said[i] && (p.waitForFinished(0) || p.state() == QProcess::NotRunning)) {
                    f.failures << QStringLiteral("место %1 завершилось (код %2), не сказав «%3»: %4")
                                      .arg(i + 1)
                                      .arg(p.exitCode())
                                      .arg(QString::fromLatin1(word), errors(int(i)));
                    return false;
                }
                all = all && said[i];
            }
            if (all)
                return true;
            if (clock.elapsed() > timeoutMs) {
                for (size_t i = 0; i < desks.size(); ++i)
                    if (!said[i])
                        f.failures << QStringLiteral("место %1 не сказало «%2» за %3 с: %4")
                                          .arg(i + 1)
                                          .arg(QString::fromLatin1(word))
                                          .arg(timeoutMs / 1000)
                                          .arg(errors(int(i)));
                return false;
            }
            QThread::msleep(50);
        }
    };
    const auto tellAll = [&](const char *word) {
        for (auto &p : desks) {
            p->write(word);
            p->write("\n");
            p->waitForBytesWritten(5000);
        }
    };
    const auto stopAll = [&] {
        for (auto &p : desks)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    };
    for (int i = 0; i < run.desks; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kEnvDesk), QString::number(i + 1));
        env.insert(QString::fromLatin1(kEnvSeconds), QString::number(run.seconds));
        env.insert(QString::fromLatin1(kEnvServer), run.server);
        env.insert(QString::fromLatin1(kEnvMain), mainFile);
        env.insert(QString::fromLatin1(kEnvTab), tabFile);
        env.insert(QString::fromLatin1(kEnvReport), deskFile(i, "json"));
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(deskFile(i, "out"));
        p->setStandardErrorFile(deskFile(i, "err"));
        p->start(run.program, run.arguments);
        desks.push_back(std::move(p));
    }
    if (!waitAll("desk-ready", 180000)) {
        stopAll();
        return f;
    }
    tellAll("go");
    if (!waitAll("desk-done", (run.seconds + 120) * 1000)) {
        stopAll();
        return f;
    }
    checkLocks(params, f);
    tellAll("end");
    for (auto &p : desks)
        p->closeWriteChannel();
    for (int i = 0; i < run.desks; ++i) {
        QProcess &p = *desks[size_t(i)];
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            f.failures << QStringLiteral("место %1 завершилось с кодом %2: %3").arg(i + 1).arg(p.exitCode()).arg(errors(i));
    }
    stopAll();

    QList<QJsonObject> all;
    for (int i = 0; i < run.desks; ++i) {
        QFile in(deskFile(i, "json"));
        if (!in.open(QIODevice::ReadOnly)) {
            f.failures << QStringLiteral("нет отчёта места %1").arg(i + 1);
            continue;
        }
        all << QJsonDocument::fromJson(in.readAll()).object();
    }
    Connection c(QStringLiteral("CHECK"));
    c.connect(params);
    // The last program to close left the patient-id trigger on.
    if (c.scalar(QStringLiteral("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PATIENT_AU0'"))
            .toInt()
        != 0)
        f.failures << QStringLiteral("после закрытия всех мест триггер PATIENT_AU0 остался выключенным");
    checkRules(c, f);
    checkBelieved(c, all, f);
    c.disconnect();
    return f;
}

} // namespace manydesks
