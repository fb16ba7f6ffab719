// Insured-population refresh: brings the register in line with the
// insurer's DBF, lists new patients and duplicate policies, then lets
// PRIKEND detach the clinic's patients the file no longer holds. PRIKEND
// detaches every patient the run did not touch, so this is a load of the
// loads' list: the whole file is read and checked first (every record of
// this clinic with its policy, none twice, at least one), and only then are
// the patients updated and added, the date stamped and PRIKEND run, all in
// the one transaction the load routine starts. A file that holds nobody of
// this clinic, or a record the database refuses, detaches nobody and
// changes nothing.
#include "registers/InsuredRefresh.h"

#include "core/ExceptionText.h"
#include "core/ShownPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/FundSocialStatus.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/MessageTypes.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using platform::db::Connection;
using platform::db::Params;
using platform::dbf::DbfTable;

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");
const QString kNotRefreshed = QStringLiteral("Данные не актуализированы");
// After this many stored records the window is shown the number of the record just handled.
constexpr int kBatchSize = 1000;

QString L(const char *s) { return QString::fromUtf8(s); }

// For these clinics the district comes from the file, and DATE_PRIK is written when the attachment
// type is 2.
bool isAttachmentClinic(int code) { return code == 33 || code == 34 || code == 270; }

// An absent date becomes an empty QVariant, which stands for NULL in the row.
QVariant dateValue(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }

// What the window adds to a run: its progress, the question about the
// addresses (asked once the file is found whole and valid, before any
// write) and where the counts, the new patients and the protocol go.
struct InsuredRun
{
    // InsuredRun travels by value in the context, but its pointers are borrowed from the caller
    // and must stay valid until the load ends. A null host means a run without a window.
    InsuredRefreshHost *host = nullptr;
    std::function<bool()> askAddresses;
    InsuredRefreshOutcome *outcome = nullptr;
};

// One record of the clinic, as read from the file.
struct InsuredRecord
{
    // Kept because the store has no table to ask: messages and progress still name the record by
    // its place in the file.
    int recNo = 0;
    QString surname, firstName, patronymic;
    QDate birthday;
    QString fileSeries, fileNumber; // as the file gives them
    QString series, number;         // as stored
    QDate issued, policyEnd, attached;
    qint64 attachmentType = 0;
    qint64 policyKind = 0;
    QString snils, enp, region, korpus, registered, actual, kladr, kladrs, district, unit, sex, status;
    QString clinic, gynaecologyClinic;
    QVariant settlement, street, flat, company; // integers or NULL
    // Wider than the HOUSE_NUMBER column, so an overlarge number survives the reading;
    // writeAddress and writeDistrict bring it into range, each in its own way.
    qint64 house = 0;
};

// The fields a record is read from; one missing reads as blank, except the
// two that say whose record it is and the policy number.
class InsurerFields
{
public:
    // Checked before the walk: without the clinic fields all records would pass for another
    // clinic's, and without NPOLICY all of them would lack a policy.
    explicit InsurerFields(const DbfTable &table) : m_table(table)
    {
        for (const char *name : {"SPOLREF", "SWCONREF", "NPOLICY"})
            if (table.fieldIndex(QString::fromLatin1(name)) < 0)
                throw platform::db::Error(platform::db::ErrorKind::File,
                                          QStringLiteral("В файле нет поля %1.").arg(QString::fromLatin1(name)));
    }
    QString text(const char *name) const
    {
        const int i = index(name);
        return i < 0 ? QString() : m_table.asString(i).trimmed();
    }
    QDate date(const char *name) const
    {
        const int i = index(name);
        return i < 0 ? QDate() : m_table.asDate(i);
    }
    qint64 integer(const char *name) const
    {
        const int i = index(name);
        return i < 0 ? 0 : m_table.asInteger(i);
    }
    // A number for an integer column: NULL when blank; a text that is no
    // number, or one out of the column's range, refuses the record.
    QVariant number(const char *name) const
    {
        const QString t = text(name);
        if (t.isEmpty())
            return {};
        bool ok = false;
        // Parsed as 64 bits and then compared with the int limits, so "3000000000" is refused
        // instead of wrapping to a wrong code. The DbfError costs this one record, not the walk.
        const qint64 n = t.toLongLong(&ok);
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw platform::dbf::DbfError(platform::dbf::DbfErrorKind::Conversion,
                                          QStringLiteral("«%1» в поле %2 не является числом")
                                              .arg(t, QString::fromLatin1(name)));
        return int(n);
    }

private:
    int index(const char *name) const
    {
        const QString key = QString::fromLatin1(name);
        // The answer is remembered for a missing field too, so a name is looked up in the table
        // once however many records there are.
        auto it = m_indices.constFind(key);
        if (it == m_indices.constEnd())
            it = m_indices.insert(key, m_table.fieldIndex(key));
        return it.value();
    }
    // A reference, so the table has to outlive this object; in the InsurerFile constructor it is
    // declared first for that reason to hold.
    const DbfTable &m_table;
    mutable QHash<QString, int> m_indices;
};

