/*
 * Brings a clinic's register package into the main database, replacing what is stored for the same
 * patients. Both public methods lead to run, which reads and groups the member packets, starts one
 * transaction, deletes the clinic's patients the package lacks, then writes each patient with his
 * visits, register rows, diagnoses and attached rows. Member finds the rows that belong to a key,
 * and Target turns a packet row into parameters for the columns its table has. Stored keys are
 * loaded once before the writing and decide between insert and replace. A row the database refuses
 * is reported and skipped, while other failures end the whole import.
 */
#include "exchange/RegisterImport.h"

#include "exchange/GeneratorKeys.h"

#include "core/CurrentPatient.h"
#include "patients/api/MainWindowLinks.h"
#include "core/InsuredRefreshHost.h"
#include "core/TDatamod.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/DataPacket.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/ui/WaitCursor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

namespace exchange {

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::DataPacket;
using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::Params;
using platform::db::Row;

namespace {

const QString kRefusedRow = QStringLiteral("Ошибка при сохранении данных пациента в БД");

// A member read from its file, with its rows grouped by one column.
struct Member
{
    // The file name with its extension, filled in by run and used in the error text that column
    // throws.
    QString name;
    DataPacket packet;
    // Maps a value of the grouping column to the indexes of the rows that carry it, in file order.
    // It stays empty until groupBy has run, so rowsOf finds nothing before that.
    QHash<qint64, QVector<int>> rowsBy;

    int column(const char *field) const
    {
        // A missing field throws instead of returning -1, because callers use the result directly
        // as an index into a row. The File kind matters as well: tryRun in run rethrows it, so a
        // wrong file ends the import rather than passing for a refused row.
        const int i = packet.IndexOf(QString::fromLatin1(field));
        if (i < 0)
            throw Error(ErrorKind::File,
                        QStringLiteral("В файле %1 нет поля %2").arg(name, QString::fromLatin1(field)));
        return i;
    }
    // Makes one pass over the packet and files each row index under the column's number. With
    // patient keys 5, 8, 5 in three rows, rowsBy holds 0 and 2 under 5, and 1 under 8. A null or
    // non-numeric value converts to 0, so such rows gather under key 0. A second call would add to
    // the same hash, so group a member by one column once.
    void groupBy(const char *field)
    {
        const int c = column(field);
        for (int i = 0; i < packet.Rows.size(); ++i)
            rowsBy[packet.Rows.at(i).at(c).toLongLong()] << i;
    }
    // An absent key gives an empty vector, so callers can loop over the result or test isEmpty
    // without looking the key up first.
    QVector<int> rowsOf(qint64 key) const { return rowsBy.value(key); }
};

// A table rows are written to: the columns the packet has (and the ones
// the import sets itself), by name.
struct Target
{
    QString table;
    QStringList columns;
    // Runs parallel to columns: entry i tells where the value of column i comes from, so the two
    // lists must grow together.
    QVector<int> source; // packet field of each column, -1 when set by the import
    QString insertSql;

    Target() = default;
    Target(Connection &c, const QString &t, const DataPacket &packet, const QStringList &ownColumns) : table(t)
    {
        // WHERE 1 = 0 fetches no row but still returns the table's column list, which is matched
        // by name against the packet. Packet fields the table does not have thereby drop out.
        for (const auto &col : c.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(t)).columns) {
            const int i = packet.IndexOf(col.name);
            // A table column that neither the packet nor the import supplies is left out of both
            // statements. An insert then leaves it to the database's default, and a replacement
            // keeps the value already stored.
            if (i < 0 && !ownColumns.contains(col.name))
                continue;
            columns << col.name;
            source << i;
        }
        // One mark for each column, in the same order. Columns IDP, LAST_NAME and DATE_INPUT give
        // "(IDP,LAST_NAME,DATE_INPUT) VALUES (?,?,?)".
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t, columns.join(QLatin1Char(',')),
                                                                         marks.join(QLatin1Char(',')));
    }
    using Overrides = std::initializer_list<std::pair<const char *, QVariant>>;
    // Returns the parameters in column order, so the result fits insertSql as it is. For an UPDATE
    // built from assignments the caller appends the key of its WHERE as the last parameter. An
    // override wins over the packet's value, but it acts only on a column this target holds; any
    // other name is silently passed over.
    Params values(const Row &row, Overrides overrides) const
    {
        Params p;
        for (int i = 0; i < columns.size(); ++i) {
            // A column the import sets itself has source -1 and stays null unless an override
            // supplies its value.
            QVariant v = source.at(i) >= 0 ? row.at(source.at(i)) : QVariant();
            for (const auto &o : overrides)
                if (columns.at(i) == QLatin1String(o.first))
                    v = o.second;
            p.append(v);
        }
        return p;
    }
    // "C = ?, …" over the columns, for a stored row the packet replaces.
    QString assignments() const
    {
        // Uses the same column order as values, so one parameter list serves both statements.
        // Columns IDP and LAST_NAME give "IDP = ?,LAST_NAME = ?".
        QStringList sets;
        for (const QString &c : columns)
            sets << c + QStringLiteral(" = ?");
        return sets.join(QLatin1Char(','));
    }
};

