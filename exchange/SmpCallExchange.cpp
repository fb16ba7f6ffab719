/*
 * Exports SMP calls with their patients into a ZIP of four packets, and reads such an archive back
 * so that its calls replace the stored ones of the same interval. Export goes from
 * RunSmpExportCommand through ExportSMPCalls to the ZIP writer; import goes from
 * RunSmpImportCommand through ImportSmpArchive to SmpCallExchange::import. In between, the packets
 * lie as loose files in a folder, and scope guards delete them on every way out. The import checks
 * the calls before deleting stored ones, then finds or registers each patient and writes each call
 * through a staging dataset. If no call could be stored, the transaction is left uncommitted and
 * the old calls stay.
 */
#include "exchange/SmpCallExchange.h"

#include "core/CurrentPatient.h"
#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/SmpCallRoutines.h"
#include "exchange/ExchangePackages.h"
#include "exchange/GeneratorKeys.h"
#include "exchange/TAGExportFM.h"
#include "patients/api/MainWindowLinks.h"
#include "platform/db/DataPacket.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include <QCursor> // before the wait cursor, which uses it
#include "platform/ui/kit/WaitCursor.h"
#include "platform/zip/ZipReader.h"
#include "platform/zip/ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace exchange {

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::DataPacket;
using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::Params;