// Reads the current record of the table. The number fields may throw a DbfError, which the
// InsurerFile constructor turns into a refusal of the record.
InsuredRecord readRecord(const InsurerFields &f, int recNo)
{
    InsuredRecord r;
    r.recNo = recNo;
    r.surname = f.text("FIRSTNAME");
    r.firstName = f.text("NAME");
    r.patronymic = f.text("SECNAME");
    r.birthday = f.date("DATEBDAY");
    r.fileSeries = f.text("SPOLICY");
    r.fileNumber = f.text("NPOLICY");
    r.issued = f.date("DPOLICY");
    // The stored series and number are derived here, before the file check and the search for a
    // patient, so both use the form the register keeps. A blank series becomes "000000".
    r.series = r.fileSeries.isEmpty() ? QStringLiteral("000000") : r.fileSeries;
    // Needs r.issued, so the issue date must be read first.
    r.number = insured::PolicyNumber(r.fileNumber, r.issued);
    r.policyEnd = f.date("ENDPOLICY");
    r.attached = f.date("DATEPRIK");
    r.attachmentType = f.integer("PP_TYPE_MO");
    r.policyKind = f.integer("VPOLIC");
    // storeRecord rewrites "123-456-789 01" as "123-456-789-01". Any other length puts NULL in the
    // register, unless the number there already has 14 characters.
    r.snils = f.text("SNILS");
    r.enp = f.text("ENP");
    r.region = f.text("COATODIST");
    r.settlement = f.number("NPREF");
    r.street = f.number("STRETREF");
    r.house = f.integer("HOUSE");
    r.korpus = f.text("KORPUS");
    r.flat = f.number("FLAT");
    r.registered = f.text("NPNAME");
    r.actual = f.text("ADRESS_F");
    r.kladr = f.text("KLADR");
    r.kladrs = f.text("KLADRS");
    r.district = f.text("PP_UCH");
    r.unit = f.text("PP_PODR");
    r.sex = f.text("POL").toUpper();
    r.company = f.number("CMOCOD");
    r.clinic = f.text("SPOLREF");
    r.gynaecologyClinic = f.text("SWCONREF");
    r.status = f.text("STATUS");
    return r;
}

// The register's columns the refresh reads and writes.
const QStringList &patientColumns()
{
    // storeRecord builds its select from this list and names the values by their position in it. A
    // column it sets must be listed, or the value read that goes into the update would be empty.
    static const QStringList columns{
        QStringLiteral("LAST_NAME"),         QStringLiteral("FIRST_NAME"),    QStringLiteral("MIDDLE_NAME"),
        QStringLiteral("POLICY_SERIA"),      QStringLiteral("POLICY_NUM"),    QStringLiteral("POLICE_DATE_BEGIN"),
        QStringLiteral("POLICE_DATE_END"),   QStringLiteral("DATEPRIK"),      QStringLiteral("DATE_PRIK"),
        QStringLiteral("VPOLICY"),           QStringLiteral("BIRTHDAY"),      QStringLiteral("SNILS_KOD"),
        QStringLiteral("ENP"),               QStringLiteral("REGION_KOD"),    QStringLiteral("NAS_PUNKT_KOD"),
        QStringLiteral("LOCALITY_NAME"),     QStringLiteral("STREET_KOD"),    QStringLiteral("HOUSE_NUMBER"),
        QStringLiteral("KORPUS_NAME"),       QStringLiteral("FLAT_NUMBER"),   QStringLiteral("FULL_ADDRESS"),
        QStringLiteral("FAKT_ADRES"),        QStringLiteral("KLADR"),         QStringLiteral("KLADRS"),
        QStringLiteral("DISTRICT_KOD"),      QStringLiteral("GENDER"),        QStringLiteral("COMPANY_KOD"),
        QStringLiteral("MY_HOSPITAL_KOD"),   QStringLiteral("GIN_HOSP_KOD"),  QStringLiteral("SOCIAL_STATUS_KOD"),
        QStringLiteral("UPDATE_DATE")};
    return columns;
}

// A patient's row as the refresh changes it: the values read (none for a
// new one) and the columns set.
class PatientValues
{
public:
    // m_values starts as a copy of m_read, which works because m_read is declared before it. For a
    // new patient both are empty.
    explicit PatientValues(QHash<QString, QVariant> read = {}) : m_read(std::move(read)), m_values(m_read) {}
    QVariant value(const QString &column) const { return m_values.value(column); }
    QVariant read(const QString &column) const { return m_read.value(column); }
    void set(const QString &column, const QVariant &value)
    {
        // A column may be set repeatedly, as DISTRICT_KOD is. The last value wins, but the name is
        // listed once; a second entry would name the column twice in the insert.
        m_values.insert(column, value);
        if (!m_set.contains(column))
            m_set << column;
    }
    const QStringList &setColumns() const { return m_set; }

private:
    // The values as read are left untouched by set, so the update can be given the old value
    // beside the new one.
    QHash<QString, QVariant> m_read;
    QHash<QString, QVariant> m_values;
    QStringList m_set;
};