// Orders nulls first: null against 5 gives -1, 5 against null gives 1, and two nulls give 0.
// Values that QVariant cannot order also count as equal, which sends the caller on to its next
// field.
int compareValues(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const QPartialOrdering o = QVariant::compare(a, b);
    return o == QPartialOrdering::Less ? -1 : o == QPartialOrdering::Greater ? 1 : 0;
}

// (HANDLE_ID, DATE_VISIT, IDV) within (1, 01.01.2000, 1) … (2147483647,
// today, 2147483647), compared field by field in that order.
bool visitInRange(const QVariant &handle, const QVariant &date, const QVariant &idv, const QDate &today)
{
    // The first field that differs from a bound decides, and later fields matter only on a tie. A
    // handle of 5 lies strictly between the outer handles, so neither date nor IDV is looked at.
    // With handle 1 the lower bound goes on to the date, and a visit in 1999 falls out. A null
    // handle sorts below 1 and falls out too.
    const QVector<QVariant> key{handle, date, idv};
    const QVector<QVariant> low{qint64(1), QDate(2000, 1, 1), qint64(1)};
    const QVector<QVariant> high{qint64(2147483647), today, qint64(2147483647)};
    const auto cmp = [&key](const QVector<QVariant> &bound) {
        for (int i = 0; i < key.size(); ++i)
            if (const int c = compareValues(key.at(i), bound.at(i)))
                return c;
        return 0;
    };
    return cmp(low) >= 0 && cmp(high) <= 0;
}

} // namespace

// The data module is kept by reference and the host by pointer, so both must outlive this object.
// A null host is allowed, and each use in run tests for it.
RegisterImport::RegisterImport(TDatamod &dm, const links::ExchangeMainWindow *host) : m_dm(dm), m_host(host) {}

void RegisterImport::ImportRegisterData(const QString &folder, PackageKind kind) { run(folder, kind); }

void RegisterImport::ImportPregnancyData(const QString &folder) { run(folder, PackageKind::Pregnancy); }

void RegisterImport::tell(const platform::ui::Message &box) const
{
    // The hook is optional. Without a window the text goes to the log, so a failure still leaves a
    // trace.
    if (ShowBox)
        ShowBox(box);
    else
        qWarning().noquote() << box.caption << ':' << box.text;
}

