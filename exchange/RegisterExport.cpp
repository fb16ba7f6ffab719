/*
 * Writes the patients of one register, with their visits and related rows, as XML packets keyed
 * for a collecting database. Both public exports go through run, which narrows the shared patient
 * list with RegisterFilter, asks about patients without a usable clinic code, gathers rows in
 * memory under new patient keys and writes the member files after the last query. The list's
 * filter, scroll handlers and position are saved first and put back on leaving. Questions, summary
 * and errors reach the user through ExportHooks.
 */
#include "exchange/RegisterExport.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/DataPacket.h"
#include "platform/db/Transaction.h"
#include "platform/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <optional>
#include <utility>

namespace exchange {

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::DataPacket;
using platform::db::Params;
using platform::db::QueryResult;
using platform::db::Row;

namespace {

// One member being written: its packet and where its columns lie.
struct Member
{
    // The fields must be defined once and before the first row, since append sizes and addresses
    // rows by them and a second define would double them.
    DataPacket packet;
    void define(const QVector<platform::db::ColumnInfo> &columns)
    {
        for (const auto &c : columns)
            packet.Fields << platform::db::PacketFieldOf(c);
    }
    int at(const char *name) const { return packet.IndexOf(QString::fromLatin1(name)); }
    // Appends a row of the same statement the fields came from, with one
    // column replaced.
    void append(const Row &row, const char *column = nullptr, const QVariant &value = {})
    {
        // A row needs one value per field: a shorter one is filled up with nulls, a longer one
        // cut. A column the packet lacks is passed over without an error.
        Row copy = row;
        copy.resize(packet.Fields.size());
        if (column && at(column) >= 0)
            copy[at(column)] = value;
        packet.Rows << copy;
    }
};

QString text(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

QString dateText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// "<speciality> <surname> <first name> <middle name>", blank parts left out.
QString doctorDisplayName(const QueryResult &r, int row)
{
    QString name = text(r.value(row, QStringLiteral("F_NAME_PROFESSION"))) + QLatin1Char(' ')
                   + text(r.value(row, QStringLiteral("F_LAST_NAME")));
    // Only these two parts are skipped when blank; speciality and surname are joined with a space
    // whatever they hold.
    for (const char *part : {"F_FIRST_NAME", "F_MIDDLE_NAME"}) {
        const QString p = text(r.value(row, QString::fromLatin1(part)));
        if (!p.trimmed().isEmpty())
            name += QLatin1Char(' ') + p;
    }
    return name;
}

} // namespace

// The folder is put before the member names as it stands, so it must end with a separator, as the
// result of KindFolder does.
RegisterExport::RegisterExport(TDatamod &dm, const QString &kindFolder) : m_dm(dm), m_folder(kindFolder) {}

// IS_AG values 1 and 2 pass the hypertension filter, 0 and 3 do not. SkinVenereal leaves the
// switch and takes the last return.
QString RegisterExport::RegisterFilter(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Hypertension: return QStringLiteral("(IS_AG > 0) AND (IS_AG < 3)");
    case PackageKind::Stroke: return QStringLiteral("(IS_MI = 1)");
    case PackageKind::Pregnancy: return QStringLiteral("(IS_PREG = 1)");
    case PackageKind::SkinVenereal: break;
    }
    return QStringLiteral("(IS_RKV = 1)");
}

QString RegisterExport::SummaryLine(const QString &name, const QString &birthText, int visits, int pregnancyVisits)
{
    QString line = name + QStringLiteral(" - ") + birthText;
    // Pads name and date to 50 characters so that the counts line up in a fixed-width font: a
    // start of 33 characters gets 17 spaces, one of 50 or more gets none.
    if (line.size() < 50)
        line = line.leftJustified(50, QLatin1Char(' '));
    return line + QStringLiteral("Посещений - ") + QString::number(visits) + QStringLiteral(", из них БР - ")
           + QString::number(pregnancyVisits);
}

bool RegisterExport::ExportRegisterData(PackageKind kind, const QDate &lower, const QDate &upper,
                                        const ExportHooks &hooks)
{
    return run(kind, lower, upper, hooks);
}

bool RegisterExport::ExportPregnancyData(const QDate &lower, const QDate &upper, const ExportHooks &hooks)
{
    return run(PackageKind::Pregnancy, lower, upper, hooks);
}

// Returns true once the files are written. False covers both a refused question and an error, and
// only an error uses showBox. The hooks are called while the patient list is still filtered, with
// its scroll handlers detached and its controls disabled, because the guard restores it only on
// return.
bool RegisterExport::run(PackageKind kind, const QDate &lower, const QDate &upper, const ExportHooks &hooks)
{
    const bool preg = kind == PackageKind::Pregnancy;
    const bool stroke = kind == PackageKind::Stroke;
    ClientDataSet &pat = PatientList(m_dm);

    // The patient list is walked under the register filter with its
    // windows quiet; it comes back as it was, on the same patient.
    const QVariant currentIdp =
        pat.Active() && !pat.IsEmpty() && currentPatient().Key() ? QVariant(currentPatient().Key()) : QVariant();
    const QString oldFilter = pat.Filter();
    const bool oldFiltered = pat.Filtered();
    ClientDataSet::Handler beforeScroll = std::exchange(pat.BeforeScroll, nullptr);
    ClientDataSet::Handler afterScroll = std::exchange(pat.AfterScroll, nullptr);
    pat.DisableControls();
    // Declared outside the try block, so it also runs after the catch has finished. The handlers
    // go back before Locate, so they are in place when the list returns to the patient, and the
    // controls are enabled last, once the position is final.
    auto restore = qScopeGuard([&] {
        if (pat.Active()) {
            pat.SetFilter(oldFilter);
            pat.SetFiltered(oldFiltered);
        }
        pat.BeforeScroll = beforeScroll;
        pat.AfterScroll = afterScroll;
        if (currentIdp.isValid() && pat.Active())
            pat.Locate(QStringLiteral("IDP"), currentIdp);
        pat.EnableControls();
        QCoreApplication::processEvents();
    });

    // An optional, so that the wait cursor can be taken away while a dialog is open and set again
    // afterwards.
    std::optional<platform::ui::WaitCursor> wait;
    wait.emplace();
    QCoreApplication::processEvents();
    try {
        if (!pat.Active())
            pat.Open();
        pat.SetFilter(RegisterFilter(kind));
        pat.SetFiltered(true);
        pat.First();

        Connection &c = m_dm.SQLConnection1;
        platform::db::TransactionGuard reading(c);

        // The lookups are read once and used for the whole walk. With a repeated F_ID the last row
        // read wins.
        QHash<int, std::pair<QString, QVariant>> doctors;
        const QueryResult doctorRows = c.query(QStringLiteral("SELECT * FROM DOCTORS_GET"));
        for (int i = 0; i < doctorRows.rows.size(); ++i)
            doctors.insert(doctorRows.value(i, QStringLiteral("F_ID")).toInt(),
                           {doctorDisplayName(doctorRows, i), doctorRows.value(i, QStringLiteral("F_KOD_PROFESSION"))});
        QHash<int, QString> streets;
        const QueryResult streetRows = c.query(QStringLiteral("SELECT * FROM STREETS_GET"));
        for (int i = 0; i < streetRows.rows.size(); ++i)
            streets.insert(streetRows.value(i, QStringLiteral("F_KOD")).toInt(),
                           text(streetRows.value(i, QStringLiteral("F_NAME"))));
        QSet<int> ownClinics;
        const QueryResult clinicRows = c.query(QStringLiteral("SELECT * FROM OUR_HOSPITALS_GET"));
        for (int i = 0; i < clinicRows.rows.size(); ++i)
            ownClinics.insert(clinicRows.value(i, QStringLiteral("F_KOD")).toInt());

        // The member statements; each is opened with key 0 first for its fields.
        const QString registerVisits = stroke ? QStringLiteral("VISITS_MI")
                                       : preg ? QStringLiteral("VISITS_PREG")
                                              : QStringLiteral("VISITS_AG");
        const QString registerVisitsSql =
            preg ? QStringLiteral("SELECT * FROM VISITS_PREG WHERE PATIENT_ID = :P_PATIENT_ID ORDER BY ID_VISITS_PREG")
                 : QStringLiteral("SELECT * FROM %1 WHERE PATIENT_ID = :P_PATIENT_ID ORDER BY DATE_VISIT")
                       .arg(registerVisits);
        // The period applies to DATE_INPUT, both ends included, and not to DATE_VISIT: a visit of
        // 28 June entered on 2 July belongs to a July export. The values are passed by position,
        // so key, lower date and upper date must keep this order.
        const QString visitsSql = QStringLiteral(
            "SELECT * FROM VISITS WHERE (PATIENT_ID = :PATIENT_ID) AND (DATE_INPUT >= :LOWER_DATE) AND "
            "(DATE_INPUT <= :UPPER_DATE) order by HANDLE_ID, DATE_VISIT");
        struct Source
        {
            QString member;
            QString sql;
        };
        // A statement added here must take exactly one parameter, the patient's key, because the
        // loop passes nothing else. None of them is limited by the period.
        QVector<Source> perPatient = {
            {QStringLiteral("CONST_PARAMS"), QStringLiteral("SELECT * FROM PATIENT_CONST_PARAMS WHERE IDP = :P_IDP")},
            {QStringLiteral("DISP"), QStringLiteral("select * from DISPENSARY where IDP = :PATIENT_ID")},
        };
        if (preg) {
            perPatient << Source{QStringLiteral("SERVICES"),
                                 QStringLiteral("select * from SERVICES where PATIENT_ID = :P_PATIENT_ID ORDER BY DATEK desc")}
                       << Source{QStringLiteral("PAT_RREGNANCY"),
                                 QStringLiteral("select * from PAT_RREGNANCY where IDP = :P_IDP")};
        } else {
            perPatient << Source{QStringLiteral("AG_DRUGS"), QStringLiteral("select * from AG_DRUGS where IDP = :IDP")}
                       << Source{QStringLiteral("AG_DIFFICULTIES"),
                                 QStringLiteral("select * from AG_DIFFICULTIES WHERE PATIENT_ID = :IDP")}
                       << Source{QStringLiteral("AG_HOSP"), QStringLiteral("select * from AG_HOSP WHERE PATIENT_ID = :IDP")}
                       << Source{QStringLiteral("AG_INVALID"),
                                 QStringLiteral("select * from AG_INVALID WHERE PATIENT_ID = :IDP")};
            if (stroke)
                perPatient << Source{QStringLiteral("REAB_MI"),
                                     QStringLiteral("SELECT * FROM REAB_MI WHERE PATIENT_ID = :P_PATIENT_ID ORDER BY "
                                                    "DATE_BEGIN")};
        }
        const QString diseasesSql = QStringLiteral("select * from DISEASES T1 WHERE T1.VISIT_ID = :VISIT_ID");
        const QString registerMember = stroke ? QStringLiteral("VISIT_MI")
                                       : preg ? QStringLiteral("VISIT_PREG")
                                              : QStringLiteral("VISIT_AG");
        // The column by which a register row is matched to the IDV of its VISITS row.
        const char *registerKey = preg ? "ID_VISITS_PREG" : "IDV";

        QHash<QString, Member> members;
        members[QStringLiteral("PATIENT")].define(c.query(QStringLiteral("select * from PATIENT where IDP = 0")).columns);
        members[QStringLiteral("VISIT")].define(c.query(visitsSql, Params{0, QDate(), QDate()}).columns);
        members[QStringLiteral("DISEASES")].define(c.query(diseasesSql, Params{0}).columns);
        members[registerMember].define(c.query(registerVisitsSql, Params{0}).columns);
        for (const Source &s : perPatient)
            members[s.member].define(c.query(s.sql, Params{0}).columns);

        const auto field = [&pat](const char *name) { return pat.FieldValue(QString::fromLatin1(name)); };
        const auto personName = [&] {
            return text(field("LAST_NAME")) + QLatin1Char(' ') + text(field("FIRST_NAME")) + QLatin1Char(' ')
                   + text(field("MIDDLE_NAME"));
        };
        // Zero means no usable clinic: the patient has no code, or the code is not in
        // OUR_HOSPITALS_GET. Such a patient goes out under CurrentLpuCode if the user agrees.
        const auto hospitalOf = [&] {
            const int hospital = field("MY_HOSPITAL_KOD").toInt();
            return hospital != 0 && ownClinics.contains(hospital) ? hospital : 0;
        };

        QStringList lines;
        for (pat.First(); !pat.Eof(); pat.Next())
            if (hospitalOf() == 0)
                lines << personName() + QStringLiteral(" - ") + dateText(field("BIRTHDAY"));
        if (!lines.isEmpty()) {
            wait.reset();
            QCoreApplication::processEvents();
            // A missing hook counts as a refusal. No file has been written by then.
            if (!hooks.confirmWithoutCode || !hooks.confirmWithoutCode(lines))
                return false;
            wait.emplace();
        }
        lines.clear();

        // References into the hash: the keys used in the loop were all defined above, because an
        // insertion could move the entries and leave these references dangling.
        Member &patients = members[QStringLiteral("PATIENT")];
        Member &visits = members[QStringLiteral("VISIT")];
        Member &diseases = members[QStringLiteral("DISEASES")];
        Member &registerRows = members[registerMember];
        const QDate today = QDate::currentDate();
        for (pat.First(); !pat.Eof(); pat.Next()) {
            const QString birthText =
                field("BIRTHDAY").isNull() ? QStringLiteral("Нет даты рождения") : dateText(field("BIRTHDAY"));
            const int ownKey = field("IDP").toInt();
            const int hospital = hospitalOf();
            const int code = hospital != 0 ? hospital : CurrentLpuCode;
            int visitCount = 0;
            int registerCount = 0;
            // A patient whose key cannot be carried, say 12000000, is skipped, as is one for whom
            // the code is not positive. KeyOverflow is not caught here: clinic 3000 and key 5
            // would need 3000000005, so the whole export ends in the error box before any file is
            // written.
            const std::optional<int> newId = code > 0 ? RekeyRegisterId(code, ownKey) : std::nullopt;
            if (code > 0 && newId) {
                Row row(patients.packet.Fields.size());
                // Values are copied by name, since the list and the PATIENT table may differ in
                // columns; a column the list lacks stays null. The key, clinic code, date and
                // address set below then replace the copied values.
                for (int i = 0; i < row.size(); ++i)
                    if (const platform::db::Field *f = pat.FindField(patients.packet.Fields.at(i).Name))
                        row[i] = f->Value();
                const auto set = [&](const char *column, const QVariant &v) {
                    if (patients.at(column) >= 0)
                        row[patients.at(column)] = v;
                };
                set("IDP", *newId);
                set("MY_HOSPITAL_KOD", code);
                set("UPDATE_DATE", today);
                set("FULL_ADDRESS", AddressLine(streets.value(field("STREET_KOD").toInt()), text(field("HOUSE_NUMBER")),
                                                text(field("KORPUS_NAME")), text(field("FLAT_NUMBER")))
                                        .left(150));
                patients.packet.Rows << row;

                for (const Source &s : perPatient) {
                    Member &m = members[s.member];
                    const QueryResult r = c.query(s.sql, Params{ownKey});
                    // The tables name the patient's key IDP or PATIENT_ID, and IDP is taken where
                    // it exists. The query runs with the old key; the written row gets the new
                    // one.
                    const char *keyColumn = m.at("IDP") >= 0 ? "IDP" : "PATIENT_ID";
                    // CONST_PARAMS gives at most one row per patient, even if the table holds
                    // more.
                    const int limit = s.member == QLatin1String("CONST_PARAMS") ? 1 : int(r.rows.size());
                    for (int i = 0; i < limit && i < r.rows.size(); ++i)
                        m.append(r.rows.at(i), keyColumn, *newId);
                }

                // Register visits are read for all dates; the period takes effect below, where
                // only those matching a selected VISITS row are written.
                const QueryResult reg = c.query(registerVisitsSql, Params{ownKey});
                QHash<qint64, int> registerByKey;
                const int regKey = reg.indexOf(QString::fromLatin1(registerKey));
                // With a repeated key the first row in the statement's order wins.
                for (int i = 0; i < reg.rows.size(); ++i)
                    if (regKey >= 0 && !registerByKey.contains(reg.rows.at(i).at(regKey).toLongLong()))
                        registerByKey.insert(reg.rows.at(i).at(regKey).toLongLong(), i);

                const QueryResult vis = c.query(visitsSql, Params{ownKey, lower, upper});
                visitCount = int(vis.rows.size());
                const int idv = vis.indexOf(QStringLiteral("IDV"));
                const int doctorCol = vis.indexOf(QStringLiteral("DOCTOR"));
                // Only the patient's number changes. A visit keeps its IDV, and its DISEASES rows
                // go out untouched and still point to it: patient 1234 of clinic 215 becomes
                // 215001234, while visit 88 stays 88 in both members.
                for (const Row &v : vis.rows) {
                    Row copy = v;
                    copy.resize(visits.packet.Fields.size());
                    copy[visits.at("PATIENT_ID")] = *newId;
                    // A visit without a doctor, or with one missing from the lookup, keeps the
                    // DOCTOR_INFO and DOCTOR_PROF it had in VISITS.
                    if (doctorCol >= 0 && !v.at(doctorCol).isNull()) {
                        const auto d = doctors.constFind(v.at(doctorCol).toInt());
                        if (d != doctors.constEnd()) {
                            if (visits.at("DOCTOR_INFO") >= 0)
                                copy[visits.at("DOCTOR_INFO")] = d->first.left(200);
                            if (visits.at("DOCTOR_PROF") >= 0)
                                copy[visits.at("DOCTOR_PROF")] = d->second;
                        }
                    }
                    visits.packet.Rows << copy;
                    const QueryResult dis = c.query(diseasesSql, Params{v.at(idv)});
                    for (const Row &d : dis.rows)
                        diseases.append(d);
                    const auto found = registerByKey.constFind(v.at(idv).toLongLong());
                    if (found != registerByKey.constEnd()) {
                        ++registerCount;
                        registerRows.append(reg.rows.at(*found), "PATIENT_ID", *newId);
                    }
                }
            }
            // Stands outside the key check, so a skipped patient is still listed, with zero
            // visits.
            if (preg)
                lines << SummaryLine(personName(), birthText, visitCount, registerCount);
        }
        reading.commit();

        // The extension is in capitals here; MemberFile still finds these files because it ignores
        // case.
        for (const QString &member : MemberNames(kind))
            platform::db::WriteDataPacketFile(m_folder + member + QStringLiteral(".XML"), members[member].packet);
        wait.reset();

        if (preg && hooks.showSummary) {
            // The lines start with the surname, so a plain text sort orders the patients by it.
            lines.sort();
            hooks.showSummary(lines, lower, upper);
        }
        return true;
    } catch (const std::exception &e) {
        wait.reset();
        const platform::ui::Message box = platform::ui::errorBox(
            ErrorReport(preg ? QStringLiteral("Ошибка при формировании БЖ-данных :")
                             : QStringLiteral("Ошибка при формировании данных :"),
                        e),
            QGuiApplication::applicationDisplayName());
        // Without a hook the text goes to the log, so the cause of the false result can still be
        // found.
        if (hooks.showBox)
            hooks.showBox(box);
        else
            qWarning().noquote() << box.text;
        return false;
    }
}

} // namespace exchange