namespace {

// ExportSMPCalls writes these names in capitals, for example PATIENT.XML, so files on disk are
// looked up through fileIn, which ignores case.
const char *const kCalls = "SMP_CALLS.bin";
const char *const kPatients = "PATIENT.xml";
const char *const kConstParams = "PATIENT_CONST_PARAMS.xml";
const char *const kInterval = "INTERVAL.xml";

QString title() { return platform::ui::kit::applicationTitle(); }

// The file of `name` in the folder whatever the case of its name, else the
// name as given.
QString fileIn(const QString &folder, const QString &name)
{
    // Lists the folder instead of relying on the file system, so PATIENT.xml also finds
    // PATIENT.XML where names are case-sensitive. Without a match the plain path is returned, and
    // the failure shows when that file is opened.
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return dir.filePath(name);
}

bool isSmpMember(const QString &name)
{
    for (const QString &member : SmpMemberFiles())
        if (name.compare(member, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

DataPacket packetOf(const platform::db::QueryResult &r)
{
    DataPacket p;
    for (const auto &column : r.columns)
        p.Fields << platform::db::PacketFieldOf(column);
    p.Rows = r.rows;
    return p;
}

// A missing field or a row shorter than the field list gives an invalid QVariant, which callers
// treat like a null. The row index itself is not checked and must lie within the packet.
QVariant cell(const DataPacket &p, int row, const QString &field)
{
    const int i = p.IndexOf(field);
    return i >= 0 && i < p.Rows.at(row).size() ? p.Rows.at(row).at(i) : QVariant();
}

// Interval bounds are exported as date and time, so the time part is cut off here. A value that is
// no date gives an invalid QDate, which import tests for.
QDate dateOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

const QString kCallsNotLoaded = QStringLiteral("Вызовы СМП не загружены");

// The package was refused whole: the stored calls stay, and the text says why.
struct KeptCalls
{
    // The struct does not derive from std::exception, so it passes the general handler in import
    // and reaches its own, which shows this text without the heading of an error.
    QString text;
};

Error damaged(const QString &member)
{
    return Error(ErrorKind::File, QStringLiteral("Файл ") + member + QStringLiteral(" поврежден"));
}

// Empty when no main window has registered its parts. Callers test both the optional and each
// part, so the commands also work without a window.
std::optional<links::ExchangeMainWindow> mainWindow()
{
    const auto parts = registry().Link(links::ExchangeMainWindowParts);
    return parts ? parts() : std::nullopt;
}

// The staging dataset opened empty for the length of an import, its
// parameters (those of the calls window) put back afterwards.
class StagingCalls
{
public:
    // The active state is taken before Close, and the parameter values are saved by position
    // before three of them are overwritten. An IDP range of 0 to 0 asks for no real patient, so
    // the dataset opens with its fields but without rows.
    explicit StagingCalls(ClientDataSet &calls) : m_calls(calls), m_wasActive(calls.Active())
    {
        for (int i = 0; i < m_calls.Params().Count(); ++i)
            m_values << m_calls.Params()[i].Value;
        m_calls.Close();
        auto &p = m_calls.Params();
        p.ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(QDate(2006, 10, 10));
        p.ParamByName(QStringLiteral("P_IDP_LOW")).SetAsInteger(0);
        p.ParamByName(QStringLiteral("P_IDP_HIGH")).SetAsInteger(0);
        m_calls.Open();
    }
    // May run while an exception is already on its way, and a destructor that throws then ends the
    // program, so errors are swallowed. The old parameters go back before the dataset is reopened,
    // and it is reopened only if it was open before.
    ~StagingCalls()
    {
        try {
            // Its rows were written by InsertSMPCall; none is applied from here.
            m_calls.Close();
            for (int i = 0; i < m_values.size() && i < m_calls.Params().Count(); ++i)
                m_calls.Params()[i].Value = m_values.at(i);
            if (m_wasActive)
                m_calls.Open();
        } catch (...) {
        }
    }

private:
    ClientDataSet &m_calls;
    bool m_wasActive;
    QVector<QVariant> m_values;
};

} // namespace

// The trailing slash is part of the result, because callers form file paths by plain
// concatenation.
QString SmpFolder(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("SMP")) + QLatin1Char('/');
}

// The name holds the day but no time, so a second export on the same day is aimed at the same
// path.
QString SmpArchivePath(const QString &programFolder, const QDate &day)
{
    return SmpFolder(programFolder) + QStringLiteral("SMP_") + day.toString(QStringLiteral("dd_MM_yyyy"))
           + QStringLiteral(".ZIP");
}

// The four members of a package. ImportSmpArchive compares the number of plain names in an archive
// with a literal 4, so a change to this list has to be made there too.
QStringList SmpMemberFiles()
{
    return {QString::fromLatin1(kCalls), QString::fromLatin1(kPatients), QString::fromLatin1(kConstParams),
            QString::fromLatin1(kInterval)};
}

void DeleteSmpMemberFiles(const QString &folder)
{
    // Other files in the folder stay, which matters on import, where the folder is the one the
    // user's archive lies in. Names are compared without regard to case, and a missing folder
    // counts as already clean.
    const QDir dir(folder);
    if (!dir.exists())
        return;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        if (isSmpMember(name))
            QFile::remove(dir.filePath(name));
}

// Writes the four packets into the folder, which must end with a slash since file names are
// appended to it. Returns false after showing the error; packets already written are then left for
// the caller, whose scope guard deletes them.
bool SmpCallExchange::ExportSMPCalls(const QString &folder, const QDate &lower, const QDate &upper)
{
    std::optional<platform::ui::kit::WaitCursor> wait;
    wait.emplace();
    Connection &c = m_dm.SQLConnection1;
    try {
        // Builds a packet of one row by hand. The import later uses these two dates to decide
        // which stored calls the package replaces, so they must be the same bounds as in the query
        // of the calls.
        DataPacket interval;
        for (const char *name : {"F_DATE_BEGIN", "F_DATE_END"}) {
            platform::db::DataPacketField f;
            f.Name = QString::fromLatin1(name);
            f.Type = QStringLiteral("dateTime");
            interval.Fields << f;
        }
        interval.Rows << platform::db::Row{QDateTime(lower, QTime(0, 0)), QDateTime(upper, QTime(0, 0))};
        platform::db::WriteDataPacketFile(folder + QStringLiteral("INTERVAL.XML"), interval);

        // The three queries share one read transaction, which ends only after the last packet has
        // been written.
        platform::db::TransactionGuard reading(c);
        // The calls' packet keeps the XML layout under its binary name: both
        // ends of the exchange are this program.
        platform::db::WriteDataPacketFile(
            folder + QStringLiteral("SMP_CALLS.BIN"),
            packetOf(c.query(QStringLiteral("select * from SMP_CALLS T1 where T1.DATE_INPUT between ? and ?"),
                             Params{lower, upper})));
        platform::db::WriteDataPacketFile(
            folder + QStringLiteral("PATIENT.XML"),
            packetOf(c.query(QStringLiteral("select T1.*   from SMP_CALLS T2   inner join PATIENT T1     on T1.IDP = "
                                            "T2.PATIENT_ID"))));
        platform::db::WriteDataPacketFile(
            folder + QStringLiteral("PATIENT_CONST_PARAMS.XML"),
            packetOf(c.query(QStringLiteral("select T1.*   from SMP_CALLS T2   inner join PATIENT_CONST_PARAMS T1  "
                                            "   on T1.IDP = T2.PATIENT_ID"))));
        reading.commit();
        return true;
    } catch (const std::exception &e) {
        wait.reset();
        platform::ui::information(ErrorReport(QStringLiteral("Ошибка при экспорте СМП-данных :"), e), title());
        return false;
    }
}

// The end message: plain success only when every call was stored.
static QString SmpImportSummary(int calls, int stored, int withoutPatient, int refused)
{
    // Each call of the package ends in exactly one of the three counts. Of 10 calls, 1 without a
    // patient and 2 refused leave 7, and the text reports 7 of 10 followed by a line for each kind
    // of skip.
    if (withoutPatient == 0 && refused == 0)
        return QStringLiteral("Успешное завершение импорта СМП-данных.");
    QString text = QStringLiteral("Импорт СМП-данных завершён с пропусками.\nЗаписано вызовов: %1 из %2.")
                       .arg(stored)
                       .arg(calls);
    if (withoutPatient > 0)
        text += QStringLiteral("\nПропущено вызовов, чей пациент не найден: %1.").arg(withoutPatient);
    if (refused > 0)
        text += QStringLiteral("\nПропущено вызовов, не принятых базой данных: %1.").arg(refused);
    return text;
}

void SmpCallExchange::ImportSMPCalls(const QString &folder) { import(folder, SmpImportKind::ByPerson); }

void SmpCallExchange::ImportSMPCallsByKey(const QString &folder) { import(folder, SmpImportKind::ByKey); }

// Both kinds share this path and differ in how a call gets its patient. ByPerson matches by
// birthday and full name and registers whoever is not found; ByKey takes the package's patient key
// as the local one and skips calls whose key is not stored. Everything from the delete to the last
// call happens in one transaction, so leaving without the commit keeps the interval as it was.
void SmpCallExchange::import(const QString &folder, SmpImportKind kind)
{
    const bool byPerson = kind == SmpImportKind::ByPerson;
    std::optional<platform::ui::kit::WaitCursor> wait;
    wait.emplace();
    Connection &c = m_dm.SQLConnection1;
    // The patient list's moves are not followed meanwhile.
    auto restoreList = qScopeGuard(PausePatientFollowing(m_dm));
    try {
        platform::db::LongWrite longWrite;
        // Declared inside the try, so an exception ends it before a handler shows its message and
        // waits for the user.
        platform::db::OwnTransaction tx(c);

        DataPacket patients;
        QHash<qint64, int> patientRow;
        if (byPerson) {
            // Needed only when patients are matched by person. Importing by key reads neither this
            // packet nor the constants.
            patients = platform::db::ReadDataPacketFile(fileIn(folder, QString::fromLatin1(kPatients)));
            if (patients.IndexOf(QStringLiteral("IDP")) < 0)
                throw damaged(QString::fromLatin1(kPatients));
            // A patient with several calls is written once for each: the first counts.
            for (int i = 0; i < patients.Rows.size(); ++i) {
                const qint64 idp = cell(patients, i, QStringLiteral("IDP")).toLongLong();
                if (!patientRow.contains(idp))
                    patientRow.insert(idp, i);
            }
            // The result is dropped. The read serves as a check, since an exception from it stops
            // the import before any call is deleted.
            platform::db::ReadDataPacketFile(fileIn(folder, QString::fromLatin1(kConstParams)));
        }

        // Both bounds must be real dates, because the delete below is limited by them alone.
        const DataPacket interval = platform::db::ReadDataPacketFile(fileIn(folder, QString::fromLatin1(kInterval)));
        if (interval.Rows.isEmpty())
            throw damaged(QString::fromLatin1(kInterval));
        const QDate begin = dateOf(cell(interval, 0, QStringLiteral("F_DATE_BEGIN")));
        const QDate end = dateOf(cell(interval, 0, QStringLiteral("F_DATE_END")));
        if (!begin.isValid() || !end.isValid())
            throw damaged(QString::fromLatin1(kInterval));

        const DataPacket calls = platform::db::ReadDataPacketFile(fileIn(folder, QString::fromLatin1(kCalls)));
        // The call key and the patient key are required, while the workbook column may be missing.
        // Its index is then -1, and each call is treated as having no workbook.
        const int callKey = calls.IndexOf(QStringLiteral("ID_SMP_CALLS"));
        const int callPatient = calls.IndexOf(QStringLiteral("PATIENT_ID"));
        const int callBlob = calls.IndexOf(QStringLiteral("FORMA_BLOB"));
        if (callKey < 0 || callPatient < 0)
            throw damaged(QString::fromLatin1(kCalls));
        // The whole package is read and checked before a call is deleted:
        // no call, or a call without its key or repeating one, keeps the
        // interval's calls.
        LoadRefusals checked;
        // Each call's key is handed to the checker, a null one as empty text. Calls are numbered
        // from 1 in file order, so row 0 appears in messages as "вызов 1".
        for (int i = 0; i < calls.Rows.size(); ++i) {
            const QVariant key = calls.Rows.at(i).value(callKey);
            checked.tried();
            checked.keyed(key.isNull() ? QString() : key.toString(), QStringLiteral("ID_SMP_CALLS"),
                          QStringLiteral("вызов %1").arg(i + 1));
        }
        // Thrown ahead of the delete, so a package that fails the check leaves the stored calls
        // untouched.
        if (checked.keepOld())
            throw KeptCalls{checked.message(kCallsNotLoaded)};
        // Every call entered in the interval goes, whichever patient it has,
        // replaced by the package's; none goes when none of these is stored.
        platform::db::deleteDerived(c, QStringLiteral("SMP_CALLS"), QStringLiteral("DATE_INPUT between ? and ?"),
                                    Params{begin, end}, "the calls of the interval the checked package replaces");
        // Row indexes are sorted instead of the rows, so messages can still name a call by its
        // place in the file. The stable sort keeps one patient's calls in file order: patient keys
        // 7, 3, 7 give the order 1, 0, 2.
        QVector<int> order(calls.Rows.size());
        std::iota(order.begin(), order.end(), 0);
        // At the station the calls are taken by their patient keys.
        if (byPerson)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return calls.Rows.at(a).value(callPatient).toLongLong() < calls.Rows.at(b).value(callPatient).toLongLong();
            });

        // A new patient takes the package's columns that the patient table stores.
        QStringList patientColumns;
        // Takes the columns found both in the table and in the packet. Computed columns are left
        // out, as they cannot be inserted into, and so are IDP and KOD_PATIENT, which
        // registerPerson fills itself.
        if (byPerson) {
            const platform::db::QueryResult stored = c.query(QStringLiteral(
                "select trim(RF.RDB$FIELD_NAME) from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = "
                "RF.RDB$FIELD_SOURCE where RF.RDB$RELATION_NAME = 'PATIENT' and F.RDB$COMPUTED_BLR is null"));
            for (const auto &r : stored.rows) {
                const QString name = r.value(0).toString().trimmed();
                if (name != QLatin1String("IDP") && name != QLatin1String("KOD_PATIENT")
                    && patients.IndexOf(name) >= 0)
                    patientColumns << name;
            }
        }
        // Asks the database for everyone with the same birthday, then compares the three names
        // trimmed and without regard to case. The lowest IDP wins when several match. A person
        // without a birthday is compared only with patients stored without one. The query runs
        // anew for each call, so somebody registered for an earlier call is looked up like any
        // stored patient and need not be registered twice.
        const auto findPerson = [&](int row) -> std::optional<int> {
            const QVariant birthday = cell(patients, row, QStringLiteral("BIRTHDAY"));
            const QDate day = dateOf(birthday);
            const platform::db::QueryResult r =
                day.isValid() ? c.query(QStringLiteral("select IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME from PATIENT "
                                                       "where BIRTHDAY = ? order by IDP"),
                                        Params{day})
                              : c.query(QStringLiteral("select IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME from PATIENT "
                                                       "where BIRTHDAY is null order by IDP"));
            const auto same = [&](const QVariant &stored, const char *field) {
                return stored.toString().trimmed().compare(
                           cell(patients, row, QString::fromLatin1(field)).toString().trimmed(), Qt::CaseInsensitive)
                       == 0;
            };
            for (const auto &p : r.rows)
                if (same(p.value(1), "LAST_NAME") && same(p.value(2), "FIRST_NAME") && same(p.value(3), "MIDDLE_NAME"))
                    return p.value(0).toInt();
            return std::nullopt;
        };
        // Inserts the patient under a new local key and returns it. The columns and values lists
        // must keep the same order, which is why both get IDP and KOD_PATIENT at the end. A key of
        // 512 is stored as IDP 512 and as the text "512" in KOD_PATIENT. A failed insert is not
        // caught here and ends the import.
        const auto registerPerson = [&](int row) {
            const int idp = c.scalar(QStringLiteral("select F_ID from PATIENT_GEN_ID")).toInt();
            QStringList columns = patientColumns;
            Params values;
            for (const QString &column : patientColumns)
                values.append(cell(patients, row, column));
            columns << QStringLiteral("IDP") << QStringLiteral("KOD_PATIENT");
            values.append(idp);
            values.append(QString::number(idp));
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            c.execute(QStringLiteral("insert into PATIENT (") + columns.join(QStringLiteral(", "))
                          + QStringLiteral(") values (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                      values);
            return idp;
        };

        // The package's call keys are another database's: a call new here
        // takes a key of a block reserved here, so it meets no call stored
        // or entered at another desk meanwhile, and keeps it at every later
        // import of the package (SMP_CALL_KEYS). Keys stored above the
        // generator (by older imports) are passed first.
        const QString generator = QStringLiteral("GEN_SMP_CALLS_ID");
        // Runs after the delete, so the maximum is taken over the calls that stay. An empty table
        // has a null maximum, which converts to 0.
        RaiseGenerator(c, generator, c.scalar(QStringLiteral("SELECT MAX (ID_SMP_CALLS) FROM SMP_CALLS")).toLongLong());
        qint64 nextKey = ReserveKeys(c, generator, calls.Rows.size());
        int stored = 0;
        int withoutPatient = 0;
        int refused = 0;
        // Collects the reasons for skipped calls. Its text is shown only when no call at all was
        // stored; otherwise the summary gives the counts.
        LoadRefusals skipped;
        const QString noPatient = QStringLiteral("пациент вызова не найден");

        ClientDataSet &staging = *m_dm.FcdsSMPCalls;
        // Must stand before the loop, which appends its rows to the opened dataset. Its destructor
        // closes the dataset and puts the parameters back on every way out.
        StagingCalls stagingOpen(staging);
        SmpCallRoutines writes(m_dm);
        for (int index : std::as_const(order)) {
            const platform::db::Row &call = calls.Rows.at(index);
            // This is the package's key of the patient, not of the call, which is packageCallKey
            // further down. A null becomes 0.
            const qint64 packageKey = call.value(callPatient).toLongLong();
            const QString shown = QStringLiteral("вызов %1").arg(index + 1);
            skipped.tried();
            int patient = 0;
            bool found = false;
            if (byPerson) {
                // The package must describe the patient it refers to. A call whose patient has no
                // row in the patient packet is counted and skipped.
                const auto at = patientRow.constFind(packageKey);
                if (at == patientRow.constEnd()) {
                    ++withoutPatient;
                    skipped.refuse(shown, noPatient);
                    continue;
                }
                if (const auto known = findPerson(*at)) {
                    patient = *known;
                    found = true;
                } else {
                    patient = registerPerson(*at);
                }
            } else {
                // Patient keys are held as int here, so a larger one must be turned away before
                // the cast below: 2147483648 would come out negative. Zero and negative keys, and
                // a null read as 0, count as a patient not found.
                if (packageKey <= 0 || packageKey > std::numeric_limits<int>::max()) {
                    ++withoutPatient;
                    skipped.refuse(shown, noPatient);
                    continue;
                }
                // The key alone decides in this kind, and no name is compared. The check on IDP
                // keeps a call from being stored for a patient who does not exist here.
                const QVariant known = c.scalar(QStringLiteral("select IDP from PATIENT where IDP = ?"), Params{packageKey});
                if (!known.isValid() || known.isNull()) {
                    ++withoutPatient;
                    skipped.refuse(shown, noPatient);
                    continue;
                }
                patient = int(packageKey);
            }

            // The staging row is how a call is handed to InsertSMPCall, which gets no values of
            // its own. Fields are matched by name, so columns unknown to either side are passed
            // over, and the workbook is left for a separate write after the insert.
            staging.Append();
            for (int f = 0; f < staging.FieldCount(); ++f) {
                platform::db::Field &field = staging.Fields(f);
                const int from = calls.IndexOf(field.FieldName());
                if (from < 0 || from == callBlob)
                    continue;
                field.SetValue(call.value(from));
            }
            // A call imported before takes its first key again, unless that
            // key is held by a call this import did not delete (one stored
            // outside the interval): the package's call is then another.
            bool numbered = false;
            // The extra null test is needed because a null number can convert to 0 and still
            // report success, and 0 would then be taken for a real package key.
            const qint64 packageCallKey = call.value(callKey).toLongLong(&numbered);
            numbered = numbered && !call.value(callKey).isNull();
            std::optional<qint64> mapped;
            if (numbered) {
                // Suppose package key 15 was stored as call 900. On the next import call 900 has
                // been deleted with its interval, so the call becomes 900 again. If 900 is still
                // there, mapped stays empty, the call gets a new key, and the link from 15 is
                // moved to it below.
                const QVariant first = c.scalar(
                    QStringLiteral("select ID_SMP_CALLS from SMP_CALL_KEYS where PACKAGE_KEY = ?"), Params{packageCallKey});
                if (first.isValid() && !first.isNull()
                    && !c.scalar(QStringLiteral("select 1 from SMP_CALLS where ID_SMP_CALLS = ?"), Params{first})
                            .isValid())
                    mapped = first.toLongLong();
            }
            const qint64 key = mapped ? *mapped : nextKey++;
            // Set after the copying loop on purpose. The loop has already put the package's own
            // keys into these two fields, and they must be replaced by the local ones before Post.
            staging.FieldByName(QStringLiteral("ID_SMP_CALLS")).SetValue(key);
            staging.FieldByName(QStringLiteral("PATIENT_ID")).SetValue(patient);
            staging.Post();
            // A refusal concerns this call alone: the message is shown at once, the call is
            // counted, and the loop goes on. The key table and the workbook are not touched for
            // it.
            if (const platform::db::ApplyResult inserted = writes.InsertSMPCall(false); !inserted) {
                platform::ui::error(inserted.error);
                ++refused;
                skipped.refuse(shown, inserted.error);
                continue;
            }
            ++stored;
            // The package's key now leads to the call just stored (its old
            // call, if any, is gone).
            if (numbered && !mapped) {
                // The old link is removed first, so that a package key leads to one call at most.
                // For a key seen for the first time there is nothing to delete.
                platform::db::deleteDerived(c, QStringLiteral("SMP_CALL_KEYS"), QStringLiteral("PACKAGE_KEY = ?"),
                                            Params{packageCallKey}, "a package key led to the call just stored");
                c.execute(QStringLiteral("insert into SMP_CALL_KEYS (PACKAGE_KEY, ID_SMP_CALLS) values (?, ?)"),
                          Params{packageCallKey, key});
            }
            // The workbook follows its call to the key it was given: the row
            // was stored by this import a moment ago, in this transaction.
            const QVariant blob = callBlob >= 0 ? call.value(callBlob) : QVariant();
            const bool hasBlob = blob.isValid() && !blob.isNull();
            if (hasBlob || (byPerson && found))
                platform::db::writeDerived(c, QStringLiteral("SMP_CALLS"), QStringLiteral("FORMA_BLOB = ?"),
                                           QStringLiteral("ID_SMP_CALLS = ?"), Params{hasBlob ? blob : QVariant(), key},
                                           "the imported call's workbook, stored with the call");
        }

        // A package none of whose calls was stored replaces nothing.
        if (stored == 0)
            throw KeptCalls{skipped.message(kCallsNotLoaded)};
        tx.commit();
        wait.reset();
        platform::ui::information(SmpImportSummary(int(calls.Rows.size()), stored, withoutPatient, refused), title());
    } catch (const KeptCalls &kept) {
        // The message replaces the summary and says why the stored calls were kept. It carries no
        // error heading, because nothing was changed.
        wait.reset();
        platform::ui::information(kept.text, title());
    } catch (const std::exception &e) {
        wait.reset();
        platform::ui::information(ErrorReport(QStringLiteral("Ошибка при импорте СМП-данных :"), e), title());
    }
}

// Asks for the interval, writes the packets into the program's SMP folder and packs them into the
// day's archive there. It returns without a message when there is no connection, when the user's
// type is not 0, or when the dialog is cancelled.
void RunSmpExportCommand(QWidget *parent)
{
    if (!Datamod || !Datamod->IsConnected() || CurrentUser.UserType != 0)
        return;
    const QString program = ProgramFolder();
    const QString folder = SmpFolder(program);
    QDir().mkpath(folder);
    platform::ui::kit::WaitCursor wait;

    QDate lower, upper;
    {
        // The global pointer leads to a dialog on the stack, so it must not outlive this block.
        // The guard is declared after the dialog and clears the pointer before the dialog is
        // destroyed. Both dates are copied out before the block ends.
        TAGExportFM dialog(parent);
        AGExportFM = &dialog;
        auto forget = qScopeGuard([] { AGExportFM = nullptr; });
        dialog.lbInfo->setText(QStringLiteral("Задайте интервал дат"));
        // Proposes the last 30 days up to today.
        dialog.dteLowBound->setValue(QDate::currentDate().addDays(-30));
        dialog.dteHighBound->setValue(QDate::currentDate());
        if (dialog.exec() != QDialog::Accepted)
            return;
        lower = dialog.dteLowBound->date();
        upper = dialog.dteHighBound->date();
    }
    // Set after the dialog and before the export, so loose packets go away whether the export
    // fails, the packing fails or all goes well. It fires at the end of the function, when the
    // archive has already been written from them.
    auto cleanup = qScopeGuard([&] { DeleteSmpMemberFiles(folder); });
    if (!SmpCallExchange(*Datamod).ExportSMPCalls(folder, lower, upper))
        return;

    const QString archive = SmpArchivePath(program, QDate::currentDate());
    platform::zip::ZipWriter zip(archive);
    zip.setLevel(9);
    // The file is looked up by fileIn because it was written in capitals, while the member is
    // stored under the spelling of SmpMemberFiles.
    for (const QString &member : SmpMemberFiles())
        zip.addFile(fileIn(folder, member), member);
    const platform::zip::ZipResult packed = zip.write();
    if (packed)
        platform::ui::information(QStringLiteral("Успешное завершение экспорта СМП-данных, файл :\n\n") + archive,
                                  title());
    else
        platform::ui::information(QStringLiteral("Ошибка при создании файла \n") + archive + QStringLiteral("\n\n")
                                      + packed.kindName() + QLatin1Char('\n') + packed.message(),
                                  title());
}

// Unpacks the archive beside itself and runs the import on the packets. True means only that the
// import was started, since it reports its own failures. False means that the archive could not be
// read, which is shown in a box, or that it does not hold exactly four plain names, which is not.
bool ImportSmpArchive(TDatamod &dm, SmpImportKind kind, const QString &archivePath)
{
    const QString folder = QFileInfo(archivePath).absolutePath() + QLatin1Char('/');
    const std::optional<links::ExchangeMainWindow> host = mainWindow();
    if (host && host->window)
        host->window->repaint();
    std::optional<platform::ui::kit::WaitCursor> wait;
    wait.emplace();
    if (host && host->window)
        host->window->setEnabled(false);
    if (host && host->quietPatientList)
        host->quietPatientList(true);
    PatientList(dm).DisableControls();
    // Packets left from an earlier run are removed first. Otherwise one of them could be read in
    // place of a member the archive lacks.
    DeleteSmpMemberFiles(folder);
    // Undoes the set-up on every way out: the packets go, the list's controls and the host's
    // following come back, and the window is enabled last.
    auto cleanup = qScopeGuard([&] {
        DeleteSmpMemberFiles(folder);
        PatientList(dm).EnableControls();
        if (host && host->quietPatientList)
            host->quietPatientList(false);
        if (host && host->window)
            host->window->setEnabled(true);
    });

    // Every member is counted, but only a member of the package with a
    // plain name is ever written, and only into the archive's folder: a
    // name with a folder part counts as not extracted.
    platform::zip::ZipReader zip(archivePath);
    platform::zip::ZipResult result = zip.open();
    QVector<int> plain;
    if (result) {
        // Gathers the indexes of plain names, whatever the names are. Four foreign files would
        // therefore pass the count, but none of them would be extracted.
        for (int i = 0; i < zip.members().size(); ++i) {
            const platform::zip::ZipMember &member = zip.members().at(i);
            QString relative;
            if (member.isDirectory || member.name.contains(QLatin1Char('\\'))
                || !platform::zip::ZipReader::safeRelativePath(member.name, &relative)
                || relative.contains(QLatin1Char('/')))
                continue;
            plain << i;
        }
        if (plain.size() == 4) {
            for (int i : std::as_const(plain)) {
                if (!isSmpMember(zip.members().at(i).name))
                    continue;
                // The first failure stops the extraction, and its result stays in the variable, so
                // the box below reports it just like a failure to open the archive.
                result = zip.extractAt(i, folder);
                if (!result)
                    break;
            }
        }
    }
    if (!result) {
        wait.reset();
        platform::ui::information(QStringLiteral("Ошибка при разархивировании файла ") + archivePath
                                      + QStringLiteral(" :\n\n") + result.kindName() + QLatin1Char('\n')
                                      + result.message(),
                                  title());
        return false;
    }
    if (plain.size() != 4)
        return false;
    // The cursor is released here because the import sets one of its own.
    wait.reset();
    SmpCallExchange routine(dm);
    if (kind == SmpImportKind::ByPerson)
        routine.ImportSMPCalls(folder);
    else
        routine.ImportSMPCallsByKey(folder);
    return true;
}

// Lets the user choose an archive and imports it. The patient list is told of a change only after
// a ByPerson import, as only that kind can register new patients.
void RunSmpImportCommand(SmpImportKind kind, QWidget *parent)
{
    // Both imports delete every call entered in the package's interval.
    if (!Datamod || !Datamod->IsConnected() || CurrentUser.UserType != 0)
        return;
    const QString program = ProgramFolder();
    const QString filter = QStringLiteral("Файлы *.ZIP|*.zip");
    const std::optional<links::ExchangeMainWindow> host = mainWindow();
    std::optional<QString> archive;
    // The main window's own file choice is preferred when it offers one; otherwise the general
    // message service asks, with the same folder and filter.
    if (host && host->openFile) {
        archive = host->openFile(program, filter);
    } else {
        platform::ui::FileRequest request;
        request.directory = program;
        request.filter = filter;
        request.parent = parent;
        archive = platform::ui::messages().chooseFile(request);
    }
    // Both a missing and an empty path count as a cancelled choice.
    if (!archive || archive->isEmpty())
        return;
    // The list then shows the patients the station registered, on the
    // patient it showed.
    if (ImportSmpArchive(*Datamod, kind, *archive) && kind == SmpImportKind::ByPerson)
        currentPatient().NotifyPatientsChanged();
}

} // namespace exchange