// Who the register holds, for finding a record's patient as the walk goes
// on: by policy (in the order of series, number and code), else by name
// and birth date regardless of case.
class KnownPatients
{
public:
    // Reads the whole register once, so finding a record's patient takes no query of its own. The
    // sort order decides which patient comes first when several share a policy or a name.
    explicit KnownPatients(Connection &connection)
    {
        const auto rows = connection.query(QStringLiteral(
            "select IDP, POLICY_SERIA, POLICY_NUM, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY from PATIENT "
            "order by POLICY_SERIA, POLICY_NUM, KOD_PATIENT"));
        for (const auto &row : rows.rows)
            add(row.at(0).toInt(), row.at(1).toString(), row.at(2).toString(),
                nameKey(row.at(3).toString(), row.at(4).toString(), row.at(5).toString(), row.at(6).toDate()));
    }
    static QString nameKey(const QString &last, const QString &first, const QString &middle, const QDate &birthday)
    {
        // The separator keeps the parts apart: without it "АБ" with "В" and "А" with "БВ" would
        // give the same key. An invalid birth date adds an empty part.
        return last.trimmed().toLower() + QChar(0x1F) + first.trimmed().toLower() + QChar(0x1F)
            + middle.trimmed().toLower() + QChar(0x1F) + birthday.toString(Qt::ISODate);
    }
    static QString policyKey(const QString &series, const QString &number)
    {
        return series + QChar(0x1F) + number;
    }
    // The policy decides before the name. A patient whose policy has changed is found by name and
    // birth date and then receives the new policy; with no match by either, the record becomes a
    // new patient.
    std::optional<int> find(const InsuredRecord &r) const
    {
        const auto byPolicy = m_byPolicy.constFind(policyKey(r.series, r.number));
        // change can leave an empty list behind under an old key, so finding the key is not enough
        // and the list is tested before first.
        if (byPolicy != m_byPolicy.constEnd() && !byPolicy->isEmpty())
            return byPolicy->first();
        const auto byName = m_byName.constFind(nameKey(r.surname, r.firstName, r.patronymic, r.birthday));
        if (byName != m_byName.constEnd() && !byName->isEmpty())
            return byName->first();
        return std::nullopt;
    }
    // The other patients holding the policy.
    QVector<int> others(const QString &series, const QString &number, int idp) const
    {
        // A copy, so removing the patient himself does not touch the index.
        QVector<int> out = m_byPolicy.value(policyKey(series, number));
        out.removeAll(idp);
        return out;
    }
    void add(int idp, const QString &series, const QString &number, const QString &name)
    {
        m_byPolicy[policyKey(series, number)].append(idp);
        m_byName[name].append(idp);
        // Remembers the keys the patient is filed under, since change is given the new ones and
        // must find the old.
        m_keys.insert(idp, {policyKey(series, number), name});
    }
    void change(int idp, const QString &series, const QString &number, const QString &name)
    {
        // A patient added in this run has no keys yet; then there is nothing to remove and change
        // only adds.
        if (const auto it = m_keys.constFind(idp); it != m_keys.constEnd()) {
            m_byPolicy[it->first].removeAll(idp);
            m_byName[it->second].removeAll(idp);
        }
        add(idp, series, number, name);
    }

private:
    QHash<QString, QVector<int>> m_byPolicy, m_byName;
    QHash<int, std::pair<QString, QString>> m_keys;
};

// The insurer's file, read and checked whole; the store walks its records
// of the clinic.
class InsurerFile : public LoadFile
{
public:
    // Reads and checks without writing to the database. The context is copied because store needs
    // the clinic and the date after the constructor has returned.
    InsurerFile(const QString &path, const LoadContext &context) : m_context(context)
    {
        if (const auto *run = std::any_cast<InsuredRun>(&context.extra))
            m_run = *run;
        if (!m_run.outcome)
            m_run.outcome = &m_ownOutcome;
        DbfTable table;
        // Opening the file and checking its fields stand outside the try, so their exceptions
        // leave the constructor instead of being noted in refusals.
        table.open(path, DbfTable::Access::ReadOnly);
        const InsurerFields fields(table);
        m_fileRecords = table.recordCount();
        try {
            for (table.first(); !table.eof(); table.next()) {
                // A record belongs to the clinic when either code matches, attachment or
                // gynaecology. The comparison is of texts, so the clinic code must come with its
                // leading zeros, as in "0066".
                if (fields.text("SPOLREF") != context.clinicCode && fields.text("SWCONREF") != context.clinicCode) {
                    ++m_otherClinics;
                    continue;
                }
                // Counted after the clinic test, so other clinics' records do not enter the number
                // tried.
                refusals.tried();
                const QString shown = QStringLiteral("запись %1 %2 %3 %4")
                                          .arg(table.recNo())
                                          .arg(fields.text("FIRSTNAME"), fields.text("NAME"), fields.text("SECNAME"))
                                          .simplified();
                InsuredRecord record;
                try {
                    // A DbfError refuses this record and the walk goes on, collecting further
                    // refusals. Any other exception reaches the outer catch and ends the walk as
                    // an unreadable file.
                    record = readRecord(fields, table.recNo());
                } catch (const platform::dbf::DbfError &e) {
                    refusals.refuse(shown, e.message());
                    continue;
                }
                // A policy names one person: a record without its number, or
                // one repeating a policy read before, would match or add the
                // wrong patient.
                if (refusals.keyed(record.fileNumber.isEmpty() ? QString() : KnownPatients::policyKey(record.series, record.number),
                                   QStringLiteral("NPOLICY"), shown))
                    m_records.push_back(std::move(record));
            }
        } catch (const std::exception &e) {
            refusals.unreadable(ExceptionMessage(e));
        }
        // The question is asked while still in the constructor, so the user's answer is there
        // before store begins, and a refused file raises no question at all.
        if (!refusals.keepOld() && m_run.askAddresses)
            m_updateAddresses = m_run.askAddresses();
    }