// Works in a fixed order: quiet the patient list, read and group all files, start the transaction,
// load the stored keys, delete, write patient by patient, raise the generators, commit. Reading
// first means that a missing file or field is found before the database is touched. Whatever
// happens after the scope guard is set, the guard reconnects the databases and gives the list
// back.
void RegisterImport::run(const QString &folder, PackageKind kind)
{
    const bool preg = kind == PackageKind::Pregnancy;
    const bool stroke = kind == PackageKind::Stroke;
    const QString title = QGuiApplication::applicationDisplayName();
    InsuredRefreshHost *progress = m_host ? m_host->progress : nullptr;
    Connection &c = m_dm.SQLConnection1;
    // The window repaints while the import runs; no command starts inside it.
    const platform::db::LongWrite longWrite;
    // Declared outside the try so that the catch can end it, and left empty until the packets have
    // been read and their key columns found.
    std::optional<platform::db::OwnTransaction> tx;

    // Nothing on the screen follows the patient list while it changes.
    ClientDataSet *pat = &PatientList(m_dm);
    // The filter text and its state are saved because the list is shown unfiltered during the
    // import; the scope guard puts both back.
    const QString oldFilter = pat->Filter();
    const bool wasFiltered = pat->Filtered();
    pat->DisableControls();
    if (m_host && m_host->quietPatientList)
        m_host->quietPatientList(true);
    if (wasFiltered && pat->Active())
        pat->SetFiltered(false);
    // An optional, so that the wait cursor can be taken off before a box is shown and put back
    // when the import goes on.
    std::optional<platform::ui::WaitCursor> wait;
    wait.emplace();
    platform::db::LongWrite::repaint();

    // Runs on normal and failed exits alike. It is declared after the transaction and the wait
    // cursor, so it is destroyed before them and may still use the cursor. On failure the catch
    // has already dropped the transaction by the time this disconnects the databases.
    auto finish = qScopeGuard([&] {
        if (progress) {
            progress->FinishProgress();
            progress->HideProgress();
        }
        if (wasFiltered && pat->Active()) {
            pat->SetFilter(oldFilter);
            pat->SetFiltered(true);
        }
        // Both databases are closed and opened again with the settings held in the data module. A
        // failed reconnect can only be reported here, since run returns nothing to its caller.
        m_dm.DisconnectDatabases();
        QString reason;
        if (!m_dm.ConnectDatabases(m_dm.BackupPathMain, m_dm.BackupPathTab, m_dm.ServerName, QStringLiteral("TCP"),
                                   m_dm.AdminPassword, m_dm.MainDatabasePath, m_dm.TabDatabasePath, reason, false)) {
            wait.reset();
            tell(platform::ui::errorBox(QStringLiteral("Ошибка при обновлении данных :\n\n") + reason, title));
        }
        // Undone in the reverse order of the set-up: the host follows the list again first, then
        // the list's controls are switched back on.
        if (m_host && m_host->quietPatientList)
            m_host->quietPatientList(false);
        pat->EnableControls();
        wait.reset();
        // Handles the events still waiting once the list is usable and the cursor is back to
        // normal.
        QCoreApplication::processEvents();
    });

    try {
        // The references taken below point into this hash, and inserting a new name may move its
        // elements. Every member used later therefore has to be among MemberNames. A name missing
        // there would be inserted as an empty member, and grouping it would throw for want of the
        // column.
        QHash<QString, Member> m;
        for (const QString &name : MemberNames(kind)) {
            Member &member = m[name];
            member.name = name + QStringLiteral(".xml");
            member.packet = platform::db::ReadDataPacketFile(MemberFile(folder, name));
        }
        Member &patients = m[QStringLiteral("PATIENT")];
        Member &visits = m[QStringLiteral("VISIT")];
        Member &diseases = m[QStringLiteral("DISEASES")];
        Member &disp = m[QStringLiteral("DISP")];
        Member &constParams = m[QStringLiteral("CONST_PARAMS")];
        const QString registerMember = stroke ? QStringLiteral("VISIT_MI")
                                       : preg ? QStringLiteral("VISIT_PREG")
                                              : QStringLiteral("VISIT_AG");
        // Names both the packet field and the table column of the register row's key. In all three
        // kinds its values are compared with the visit's IDV, although the pregnancy table calls
        // it ID_VISITS_PREG.
        const char *registerKey = preg ? "ID_VISITS_PREG" : "IDV";
        Member &registerVisits = m[registerMember];
        // Grouping lets the patient loop find child rows by key instead of scanning each packet
        // again. Visits and attached rows are found by patient, register rows and diagnoses by the
        // visit key as the package has it.
        visits.groupBy("PATIENT_ID");
        diseases.groupBy("VISIT_ID");
        disp.groupBy("IDP");
        constParams.groupBy("IDP");
        registerVisits.groupBy(registerKey);

        // The rows only ever appended: member, table, key, the key procedure
        // and the generator set to the table's maximum at the end.
        struct Appended
        {
            // The link to the patient is not named alike everywhere: AG_DRUGS uses IDP, the other
            // tables listed here PATIENT_ID. The patientColumn field carries that difference to
            // groupBy.
            QString member, table, key, procedure, generator, patientColumn;
            qint64 next = 0;
        };
        QVector<Appended> appended;
        if (preg) {
            appended << Appended{QStringLiteral("SERVICES"), QStringLiteral("SERVICES"), QStringLiteral("IDS"),
                                 QStringLiteral("SERVICES_GEN_ID"), QStringLiteral("GEN_SERV_ID"),
                                 QStringLiteral("PATIENT_ID")};
        } else {
            appended << Appended{QStringLiteral("AG_HOSP"), QStringLiteral("AG_HOSP"), QStringLiteral("ID"),
                                 QStringLiteral("AG_HOSP_GEN_ID"), QStringLiteral("GEN_AG_HOSP_ID"),
                                 QStringLiteral("PATIENT_ID")}
                     << Appended{QStringLiteral("AG_INVALID"), QStringLiteral("AG_INVALID"), QStringLiteral("ID"),
                                 QStringLiteral("AG_INVALID_GEN_ID"), QStringLiteral("GEN_AG_INVALID_ID"),
                                 QStringLiteral("PATIENT_ID")}
                     << Appended{QStringLiteral("AG_DIFFICULTIES"), QStringLiteral("AG_DIFFICULTIES"),
                                 QStringLiteral("ID"), QStringLiteral("AG_DIFFICULTIES_GEN_ID"),
                                 QStringLiteral("GEN_AG_DIFFICULTIES_ID"), QStringLiteral("PATIENT_ID")}
                     << Appended{QStringLiteral("AG_DRUGS"), QStringLiteral("AG_DRUGS"), QStringLiteral("ID_AG_DRUGS"),
                                 QStringLiteral("AG_DRUGS_GEN_ID"), QStringLiteral("GEN_AG_DRUGS_ID"),
                                 QStringLiteral("IDP")};
            if (stroke)
                appended << Appended{QStringLiteral("REAB_MI"), QStringLiteral("REAB_MI"), QStringLiteral("ID"),
                                     QStringLiteral("REAB_MI_GEN_ID"), QStringLiteral("GEN_REAB_MI_ID"),
                                     QStringLiteral("PATIENT_ID")};
        }
        for (const Appended &a : appended)
            m[a.member].groupBy(a.patientColumn.toLatin1().constData());
        Member *pregnancy = preg ? &m[QStringLiteral("PAT_RREGNANCY")] : nullptr;
        if (pregnancy)
            pregnancy->groupBy("IDP");

        // Looked up before the transaction starts, so a packet without one of these fields ends
        // the import before anything is written.
        const int idpCol = patients.column("IDP");
        const int hospitalCol = patients.column("MY_HOSPITAL_KOD");
        const int visitKeyCol = visits.column("IDV");
        const int handleCol = visits.column("HANDLE_ID");
        const int visitDateCol = visits.column("DATE_VISIT");

        // The bar counts whole hundreds of patients, matching the loop's step at each hundredth
        // one. 250 patients give a length of 2 and steps at 100 and 200; fewer than 100 give 0.
        if (progress)
            progress->ShowProgress(int(patients.packet.Rows.size() / 100));
        platform::db::LongWrite::repaint();

        tx.emplace(c);
        // Each table's keys as one block taken from its generator at once:
        // no other workstation receives a key inside it.
        const auto reserve = [&c](const QString &generator, qsizetype rows) { return ReserveKeys(c, generator, rows); };
        qint64 nextDisease = reserve(QStringLiteral("GEN_DIS_ID"), diseases.packet.Rows.size());
        qint64 nextDisp = reserve(QStringLiteral("GEN_DISPENSARY_ID"), disp.packet.Rows.size());
        for (Appended &a : appended)
            a.next = reserve(a.generator, m[a.member].packet.Rows.size());

        // DATE_INPUT is declared as the import's own column, so it is written even when the packet
        // has no such field. Both the insert and the replacement give it today's date.
        const Target patientTarget(c, QStringLiteral("PATIENT"), patients.packet, {QStringLiteral("DATE_INPUT")});
        const Target constTarget(c, QStringLiteral("PATIENT_CONST_PARAMS"), constParams.packet, {});
        const Target visitTarget(c, QStringLiteral("VISITS"), visits.packet, {});
        const QString registerTable = stroke ? QStringLiteral("VISITS_MI")
                                      : preg ? QStringLiteral("VISITS_PREG")
                                             : QStringLiteral("VISITS_AG");
        const Target registerTarget(c, registerTable, registerVisits.packet, {});
        const Target diseaseTarget(c, QStringLiteral("DISEASES"), diseases.packet, {});
        const Target dispTarget(c, QStringLiteral("DISPENSARY"), disp.packet, {});
        QVector<Target> appendedTargets;
        for (const Appended &a : appended)
            appendedTargets << Target(c, a.table, m[a.member].packet, {});
        // Left empty for the other registers. It is used only where the pregnancy pointer is set.
        const Target pregnancyTarget =
            pregnancy ? Target(c, QStringLiteral("PAT_RREGNANCY"), pregnancy->packet, {}) : Target();

        // A refused row is left out and reported; the import goes on.
        const auto tryRun = [&](const std::function<void()> &write) {
            // Returns true when the write went through, and false after showing the database's
            // refusal. Callers add a key to the stored sets only on true. A File error is passed
            // on because it concerns the package as a whole, and exceptions of other types are not
            // caught here either.
            try {
                write();
                return true;
            } catch (const Error &e) {
                if (e.kind() == ErrorKind::File)
                    throw;
                wait.reset();
                tell(platform::ui::errorBox(kRefusedRow + QLatin1Char('\n') + e.message(), platform::ui::kErrorCaption));
                wait.emplace();
                return false;
            }
        };
        const auto tryWrite = [&](const QString &sql, const Params &params) {
            return tryRun([&] { c.execute(sql, params); });
        };

        // What the collecting database holds already.
        QSet<qint64> storedPatients;
        // Each stored patient's record version as the import found it: one
        // another workstation changes meanwhile is named in the protocol.
        QHash<qint64, QVariant> foundVersion;
        for (const Row &r : c.query(QStringLiteral("SELECT IDP, RDB$RECORD_VERSION FROM PATIENT")).rows) {
            storedPatients.insert(r.at(0).toLongLong());
            foundVersion.insert(r.at(0).toLongLong(), r.at(1));
        }
        QStringList replacedMeanwhile;
        // The owner is kept beside the key so that a visit is replaced only when it belongs to the
        // same patient. The loop adds the visits it stores, so a key repeated in the package for
        // one patient replaces the earlier row.
        QHash<qint64, qint64> storedVisits; // IDV -> PATIENT_ID
        for (const Row &r : c.query(QStringLiteral("SELECT IDV, PATIENT_ID FROM VISITS")).rows)
            storedVisits.insert(r.at(0).toLongLong(), r.at(1).toLongLong());
        QHash<qint64, qint64> storedRegister;
        for (const Row &r : c.query(QStringLiteral("SELECT %1, PATIENT_ID FROM %2")
                                        .arg(QString::fromLatin1(registerKey), registerTable))
                                .rows)
            storedRegister.insert(r.at(0).toLongLong(), r.at(1).toLongLong());
        QSet<qint64> storedConst;
        for (const Row &r : c.query(QStringLiteral("SELECT IDP FROM PATIENT_CONST_PARAMS")).rows)
            storedConst.insert(r.at(0).toLongLong());
        QSet<qint64> storedPregnancy;
        if (preg)
            for (const Row &r : c.query(QStringLiteral("SELECT IDP FROM PAT_RREGNANCY")).rows)
                storedPregnancy.insert(r.at(0).toLongLong());

        // The package's clinic loses its patients missing from the package.
        // A package without patients names no clinic and deletes nobody.
        if (!patients.packet.Rows.isEmpty()) {
            // The first row speaks for the whole package: its clinic code selects the stored
            // patients that are compared with the package.
            const QVariant clinic = patients.packet.Rows.first().at(hospitalCol);
            QSet<qint64> inPackage;
            for (const Row &r : patients.packet.Rows)
                inPackage.insert(r.at(idpCol).toLongLong());
            // In SQL a comparison with null matches no row, so a package without a clinic code
            // needs the IS NULL form to find its patients.
            const auto clinicRows =
                clinic.isNull() ? c.query(QStringLiteral("SELECT IDP FROM PATIENT WHERE MY_HOSPITAL_KOD IS NULL"))
                                : c.query(QStringLiteral("SELECT IDP FROM PATIENT WHERE MY_HOSPITAL_KOD = ?"),
                                          Params{clinic});
            for (const Row &r : clinicRows.rows) {
                // A patient leaves storedPatients only when his delete succeeded. If it was
                // refused, the box names the reason and the loop goes on to the next patient.
                const qint64 idp = r.at(0).toLongLong();
                // As a card's delete: under the patient's lock, so nothing
                // is hung on him meanwhile.
                if (!inPackage.contains(idp) && tryRun([&] {
                        routines::LockPatientRules(c, int(idp));
                        platform::db::deleteDerived(c, QStringLiteral("PATIENT"), QStringLiteral("IDP = ?"), Params{idp},
                                                    "the register packet: a patient of its clinic it no longer holds");
                    }))
                    storedPatients.remove(idp);
            }
        }

        // The packet's rows of a patient it holds again replace the stored ones.
        QVector<std::pair<QString, QString>> dependentDeletes; // table, where
        // These tables get their rows appended under new keys, so there is no key by which to
        // replace an old row. Without the deletes, each further import of a package would add
        // another copy of the same rows.
        if (preg)
            dependentDeletes << std::pair{QStringLiteral("DISPENSARY"), QStringLiteral("IDP = ?")}
                             << std::pair{QStringLiteral("SERVICES"), QStringLiteral("PATIENT_ID = ?")};
        else {
            dependentDeletes << std::pair{QStringLiteral("AG_HOSP"), QStringLiteral("PATIENT_ID = ?")}
                             << std::pair{QStringLiteral("AG_INVALID"), QStringLiteral("PATIENT_ID = ?")}
                             << std::pair{QStringLiteral("AG_DIFFICULTIES"), QStringLiteral("PATIENT_ID = ?")}
                             << std::pair{QStringLiteral("AG_DRUGS"), QStringLiteral("IDP = ?")};
            if (stroke)
                dependentDeletes << std::pair{QStringLiteral("REAB_MI"), QStringLiteral("PATIENT_ID = ?")};
            dependentDeletes << std::pair{QStringLiteral("DISPENSARY"), QStringLiteral("IDP = ?")};
        }

        const QDate today = QDate::currentDate();
        // A stored row the packet holds again is replaced by the packet's:
        // the collecting database keeps the clinics' rows as they send them,
        // and nobody edits them here (derived writes, the where's key last).
        const QString registerWhere = QString::fromLatin1(registerKey) + QStringLiteral(" = ?");

        int counter = 0;
        for (const Row &p : std::as_const(patients.packet.Rows)) {
            const qint64 idp = p.at(idpCol).toLongLong();
            // Taken from each patient's own row, unlike the clinic of the delete above, and passed
            // to RekeyRegisterId for every visit of his. A null code becomes 0.
            const int clinic = p.at(hospitalCol).toInt();

            if (storedPatients.contains(idp)) {
                // The record version is read again just before the replacement, along with the
                // name and birthday needed to list the patient.
                const auto now = c.query(QStringLiteral("SELECT RDB$RECORD_VERSION, LAST_NAME, FIRST_NAME, MIDDLE_NAME, "
                                                        "BIRTHDAY FROM PATIENT WHERE IDP = ?"),
                                         Params{idp});
                // Patients inserted earlier in this run are in storedPatients but have no entry in
                // foundVersion, so the contains test keeps them from being compared with a default
                // value.
                if (!now.rows.isEmpty() && foundVersion.contains(idp) && now.rows.first().at(0) != foundVersion.value(idp)) {
                    const Row &n = now.rows.first();
                    // Gives a line such as "Иванов Иван Иванович 01.02.1950 (17)", with the
                    // patient's IDP in brackets.
                    replacedMeanwhile << QStringLiteral("%1 %2 %3 %4 (%5)")
                                             .arg(n.at(1).toString().trimmed(), n.at(2).toString().trimmed(),
                                                  n.at(3).toString().trimmed(),
                                                  n.at(4).toDate().toString(QStringLiteral("dd.MM.yyyy")))
                                             .arg(idp);
                }
                // These deletes do not go through tryRun: a failure ends the import, so new rows
                // are not added on top of old ones left in place.
                for (const auto &[table, where] : dependentDeletes)
                    platform::db::deleteDerived(c, table, where, Params{idp},
                                                "the register packet replaces the collected patient's rows");
                tryRun([&] {
                    platform::db::writeDerived(c, patientTarget.table, patientTarget.assignments(),
                                               QStringLiteral("IDP = ?"),
                                               patientTarget.values(p, {{"DATE_INPUT", today}}).append(idp),
                                               "the register packet replaces the collected patient");
                });
            } else if (tryWrite(patientTarget.insertSql, patientTarget.values(p, {{"DATE_INPUT", today}}))) {
                storedPatients.insert(idp);
            }
            ++counter;

            // One row of constants is kept for a patient. If the packet has several, the first in
            // file order is used.
            const QVector<int> constRows = constParams.rowsOf(idp);
            if (!constRows.isEmpty()) {
                const Row &r = constParams.packet.Rows.at(constRows.first());
                if (storedConst.contains(idp))
                    tryRun([&] {
                        platform::db::writeDerived(c, constTarget.table, constTarget.assignments(),
                                                   QStringLiteral("IDP = ?"), constTarget.values(r, {}).append(idp),
                                                   "the register packet replaces the collected constant parameters");
                    });
                else if (tryWrite(constTarget.insertSql, constTarget.values(r, {})))
                    storedConst.insert(idp);
            }

            // Sorts row indexes, not rows, by handle, then date, then visit key. Nulls come first,
            // as compareValues puts them, and rows equal in all three keep no particular order.
            QVector<int> patientVisits = visits.rowsOf(idp);
            std::sort(patientVisits.begin(), patientVisits.end(), [&](int a, int b) {
                const Row &x = visits.packet.Rows.at(a), &y = visits.packet.Rows.at(b);
                for (int col : {handleCol, visitDateCol, visitKeyCol})
                    if (const int cmp = compareValues(x.at(col), y.at(col)))
                        return cmp < 0;
                return false;
            });
            for (int vi : std::as_const(patientVisits)) {
                const Row &v = visits.packet.Rows.at(vi);
                if (!visitInRange(v.at(handleCol), v.at(visitDateCol), v.at(visitKeyCol), today))
                    continue;
                // Two keys are in play from here on. The package's key finds the register row and
                // the diagnoses inside the packets, and the new one is written to the database.
                // Mixing them up would attach rows to another visit.
                const qint64 packageKey = v.at(visitKeyCol).toLongLong();
                // Without a new key the visit is skipped together with its register row and
                // diagnoses, and no box is shown.
                const std::optional<int> newKey = RekeyRegisterId(clinic, int(packageKey));
                if (!newKey)
                    continue;
                const auto stored = storedVisits.constFind(*newKey);
                // Both the key and its owner must match. If the key is held by another patient's
                // visit, the row takes the insert path and the database decides, so the other
                // patient's visit is not overwritten. Entries of patients deleted above remain in
                // the hash, but no patient of the package has their IDP.
                if (stored != storedVisits.constEnd() && *stored == idp) {
                    platform::db::deleteDerived(c, QStringLiteral("DISEASES"), QStringLiteral("VISIT_ID = ?"),
                                                Params{*newKey}, "the register packet replaces the collected visit's diagnoses");
                    tryRun([&] {
                        platform::db::writeDerived(c, visitTarget.table, visitTarget.assignments(),
                                                   QStringLiteral("IDV = ?"),
                                                   visitTarget.values(v, {{"IDV", *newKey}}).append(*newKey),
                                                   "the register packet replaces the collected visit");
                    });
                } else if (tryWrite(visitTarget.insertSql, visitTarget.values(v, {{"IDV", *newKey}}))) {
                    storedVisits.insert(*newKey, idp);
                }

                // Looked up by the package's key, and only the first row found is used. The row is
                // tied to the visit by giving it the visit's new key.
                const QVector<int> reg = registerVisits.rowsOf(packageKey);
                if (!reg.isEmpty()) {
                    const Row &r = registerVisits.packet.Rows.at(reg.first());
                    const auto s = storedRegister.constFind(*newKey);
                    if (s != storedRegister.constEnd() && *s == idp)
                        tryRun([&] {
                            platform::db::writeDerived(
                                c, registerTarget.table, registerTarget.assignments(), registerWhere,
                                registerTarget.values(r, {{registerKey, *newKey}}).append(*newKey),
                                "the register packet replaces the collected register row");
                        });
                    else if (tryWrite(registerTarget.insertSql, registerTarget.values(r, {{registerKey, *newKey}})))
                        storedRegister.insert(*newKey, idp);
                }

                // Diagnoses get a key of their own and the visit's new key, since both of the
                // package's keys come from another database. For a replaced visit the old
                // diagnoses were deleted above, so they do not double.
                for (int di : diseases.rowsOf(packageKey))
                    tryWrite(diseaseTarget.insertSql,
                             diseaseTarget.values(diseases.packet.Rows.at(di),
                                                  {{"IDD", ++nextDisease}, {"VISIT_ID", *newKey}}));
            }

            for (int di : disp.rowsOf(idp))
                tryWrite(dispTarget.insertSql, dispTarget.values(disp.packet.Rows.at(di), {{"ID", ++nextDisp}}));
            for (int i = 0; i < appended.size(); ++i) {
                Appended &a = appended[i];
                const Member &member = m[a.member];
                // Holds the column name while the parameters are built, because an override stores
                // only a bare pointer to the text.
                const QByteArray key = a.key.toLatin1();
                for (int ri : member.rowsOf(idp))
                    tryWrite(appendedTargets.at(i).insertSql,
                             appendedTargets.at(i).values(member.packet.Rows.at(ri), {{key.constData(), ++a.next}}));
            }
            if (pregnancy) {
                // A patient has one pregnancy card here, so the first row found counts.
                const QVector<int> rows = pregnancy->rowsOf(idp);
                if (!rows.isEmpty()) {
                    const Row &r = pregnancy->packet.Rows.at(rows.first());
                    if (storedPregnancy.contains(idp))
                        tryRun([&] {
                            // ROWS 1 limits the update to a single row even if the table holds
                            // several for this patient.
                            platform::db::writeDerived(c, pregnancyTarget.table, pregnancyTarget.assignments(),
                                                       QStringLiteral("IDP = ? ROWS 1"),
                                                       pregnancyTarget.values(r, {{"IDP", idp}}).append(idp),
                                                       "the register packet replaces the collected pregnancy card");
                        });
                    else if (tryWrite(pregnancyTarget.insertSql, pregnancyTarget.values(r, {{"IDP", idp}})))
                        storedPregnancy.insert(idp);
                }
            }

            if (counter % 100 == 0) {
                if (progress)
                    progress->StepProgress();
                platform::db::LongWrite::repaint();
            }
        }

        // The generators stand at least at the tables' highest keys; never
        // moved back below keys handed out meanwhile.
        QVector<std::pair<QString, QString>> generators{
            {QStringLiteral("SELECT MAX (ID) FROM DISPENSARY"), QStringLiteral("GEN_DISPENSARY_ID")},
            {QStringLiteral("SELECT MAX (IDD) FROM DISEASES"), QStringLiteral("GEN_DIS_ID")}};
        for (const Appended &a : appended)
            generators << std::pair{QStringLiteral("SELECT MAX (%1) FROM %2").arg(a.key, a.table), a.generator};
        // An empty table has a null maximum, which converts to 0. This runs inside the import's
        // transaction, so each maximum takes in the rows just written. VISITS is not in the list,
        // since its keys come from RekeyRegisterId and not from a generator.
        for (const auto &[select, generator] : generators)
            RaiseGenerator(c, generator, c.scalar(select).toLongLong());
        // The commit comes before the protocol is shown, so the transaction does not stay open
        // while the user reads the list.
        tx->commit();
        if (!replacedMeanwhile.isEmpty()) {
            wait.reset();
            const QString text =
                QStringLiteral("Пациенты, изменённые на другом рабочем месте во время импорта; их данные заменены "
                               "данными пакета:\n")
                + replacedMeanwhile.join(QLatin1Char('\n'));
            // The protocol window keeps a long list readable and printable.
            if (ShowProtocol)
                ShowProtocol(title, text);
            else
                tell(platform::ui::informationBox(text, title));
        }
    } catch (const std::exception &e) {
        // The order counts: the transaction is dropped before the box waits for the user and
        // before the scope guard disconnects the databases.
        tx.reset();  // only the import's own transaction, if it started one
        wait.reset();
        tell(platform::ui::errorBox(ErrorReport(preg ? QStringLiteral("Ошибка при импорте БЖ-данных :")
                                             : QStringLiteral("Ошибка при импорте данных :"),
                                        e),
                            title));
    }
}

} // namespace exchange