    void store(Connection &connection) override
    {
        InsuredRefreshOutcome &out = *m_run.outcome;
        // Loaded here and not in the constructor, so the index is read as part of the store and
        // then kept up to date by storeRecord.
        KnownPatients known(connection);
        if (m_run.host)
            m_run.host->ShowProgress(m_fileRecords);
        out.protocolEvents += m_otherClinics;
        int batch = 0;
        for (const InsuredRecord &r : m_records) {
            // A database error is noted as this record's refusal. Exceptions of other types are
            // not caught here and leave store.
            try {
                storeRecord(connection, known, r);
            } catch (const platform::db::Error &e) {
                // Every record is tried, so the message counts them all.
                refusals.refuse(QStringLiteral("запись %1 %2 %3 %4")
                                    .arg(r.recNo)
                                    .arg(r.surname, r.firstName, r.patronymic)
                                    .simplified(),
                                e.message());
            }
            // The counter moves only when there is a host. With a batch of 1000, the number is
            // shown after the 1000th, 2000th and further thousandth record of the clinic.
            if (m_run.host && ++batch >= kBatchSize) {
                batch = 0;
                m_run.host->ShowRecordNumber(r.recNo);
            }
            if (m_run.host)
                m_run.host->StepProgress();
        }
        if (m_run.host) {
            // The progress range was set from all records of the file, so the other clinics'
            // records are stepped through here to bring it to its end.
            for (int i = 0; i < m_otherClinics; ++i)
                m_run.host->StepProgress();
            m_run.host->FinishProgress();
        }
        // A refusal during the loop must stop the run here: going on would stamp the date and let
        // PRIKEND detach patients whose records were refused.
        if (refusals.keepOld())
            return;
        if (out.protocolEvents > 0)
            out.protocolText += QStringLiteral("\n") + L("Итого дубликатов записей: ")
                + QString::number(out.protocolEvents) + QStringLiteral("\n");
        // Patients this file did not touch are detached by PRIKEND, from
        // the date the run stamps.
        platform::db::writeDerived(connection, QStringLiteral("SYSTEM_OPTIONS"),
                                   QStringLiteral("LAST_UPDATE_DATE = :P_DATE"), QString(),
                                   Params{{QStringLiteral("P_DATE"), m_context.today}},
                                   "the insured refresh's date, stamped by the run");
        // Must stay after the loop and the date stamp. Run earlier, it would meet patients this
        // run has not yet marked and detach them.
        connection.execute(QStringLiteral("execute procedure PRIKEND(:MY_HOSP)"),
                           Params{{QStringLiteral("MY_HOSP"), m_context.clinicNumber}});
    }

private:
    void storeRecord(Connection &connection, KnownPatients &known, const InsuredRecord &r);
    void writeAddress(Connection &connection, const InsuredRecord &r, PatientValues &p);
    void writeDistrict(Connection &connection, const InsuredRecord &r, PatientValues &p, bool isNew);

    LoadContext m_context;
    InsuredRun m_run;
    InsuredRefreshOutcome m_ownOutcome;
    std::vector<InsuredRecord> m_records;
    int m_fileRecords = 0;
    int m_otherClinics = 0;
    // While this is false, found patients keep their address; new ones are given theirs
    // regardless.
    bool m_updateAddresses = false;
};

// Finds or creates the patient, collects the new values in p, writes them with a single update or
// insert and refiles the patient in known. Nothing is written to PATIENT until all values are
// settled, because later steps read what earlier ones set: writeDistrict, for one, looks at the
// house number writeAddress stored.
void InsurerFile::storeRecord(Connection &connection, KnownPatients &known, const InsuredRecord &r)
{
    InsuredRefreshOutcome &out = *m_run.outcome;
    const int clinic = m_context.clinicNumber;
    const std::optional<int> found = known.find(r);
    const bool isNew = !found;
    int idp = 0;
    QVariant code;
    PatientValues p;
    if (found) {
        idp = *found;
        const auto row = connection.query(
            QStringLiteral("select %1 from PATIENT where IDP = :P_IDP").arg(patientColumns().join(QStringLiteral(", "))),
            Params{{QStringLiteral("P_IDP"), idp}});
        // The key comes from the index loaded when the store began, so the row may have gone
        // since. The error thrown here becomes a refusal of the record in store.
        if (row.rows.isEmpty())
            throw platform::db::Error(platform::db::ErrorKind::UpdateConflict, L(platform::db::kRowGoneText));
        QHash<QString, QVariant> read;
        // The query selected patientColumns in this same order, so position i of the row belongs
        // to name i.
        for (int i = 0; i < patientColumns().size(); ++i)
            read.insert(patientColumns().at(i), row.rows.at(0).at(i));
        p = PatientValues(std::move(read));
    } else {
        // A new patient gets its key and code from the generator and no marks.
        idp = connection.scalar(QStringLiteral("select F_ID from PATIENT_GEN_ID")).toInt();
        // Listed before the insert has succeeded; RefreshInsuredFromFile empties the list if the
        // run does not complete. Series and number are shown as the file gives them, not in the
        // stored form.
        out.newPatients.push_back({r.surname, r.firstName, r.patronymic,
                                   r.birthday.isValid() ? r.birthday.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                                   r.fileSeries, r.fileNumber});
        p.set(QStringLiteral("DISTRICT_KOD"), 0);
    }

    // Identity and policy: the file is the newer source.
    if (!r.surname.isEmpty())
        p.set(QStringLiteral("LAST_NAME"), r.surname);
    // A name part the file leaves blank keeps the register's value.
    if (!r.firstName.isEmpty())
        p.set(QStringLiteral("FIRST_NAME"), r.firstName);
    if (!r.patronymic.isEmpty())
        p.set(QStringLiteral("MIDDLE_NAME"), r.patronymic);
    p.set(QStringLiteral("POLICY_SERIA"), r.series);
    p.set(QStringLiteral("POLICY_NUM"), r.number);
    // Unlike the names, the dates are set even when the file has none, which clears the register's
    // date.
    p.set(QStringLiteral("POLICE_DATE_BEGIN"), dateValue(r.issued));
    p.set(QStringLiteral("POLICE_DATE_END"), dateValue(r.policyEnd));
    p.set(QStringLiteral("DATEPRIK"), dateValue(r.attached));
    // DATEPRIK, set above, and DATE_PRIK are separate columns; this one changes just for the
    // listed clinics and type 2 and otherwise keeps its value.
    if (isAttachmentClinic(clinic) && r.attachmentType == 2)
        p.set(QStringLiteral("DATE_PRIK"), dateValue(r.attached));

    // Policy kind by the file's code; other codes leave it.
    static const char *const kPolicyKinds[]
        = {"Старый", "Временный", "Новый ОМС", "Электронн", "В сост УЭК", "Цифровой"};
    // The test also guards the array: code 3 reads index 2, "Новый ОМС", while 0 or 7 would read
    // outside it.
    if (r.policyKind >= 1 && r.policyKind <= 6)
        p.set(QStringLiteral("VPOLICY"), L(kPolicyKinds[r.policyKind - 1]));
    p.set(QStringLiteral("BIRTHDAY"), dateValue(r.birthday));

    // Insurance number (kept when it has its full form) and single policy.
    if (p.value(QStringLiteral("SNILS_KOD")).toString().size() != 14)
        p.set(QStringLiteral("SNILS_KOD"),
              r.snils.size() == 14 ? QVariant(r.snils.left(11) + QLatin1Char('-') + r.snils.mid(12, 2)) : QVariant());
    p.set(QStringLiteral("ENP"), r.enp);

    // The address only when asked for, or for a new patient.
    if (m_updateAddresses || isNew)
        writeAddress(connection, r, p);
    // The district follows the address.
    writeDistrict(connection, r, p, isNew);

    // Sex, insurer and attachment codes as the file gives them.
    if (r.sex == L("М"))
        p.set(QStringLiteral("GENDER"), L("Мужской"));
    else if (r.sex == L("Ж"))
        p.set(QStringLiteral("GENDER"), L("Женский"));
    // A blank insurer code clears the column, whereas a blank clinic code below leaves the
    // register's value.
    p.set(QStringLiteral("COMPANY_KOD"), r.company);
    // The record may have been taken for its gynaecology clinic, so this code can be another
    // clinic's; it is stored as the file gives it.
    if (!r.clinic.isEmpty())
        p.set(QStringLiteral("MY_HOSPITAL_KOD"), r.clinic.toInt());
    if (!r.gynaecologyClinic.isEmpty())
        p.set(QStringLiteral("GIN_HOSP_KOD"), r.gynaecologyClinic.toInt());

    // The social status only for a new patient or a recent policy.
    if (isNew || (r.issued.isValid() && r.issued > m_context.today.addDays(-30))) {
        // The limit is strict: on 31 March a policy issued on 2 March still counts as recent, one
        // issued on 1 March does not. NULL is passed on as no status rather than as 0.
        const QVariant kod = p.value(QStringLiteral("SOCIAL_STATUS_KOD"));
        const std::optional<int> current = kod.isNull() ? std::nullopt : std::optional<int>(kod.toInt());
        const std::optional<int> status = FundSocialStatus(r.status, current);
        // No status as the answer clears the column.
        p.set(QStringLiteral("SOCIAL_STATUS_KOD"), status ? QVariant(*status) : QVariant());
    }
    // Set for each stored record, even if nothing else about the patient differs, as it marks him
    // as touched by this run.
    p.set(QStringLiteral("UPDATE_DATE"), m_context.today);

    if (found) {
        platform::db::EditedRow row(QStringLiteral("PATIENT"));
        row.key(QStringLiteral("IDP"), idp);
        // The new value and the one read go in together, which is why PatientValues keeps both.
        for (const QString &column : p.setColumns())
            row.set(column, p.value(column), p.read(column));
        platform::db::writeEditedRow(connection, row);
        ++out.changes;
    } else {
        QStringList columns{QStringLiteral("IDP"), QStringLiteral("KOD_PATIENT"), QStringLiteral("IS_DEAD"),
                            QStringLiteral("IS_IMMUN"), QStringLiteral("IS_AG"), QStringLiteral("IS_MI"),
                            QStringLiteral("IS_PREG"), QStringLiteral("IS_UPDATE")};
        // The eight values pair by position with the eight columns above: the key, the key as
        // text, five zeros and the 1 for IS_UPDATE. Adding a column means adding its value at the
        // same place.
        Params params{idp, QString::number(idp), 0, 0, 0, 0, 0, 1};
        for (const QString &column : p.setColumns()) {
            columns << column;
            params.append(p.value(column));
        }
        // The statement has one question mark per column, and the loop above appended names and
        // values in step. The names come from this source and the file's values are bound as
        // parameters.
        connection.execute(QStringLiteral("insert into PATIENT (%1) values (%2)")
                               .arg(columns.join(QStringLiteral(", ")),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                           params);
        ++out.added;
    }
    // Refiled at once, so later records of this run find the patient under his new policy and
    // name. The names are taken from p because a blank part in the file left the register's value
    // standing.
    known.change(idp, r.series, r.number,
                 KnownPatients::nameKey(p.value(QStringLiteral("LAST_NAME")).toString(),
                                        p.value(QStringLiteral("FIRST_NAME")).toString(),
                                        p.value(QStringLiteral("MIDDLE_NAME")).toString(), r.birthday));

    // Other patients with the same policy go to the protocol.
    const QString names = r.surname + QLatin1Char(' ') + r.firstName + QLatin1Char(' ') + r.patronymic;
    // Asked after the refiling, with the patient himself left out. Each further holder adds one
    // line with the file person's name and the holder's own key.
    for (const int other : known.others(r.fileSeries, r.number, idp)) {
        out.protocolText += names + QLatin1Char(' ') + QString::number(other) + QStringLiteral("  ") + r.fileSeries
            + QStringLiteral("  ") + r.number + QStringLiteral("\n");
        ++out.protocolEvents;
    }
}

// Fills the address columns. An absent region, settlement or KLADR code leaves its column alone,
// while street, house, building and flat are reset to 0 or NULL.
void InsurerFile::writeAddress(Connection &connection, const InsuredRecord &r, PatientValues &p)
{
    if (!r.region.isEmpty()) {
        bool ok = false;
        // A code beginning with "9999" loses its first digit and is cut to nine, so "99991234567"
        // gives 999123456, which fits an int. Without that prefix the whole text counts:
        // "45000000000" is too large and the region stays unchanged.
        const qint64 code = r.region.startsWith(QStringLiteral("9999")) ? r.region.mid(1, 9).toLongLong(&ok)
                                                                         : r.region.toLongLong(&ok);
        // A value beyond the integer range leaves the field as it was.
        if (ok && code >= std::numeric_limits<int>::min() && code <= std::numeric_limits<int>::max())
            p.set(QStringLiteral("REGION_KOD"), int(code));
    }
    if (!r.settlement.isNull()) {
        p.set(QStringLiteral("NAS_PUNKT_KOD"), r.settlement);
        // The locality kind is told from the settlement's name: "г. Москва" gives "Городская", a
        // name without that beginning "Сельская". When no name is found, LOCALITY_NAME keeps its
        // value.
        const QVariant name = connection.scalar(QStringLiteral("select first 1 NAME from NPUNKT where KOD = :P_KOD"),
                                                Params{{QStringLiteral("P_KOD"), r.settlement}});
        if (!name.isNull())
            p.set(QStringLiteral("LOCALITY_NAME"),
                  name.toString().toUpper().startsWith(L("Г.")) ? L("Городская") : L("Сельская"));
    }
    p.set(QStringLiteral("STREET_KOD"), r.street.isNull() ? QVariant(0) : r.street);
    // Numbers below 1 or beyond the int range are stored as 0, so 3000000000 does not wrap into
    // some other house.
    p.set(QStringLiteral("HOUSE_NUMBER"), r.house < 1 || r.house > std::numeric_limits<int>::max() ? 0 : int(r.house));
    p.set(QStringLiteral("KORPUS_NAME"), r.korpus.isEmpty() ? QVariant() : QVariant(r.korpus));
    p.set(QStringLiteral("FLAT_NUMBER"), r.flat.isNull() ? QVariant(0) : r.flat);
    // Either address stands in for the other: when the file gives one of them, both columns
    // receive it.
    p.set(QStringLiteral("FULL_ADDRESS"), r.registered.isEmpty() ? r.actual : r.registered);
    p.set(QStringLiteral("FAKT_ADRES"), r.actual.isEmpty() ? r.registered : r.actual);
    if (!r.kladr.isEmpty())
        p.set(QStringLiteral("KLADR"), r.kladr);
    if (!r.kladrs.isEmpty())
        p.set(QStringLiteral("KLADRS"), r.kladrs);
}

// Must run after writeAddress, whose house number it compares. An existing patient gets a district
// from the file or keeps his own; the HOUSES table is consulted just for new ones.
void InsurerFile::writeDistrict(Connection &connection, const InsuredRecord &r, PatientValues &p, bool isNew)
{
    // A district the file gives that is no number leaves the district as
    // it was.
    bool numeric = false;
    // toInt fails for a blank text as well, so the test below looks at both: "12a" ends the
    // method, a blank goes on.
    const int fileDistrict = r.district.toInt(&numeric);
    if (!r.district.isEmpty() && !numeric)
        return;
    const int clinic = m_context.clinicNumber;
    // Called twice: here to set the file's district, and again at the end because the HOUSES
    // lookup may have replaced it. For other clinics it does nothing.
    const auto attachmentDistrict = [&] {
        if (isAttachmentClinic(clinic))
            p.set(QStringLiteral("DISTRICT_KOD"), r.district.isEmpty() ? 0 : fileDistrict);
    };
    attachmentDistrict();
    if (clinic == 66 && r.unit == QLatin1String("0066") && !r.district.isEmpty())
        p.set(QStringLiteral("DISTRICT_KOD"), fileDistrict);
    // From here on the district is a number, never NULL.
    if (p.value(QStringLiteral("DISTRICT_KOD")).isNull())
        p.set(QStringLiteral("DISTRICT_KOD"), 0);
    if (!isNew)
        return;
    // The building is compared trimmed and in upper case, NULL counting as blank. A house that is
    // not listed gives no value, which toInt turns into 0, and the district then stays as it is.
    const int district = connection
                             .scalar(QStringLiteral("select first 1 DISTRICT_KOD from HOUSES where STREET_KOD = :P_STREET "
                                                    "and HOUSE_NUMBER = :P_HOUSE and upper(trim(coalesce(KORPUS_NAME, ''))) "
                                                    "= upper(:P_KORPUS)"),
                                     Params{{QStringLiteral("P_STREET"), r.street.isNull() ? 0 : r.street.toInt()},
                                            {QStringLiteral("P_HOUSE"), int(std::clamp<qint64>(r.house, 0, std::numeric_limits<int>::max()))},
                                            {QStringLiteral("P_KORPUS"), r.korpus}})
                             .toInt();
    // A district already set wins when the stored house number equals the record's: with 5 set, a
    // 7 from HOUSES is ignored. With 0 set, the 7 is taken.
    if (district > 0
        && !(p.value(QStringLiteral("DISTRICT_KOD")).toInt() != 0 && p.value(QStringLiteral("HOUSE_NUMBER")).toInt() == r.house))
        p.set(QStringLiteral("DISTRICT_KOD"), district);
    // For the attachment clinics the file has the last word over HOUSES, even when its district is
    // blank and so gives 0.
    attachmentDistrict();
}

// Registered during static initialisation, so it must stay below kNotRefreshed, which it copies
// from. A fresh InsurerFile is made for each call of the factory.
const Load &insuredLoad = registerLoad(
    {QStringLiteral("INSURED"), QStringLiteral("insur.dbf"), kNotRefreshed,
     {QStringLiteral("PATIENT"), QStringLiteral("SYSTEM_OPTIONS")}, true, QString(),
     [](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
         return std::make_unique<InsurerFile>(path, context);
     }});

// The hourglass and the register's list while the refresh runs; put back
// on every way out.
class RefreshScope
{
public:
    RefreshScope(TDatamod &dm, InsuredRefreshHost *host) : m_dm(dm), m_host(host)
    {
        // The destructor sets the flag to false and does not restore an earlier value, so two of
        // these scopes must not be nested.
        m_dm.BulkRefreshActive = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~RefreshScope()
    {
        // Done here as well as at the end of the store, since a refused file or an exception may
        // never reach FinishProgress.
        if (m_host)
            m_host->HideProgress();
        m_dm.BulkRefreshActive = false;
        QGuiApplication::restoreOverrideCursor();
    }

private:
    TDatamod &m_dm;
    InsuredRefreshHost *m_host;
};

} // namespace

namespace insured {

// Shortens an eight-character number issued before 1 May 2011 to its last six: "12345678" of 30
// April 2011 becomes "345678", while the same number issued on 1 May stays whole. The result is
// both stored and used as the search key, so a change here would stop records from matching
// patients already in the register.
QString PolicyNumber(const QString &number, const QDate &issued)
{
    // A missing issue date is not "before": the number stays whole.
    if (number.size() == 8 && issued.isValid() && issued < QDate(2011, 5, 1))
        return number.mid(2, 6);
    return number;
}

} // namespace insured

// False is returned in one case, when the report template is missing. A file that cannot be
// opened, a refusal and a failure all return true, so the caller has to look at completed in the
// outcome to learn whether data was stored.
bool RefreshInsuredFromFile(TDatamod &dm, const QString &fileName, InsuredRefreshHost *host,
                            const platform::ui::ShowBox &showBox, InsuredRefreshOutcome *outcome)
{
    InsuredRefreshOutcome local;
    InsuredRefreshOutcome &out = outcome ? *outcome : local;
    // The caller's object may hold an earlier run's results; store adds to the counts and texts,
    // so they must start empty.
    out = InsuredRefreshOutcome();

    // The report of new patients needs its template.
    platform::db::ClientDataSet *source = dm.dataSet(QStringLiteral("sdsReport"));
    platform::db::ClientDataSet *report = dm.dataSet(QStringLiteral("cdsF1Tables"));
    // Needed before each return, because both data sets have been put to use by then. The report
    // is closed before the source it reads from.
    const auto closeReport = [&] {
        report->Close();
        source->Close();
    };
    dm.SetProviderName(report, QStringLiteral("dspReports"));
    source->Params()[0].SetAsString(QStringLiteral("Temp"));
    report->Close();
    for (int i = 0; i < report->Params().Count(); ++i)
        report->Params()[i].Clear();
    report->Open();
    // Checked before the patient list or the file is touched, so a missing template leaves both as
    // they were.
    if (report->IsEmpty()) {
        showBox(platform::ui::informationBox(L("Не найден бланк для отчета (таблица с кодом \"Temp\")"), kMessageCaption));
        closeReport();
        return false;
    }
    // Read while the report data set is open; closeReport ends that at each way out.
    ReportCode = report->FieldByName(QStringLiteral("KODELMT")).AsInteger();
    out.reportTitle = L("Новые пациенты");
    out.reportHeadings = QStringList{L("Фамилия"), L("Имя"), L("Отчество"), L("Дата рожд."), L("Серия полиса"),
                                     L("Номер")};

    platform::db::ClientDataSet &patients = PatientList(dm);
    {
        const RefreshScope scope(dm, host);
        // The filter is taken off before the count is shown, so the window gets the number of all
        // patients in the list. It is not put back here.
        patients.SetFiltered(false);
        if (host) {
            host->ShowFilterOff();
            host->ShowPatientCount(patients.RecordCount());
        }
        {
            // A trial opening gives an unreadable file its own short message. The inner block
            // closes the probe before runLoad opens the same file, and the early return still
            // passes through the destructor of RefreshScope.
            DbfTable probe;
            try {
                const QFileInfo info(fileName);
                probe.setDatabaseName(info.path());
                probe.setTableName(info.fileName());
                probe.open(DbfTable::Access::ReadOnly);
            } catch (const platform::dbf::DbfError &) {
                showBox(platform::ui::errorBox(L("Не удалось открыть файл DBF")));
                closeReport();
                return true;
            }
        }
        out.protocolCaption = L("Обнаруженные дубликаты записей");
        // Set before the load starts, as store appends its duplicate lines to this heading.
        out.protocolText = out.protocolCaption + QStringLiteral("\"     ")
            + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("\n\n");
        InsuredRun run;
        run.host = host;
        run.outcome = &out;
        // The lambda holds showBox by reference, which is sound because it is called within
        // runLoad, before this function returns. An answer other than Yes leaves the addresses of
        // existing patients alone.
        run.askAddresses = [&showBox] {
            return showBox(platform::ui::questionBox(L("Изменять адреса пациентов по данным страховой компании?"),
                                                     platform::ui::kConfirmCaption, platform::ui::MessageButton::No))
                == platform::ui::MessageButton::Yes;
        };
        // The clinic code is padded to four digits, 66 becoming "0066", to compare equal with the
        // file's text. The date is taken once, so the patients' UPDATE_DATE and the stamped date
        // agree even if the run passes midnight.
        const LoadOutcome loaded
            = runLoad(insuredLoad, dm.SQLConnection1, fileName,
                      LoadContext{QString::number(CurrentLpuCode).rightJustified(4, QLatin1Char('0')), CurrentLpuCode,
                                  QDate::currentDate(), run});
        switch (loaded.result) {
        case LoadOutcome::Result::Refused:
            showBox(platform::ui::errorBox(loaded.message));
            break;
        case LoadOutcome::Result::Failed:
            showBox(platform::ui::errorBox(loaded.kind + QLatin1Char('\n') + loaded.message));
            break;
        case LoadOutcome::Result::Loaded:
            // The one place that marks success; the clean-up below and the reopening of the list
            // both depend on it.
            out.completed = true;
            showBox(platform::ui::informationBox(L("Успешное завершение актуализации данных:") + QLatin1Char('\n')
                                                     + L("Изменений - ") + QString::number(out.changes) + QLatin1Char('\n')
                                                     + L("Новых     - ") + QString::number(out.added),
                                                 kMessageCaption));
            break;
        }
        if (!out.completed) {
            // Nothing was stored: the counts of the undone run say nothing.
            out.changes = out.added = out.protocolEvents = 0;
            out.newPatients.clear();
        }
    }
    // The list shows what the refresh stored.
    if (out.completed && patients.Active()) {
        try {
            // Closing and opening again makes the list read the stored rows. An error here is
            // shown, but completed stays true because the refresh itself has already ended.
            patients.Close();
            patients.Open();
        } catch (const platform::db::Error &e) {
            showBox(platform::ui::errorBox(e.kindName() + QLatin1Char('\n') + e.message()));
        }
    }
    closeReport();
    return true;
}
