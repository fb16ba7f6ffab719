/*
 * Builds a pair of DBF files, one of persons and one of their privileges, and can pack the pair
 * into an archive. Build writes both files aside, lets writeAll run up to three selections in a
 * fixed order and gives the files their final names only when a person was written. The selections
 * share cdsExist, which keeps the SS text and dates under the patient's id, so a patient met
 * several times gets one person record and possibly several privilege records. Bad data in a
 * person record is reported and the run goes on; other exceptions remove the files and leave
 * Build.
 */
#include "registries/RegionalPrivilegedRegistry.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/QueryResult.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/WholeFile.h"
#include "platform/zip/ZipWriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace registries {

namespace {

using platform::db::Params;
using platform::db::QueryResult;

const QString kCaption = QStringLiteral("Сообщение");

platform::ui::Message notice(const QString &text)
{
    return platform::ui::informationBox(text, kCaption);
}

platform::ui::Message failure(const QString &text)
{
    return platform::ui::errorBox(text, kCaption);
}

// Persons with an open regional privilege (W1, a text, sorting after '900')
// in their dispensary records.
const QString kFirstSelection = QStringLiteral(
    "SELECT T2.Last_Name,T2.FIRST_NAME,T2.MIDDLE_NAME, T2.BIRTHDAY, T2.IS_DEAD, T2.SNILS_KOD, "
    "T2.GENDER,T2.POLICY_SERIA,T2.REGION_KOD,T2.NAS_PUNKT_KOD,T2.STREET_KOD,T2.HOUSE_NUMBER,"
    "T2.FLAT_NUMBER, T2.KORPUS_NAME,T2.POLICY_NUM,T2.FULL_ADDRESS,T1.IDP,T1.MKB,T1.W1,"
    "T1.DATE_BEGIN,T1.DATE_END FROM DISPENSARY T1 inner join PATIENT T2 on (T2.IDP = T1.IDP) "
    "WHERE (T1.W1 > :W1) AND (T2.IS_DEAD=0) AND (T1.DATE_END IS NULL) "
    "AND ((T2.PRIVILEGE_KOD IS NULL) or (T2.PRIVILEGE_KOD >900)) ORDER BY T1.IDP");

// Children under three refreshed since the last refresh of the insured register.
const QString kChildrenSelection = QStringLiteral(
    "SELECT T2.IDP,T2.Last_Name,T2.FIRST_NAME,T2.MIDDLE_NAME, T2.BIRTHDAY, T2.IS_DEAD, T2.SNILS_KOD, "
    "T2.GENDER,T2.POLICY_SERIA,T2.POLICY_NUM,T2.REGION_KOD,T2.NAS_PUNKT_KOD,T2.STREET_KOD,"
    "T2.HOUSE_NUMBER,T2.FLAT_NUMBER, T2.KORPUS_NAME, T2.FULL_ADDRESS FROM PATIENT T2 "
    "WHERE (T2.update_date>=(select last_update_date from system_options )) "
    "AND (T2.BIRTHDAY between :FROM_DATE AND :TO_DATE) AND (T2.IS_DEAD=0) "
    "AND ((T2.PRIVILEGE_KOD IS NULL) or (T2.PRIVILEGE_KOD >900)) ORDER BY T2.IDP");

// Own privileges 922 and 923 and military codes 996 to 999 of the patients
// refreshed on the day of the last refresh.
const QString kOwnPrivilegeSelection = QStringLiteral(
    "SELECT T2.IDP,T2.Last_Name,T2.FIRST_NAME,T2.MIDDLE_NAME, T2.BIRTHDAY,T2.PRIVILEGE_KOD, "
    "T2.MILITARY_KOD, T2.GENDER,T2.REGION_KOD,T2.NAS_PUNKT_KOD,T2.STREET_KOD,T2.HOUSE_NUMBER,"
    "T2.FLAT_NUMBER, T2.KORPUS_NAME,T2.POLICY_SERIA,T2.POLICY_NUM,T2.FULL_ADDRESS,T2.SNILS_KOD "
    "FROM PATIENT T2 WHERE (T2.update_date=(select last_update_date from system_options ))  "
    "AND (T2.IS_DEAD=0) AND ((T2.PRIVILEGE_KOD between 922 and 923) OR "
    "(T2.MILITARY_KOD between 996 and 999)) ORDER BY T2.IDP");

QVariant column(const QueryResult &r, int row, const char *name)
{
    return r.value(row, QString::fromLatin1(name));
}

QString text(const QueryResult &r, int row, const char *name)
{
    const QVariant v = column(r, row, name);
    return v.isNull() ? QString() : v.toString();
}

// Serves all three selections, though the first two do not select PRIVILEGE_KOD and MILITARY_KOD;
// only ownPrivilegeSelection reads those two members.
RegionalPerson personAt(const QueryResult &r, int row)
{
    RegionalPerson p;
    p.idp = column(r, row, "IDP").toLongLong();
    p.lastName = text(r, row, "LAST_NAME");
    p.firstName = text(r, row, "FIRST_NAME");
    p.middleName = text(r, row, "MIDDLE_NAME");
    p.birthday = column(r, row, "BIRTHDAY").toDate();
    p.snils = text(r, row, "SNILS_KOD");
    p.gender = text(r, row, "GENDER");
    p.policySeries = text(r, row, "POLICY_SERIA");
    p.policyNumber = text(r, row, "POLICY_NUM");
    p.fullAddress = text(r, row, "FULL_ADDRESS");
    p.korpus = text(r, row, "KORPUS_NAME");
    // The three address codes stay variants because bookName tells null from a number. House and
    // flat are read as numbers instead, so a null becomes 0, which RegionalAddress takes as
    // absent.
    p.regionKod = column(r, row, "REGION_KOD");
    p.nasPunktKod = column(r, row, "NAS_PUNKT_KOD");
    p.streetKod = column(r, row, "STREET_KOD");
    p.house = column(r, row, "HOUSE_NUMBER").toLongLong();
    p.flat = column(r, row, "FLAT_NUMBER").toLongLong();
    p.privilegeKod = column(r, row, "PRIVILEGE_KOD");
    p.militaryKod = column(r, row, "MILITARY_KOD");
    return p;
}

// F_NAME of the book's row whose F_KOD is `code`; nothing when there is none.
std::optional<QString> bookName(TDatamod &dm, const char *book, const QVariant &code)
{
    // A data set that is missing is an exception, while a code without a name is an empty result.
    // RegionalAddress depends on the difference: the first ends the block it is composing, the
    // second only leaves out one part.
    platform::db::ClientDataSet *ds = dm.dataSet(QString::fromLatin1(book));
    if (!ds)
        throw std::runtime_error(std::string("Нет справочника ") + book);
    // Opened before the code is tested, so a book that cannot be opened is noticed even when the
    // code is null.
    if (!ds->Active())
        ds->Open();
    if (code.isNull())
        return std::nullopt;
    const QVariant name = ds->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_NAME"));
    if (name.isNull())
        return std::nullopt;
    return name.toString();
}

// The same bounds as in kOwnPrivilegeSelection. The test is still needed, because a row can be
// selected for its privilege code and carry some other military code.
bool militaryCode(const QVariant &code)
{
    return !code.isNull() && code.toInt() >= 996 && code.toInt() <= 999;
}

// Pads without cutting: 173 becomes "0173", and a five-digit code stays whole.
QString fourDigits(int clinic)
{
    return QStringLiteral("%1").arg(clinic, 4, 10, QLatin1Char('0'));
}

} // namespace

// appendPerson writes by these names, so the two have to change together. It does not set SN_DOC
// and C_DOC.
QStringList RegionalPersonLayout()
{
    return {QStringLiteral("SS;C;14;0"),        QStringLiteral("SS_IST;L;1;0"),  QStringLiteral("SN_POL;C;25;0"),
            QStringLiteral("FAM;C;40;0"),       QStringLiteral("IM;C;40;0"),     QStringLiteral("OT;C;40;0"),
            QStringLiteral("W;C;1;0"),          QStringLiteral("DR;D;8;0"),      QStringLiteral("SN_DOC;C;16;0"),
            QStringLiteral("C_DOC;N;2;0"),      QStringLiteral("ADRES;C;200;0"), QStringLiteral("OKATO_REG;N;5;0"),
            QStringLiteral("DB_EDV;D;8;0"),     QStringLiteral("DE_EDV;D;8;0"),  QStringLiteral("C_KAT;C;3;0"),
            QStringLiteral("DATE_RSB;D;8;0"),   QStringLiteral("U_TYPE;N;2;0"),  QStringLiteral("D_TYPE;C;3;0"),
            QStringLiteral("C_OGRN;C;13;0"),    QStringLiteral("MCOD;C;4;0")};
}

// SS holds the same text as in the person's record and so ties the two files together.
// appendPrivilege does not set NAME_DL and SN_DL.
QStringList RegionalPrivilegeLayout()
{
    return {QStringLiteral("SS;C;14;0"),     QStringLiteral("FAM;C;40;0"),     QStringLiteral("IM;C;40;0"),
            QStringLiteral("OT;C;40;0"),     QStringLiteral("DR;D;8;0"),       QStringLiteral("C_KAT;C;3;0"),
            QStringLiteral("NAME_DL;C;80;0"), QStringLiteral("SN_DL;C;16;0"),  QStringLiteral("DATE_BL;D;8;0"),
            QStringLiteral("DATE_EL;D;8;0"), QStringLiteral("MCOD;C;4;0")};
}

// Letter P, clinic 173 and March 2024 give "P017301032024.DBF". The day is not part of the name,
// so a second run in the same month and folder meets the first run's files.
QString RegionalRegistryFileName(QChar letter, int clinic, const QDate &today)
{
    return QString(letter) + fourDigits(clinic) + QStringLiteral("01") + today.toString(QStringLiteral("MMyyyy"))
           + QStringLiteral(".DBF");
}

// The clinic comes from the global CurrentLpuCode at the moment of the call. Build and
// PackRegionalRegistry name the same files only while the clinic, the folder and the month are the
// same.
QString RegionalRegistryPath(const QString &folder, QChar letter, const QDate &today)
{
    return QDir(folder).filePath(RegionalRegistryFileName(letter, CurrentLpuCode, today));
}

// Returns the stored number, or a substitute when the first three characters do not read as an
// integer. The flag in the result says which one it is and goes into SS_IST.
RegionalSs RegionalPersonSs(const QString &snils, int clinic, qint64 idp)
{
    bool number = false;
    snils.left(3).toInt(&number);
    // Drops the separator at index 11: "123-456-789-01" becomes "123-456-789 01".
    if (number)
        return {snils.mid(0, 11) + QLatin1Char(' ') + snils.mid(12, 2), true};
    // The substitute is made of the clinic and the patient id padded to eight digits. Clinic 173
    // and id 4567 give the key "00004567" and the text "173-000-045 67".
    const QString key = QStringLiteral("%1").arg(idp, 8, 10, QLatin1Char('0'));
    return {QStringLiteral("%1").arg(clinic, 3, 10, QLatin1Char('0')) + QLatin1Char('-') + key.mid(0, 3)
                + QLatin1Char('-') + key.mid(3, 3) + QLatin1Char(' ') + key.mid(6, 2),
            false};
}

// QDate::addYears puts 29 February on the 28th of a common year.
QDate RegionalThreeYearsBefore(const QDate &today)
{
    return today.addYears(-3);
}

QDate RegionalThirdBirthday(const QDate &birthday)
{
    // An invalid birthday stays an invalid date, which uTypeFor treats as a privilege without an
    // end.
    return birthday.isValid() ? birthday.addYears(3) : QDate();
}

// Returns the stored full address if there is one, otherwise composes it from the code books.
// `written` tells appendPerson whether to set ADRES at all, since an empty result alone would not
// show a failure.
QString RegionalAddress(TDatamod &dm, const RegionalPerson &p, bool *written)
{
    *written = true;
    if (!p.fullAddress.trimmed().isEmpty())
        return p.fullAddress;
    QString address;
    // Region and settlement: a failure keeps what was composed so far.
    try {
        address += bookName(dm, "cdsRegions", p.regionKod).value_or(QString());
        const std::optional<QString> settlement = bookName(dm, "cdsNPunkt", p.nasPunktKod);
        // The comma is added even without a settlement, so a region alone gives its name followed
        // by a comma.
        address += settlement ? QStringLiteral(", ") + *settlement : QStringLiteral(",");
    } catch (const std::exception &) {
    }
    // The rest: a failure leaves the address unwritten.
    try {
        // From here on absent parts are left out together with their commas. House 5, korpus 2 and
        // flat 7 add `, 5, кор. "2", кв.7` after the street.
        if (const std::optional<QString> street = bookName(dm, "cdsStreets", p.streetKod))
            address += QStringLiteral(", ") + *street;
        if (p.house != 0)
            address += QStringLiteral(", ") + QString::number(p.house);
        if (!p.korpus.isEmpty())
            address += QStringLiteral(", кор. \"") + p.korpus + QLatin1Char('"');
        if (p.flat != 0)
            address += QStringLiteral(", кв.") + QString::number(p.flat);
    } catch (const std::exception &) {
        *written = false;
        // Discards the region and settlement composed above as well, so that no partial address
        // reaches the file.
        return {};
    }
    return address;
}

// ---- The run ----------------------------------------------------------------

RegionalPrivilegedRegistry::RegionalPrivilegedRegistry(TDatamod &dm, const QString &folder, const QDate &today)
    : m_dm(dm), m_folder(folder), m_today(today)
{
}

RegionalPrivilegedRegistry::~RegionalPrivilegedRegistry() = default;

QString RegionalPrivilegedRegistry::PersonPath() const
{
    return RegionalRegistryPath(m_folder, QLatin1Char('P'), m_today);
}

QString RegionalPrivilegedRegistry::PrivilegePath() const
{
    return RegionalRegistryPath(m_folder, QLatin1Char('L'), m_today);
}

void RegionalPrivilegedRegistry::progress(int position, int maximum)
{
    if (Progress)
        Progress(position, maximum);
}

// Without a ShowBox handler the message goes to the log, so a run with no window still reports its
// outcome.
void RegionalPrivilegedRegistry::tell(const platform::ui::Message &box) const
{
    if (ShowBox)
        ShowBox(box);
    else
        qWarning().noquote() << box.caption << ':' << box.text;
}

// Creates an empty table with the given layout in the file set aside. On failure it has already
// told the user and discarded that file, so Build only has to return.
bool RegionalPrivilegedRegistry::createFile(platform::dbf::DbfCreator &creator, platform::text::WholeFile &file,
                                            const QStringList &layout)
{
    // The same creator makes both files; without clearing, the second would also receive the
    // fields of the first.
    creator.clearFields();
    creator.addFields(layout);
    creator.setUpdateDate(m_today);
    const bool created = file.open() && creator.create(file.file(), file.finalPath());
    // The creator is shared: later files take the day they are made.
    creator.setUpdateDate(QDate());
    // The file's own error is shown if it has one, otherwise that of the creator.
    if (!created) {
        tell(failure(QStringLiteral("Не удалось создать файл %1\r%2")
                          .arg(QDir::toNativeSeparators(file.finalPath()),
                               file.error().isEmpty() ? creator.lastError().message() : file.error())));
        file.discard();
        return false;
    }
    // The handle is released here because Build opens the same file again through DbfTable, in
    // exclusive mode.
    file.closeFile();
    return true;
}

// Returns false only when an old file cannot be removed or a new one cannot be created. A run
// without persons, and one stopped for a missing clinic code, still returns true after its
// message. Exceptions are passed on once the files are cleaned up and m_failureNote is set.
bool RegionalPrivilegedRegistry::Build(platform::dbf::DbfCreator &hCreateDBF)
{
    // Read once, so that every record of the run carries the same clinic even though
    // CurrentLpuCode is global.
    m_clinic = CurrentLpuCode;
    m_mcod = fourDigits(m_clinic);
    m_persons = m_privileges = 0;
    m_failureNote.clear();
    const QString persons = PersonPath();
    const QString privileges = PrivilegePath();
    // Earlier files under these names go first, before anything new is written.
    for (const QString &path : {persons, privileges}) {
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            tell(notice(QStringLiteral("Невозможно удалить файл DBF!")));
            return false;
        }
    }
    // Both files are written aside and take their names only whole.
    platform::text::WholeFile personsFile(persons);
    platform::text::WholeFile privilegesFile(privileges);
    if (!createFile(hCreateDBF, personsFile, RegionalPersonLayout())
        || !createFile(hCreateDBF, privilegesFile, RegionalPrivilegeLayout()))
        return false;

    m_p = std::make_unique<platform::dbf::DbfTable>();
    m_l = std::make_unique<platform::dbf::DbfTable>();
    // Runs on the normal path and again after a failure. The pointers are tested and reset, so a
    // second call finds no table left to close.
    const auto closeAll = [this] {
        progress(0, 0);
        // Closing posts a record still pending.
        for (auto *t : {m_p.get(), m_l.get()})
            if (t && t->isOpen())
                t->close();
        m_p.reset();
        m_l.reset();
        cdsExist.clear();
    };
    // Neither an empty run nor a failed one leaves files that could be sent
    // as a registry.
    const auto removeBoth = [&] {
        // The files set aside are not the only ones to go: the persons' file may already have its
        // final name when the commit of the privileges fails.
        personsFile.discard();
        privilegesFile.discard();
        bool removed = true;
        // The removal stands to the left of "&& removed", so the second file is tried even if the
        // first could not be removed.
        for (const QString &path : {persons, privileges})
            removed = (!QFileInfo::exists(path) || QFile::remove(path)) && removed;
        return removed;
    };
    bool stopped = false;
    try {
        for (auto *t : {m_p.get(), m_l.get()})
            t->setUpdateDate(m_today);
        m_p->open(personsFile.asidePath(), platform::dbf::DbfTable::Access::ReadWrite,
                  platform::dbf::DbfTable::Share::Exclusive);
        m_l->open(privilegesFile.asidePath(), platform::dbf::DbfTable::Access::ReadWrite,
                  platform::dbf::DbfTable::Share::Exclusive);
        cdsExist.clear();
        // writeAll returns false only when the clinic code is missing, which appendPerson finds
        // before adding its first record. A stopped run therefore has no persons.
        stopped = !writeAll();
        // The tables must be closed before the commits below, because closing posts a pending
        // record and releases the files.
        closeAll();
        if (m_persons > 0) {
            if (!personsFile.commit())
                throw std::runtime_error(personsFile.error().toStdString());
            if (!privilegesFile.commit())
                throw std::runtime_error(privilegesFile.error().toStdString());
        }
    } catch (...) {
        // A further error while closing is swallowed, so that the clean-up still runs and the
        // original exception is the one passed on.
        try {
            closeAll();
        } catch (...) {
        }
        const QString names = QDir::toNativeSeparators(persons) + QStringLiteral(", ")
                              + QDir::toNativeSeparators(privileges);
        m_failureNote = (removeBoth() ? QStringLiteral("Реестр не сформирован: файлы %1 удалены.").arg(names)
                              : QStringLiteral("Реестр не сформирован: файлы %1 неполны и удалить их не удалось.")
                                    .arg(names));
        // No registry came out of this run, so the counts must not report records.
        m_persons = m_privileges = 0;
        throw;
    }
    if (m_persons == 0) {
        // Nothing was committed on this path; this drops the files set aside.
        removeBoth();
        m_privileges = 0;
        // A run stopped for want of the clinic code has said why.
        if (!stopped)
            tell(notice(
                QStringLiteral("Льготников с заданными условиями отбора нет!\r      Реестр не сформирован!")));
    } else if (!stopped) {
        tell(notice(QStringLiteral("Реестр сформирован!")));
    }
    return true;
}

// The order matters. The first selection fills cdsExist, the children's one adds to it and sets
// lgota to 923, and the last one reads that mark to avoid a second 923 record. A false result
// stops the selections that follow.
bool RegionalPrivilegedRegistry::writeAll()
{
    if (!firstSelection())
        return false;
    return !IncludeChildren || (childrenSelection() && ownPrivilegeSelection());
}

int RegionalPrivilegedRegistry::uTypeFor(const QDate &deEdv) const
{
    // A privilege ending after today is still running.
    return deEdv.isValid() && deEdv <= m_today ? 2 : 1;
}

// Adds one person record and fills `existing` with the SS text and dates that the caller stores in
// cdsExist. Callers stop only on NoClinic; after Failed they go on and write the privilege records
// too.
RegionalPrivilegedRegistry::Outcome RegionalPrivilegedRegistry::appendPerson(const RegionalPerson &p,
                                                                             const QDate &dbEdv,
                                                                             const QDate &deEdv,
                                                                             const QDate &dateRsb, int uType,
                                                                             Existing &existing)
{
    // Tested before append, so a run without a clinic code leaves no record behind.
    if (m_clinic == 0) {
        tell(notice(QStringLiteral("Не выбран код ЛПУ в меню \"Установки\"")));
        return Outcome::NoClinic;
    }
    const RegionalSs ss = RegionalPersonSs(p.snils, m_clinic, p.idp);
    // Set before the record is filled, so the privilege records get the right key and dates even
    // if a field below fails.
    existing.ss = ss.ss;
    existing.dbEdv = dbEdv;
    existing.deEdv = deEdv;
    platform::dbf::DbfTable &t = *m_p;
    t.append();
    // Counted at once because a record that fails below is normally still posted.
    ++m_persons;
    try {
        t.setString(QStringLiteral("SS"), ss.ss);
        t.setBool(QStringLiteral("SS_IST"), ss.isSnils);
        t.setString(QStringLiteral("SN_POL"), p.policySeries + QLatin1Char(' ') + p.policyNumber);
        t.setString(QStringLiteral("FAM"), p.lastName);
        t.setString(QStringLiteral("IM"), p.firstName);
        t.setString(QStringLiteral("OT"), p.middleName);
        const QString gender = p.gender.trimmed();
        // Any other text leaves W unset.
        if (gender == QStringLiteral("Мужской"))
            t.setString(QStringLiteral("W"), QStringLiteral("М"));
        else if (gender == QStringLiteral("Женский"))
            t.setString(QStringLiteral("W"), QStringLiteral("Ж"));
        t.setDate(QStringLiteral("DR"), p.birthday);
        bool written = false;
        const QString address = RegionalAddress(m_dm, p, &written);
        if (written)
            t.setString(QStringLiteral("ADRES"), address);
        t.setInteger(QStringLiteral("OKATO_REG"), 69000);
        t.setDate(QStringLiteral("DB_EDV"), dbEdv);
        t.setDate(QStringLiteral("DE_EDV"), deEdv);
        t.setString(QStringLiteral("C_KAT"), QStringLiteral("890"));
        t.setDate(QStringLiteral("DATE_RSB"), dateRsb);
        t.setInteger(QStringLiteral("U_TYPE"), uType);
        t.setString(QStringLiteral("D_TYPE"), QStringLiteral("000"));
        t.setString(QStringLiteral("C_OGRN"), CurrentLpuShortName);
        t.setString(QStringLiteral("MCOD"), m_mcod);
        t.post();
    } catch (const std::exception &) {
        // What was filled stays, as the next record would have posted it.
        tell(failure(p.lastName + QLatin1Char(' ') + p.firstName + QLatin1Char(' ') + p.middleName
                      + QStringLiteral("\r Ошибка в данных")));
        // If the table is already back in Browse, nothing is pending and a second post would be
        // out of place. An exception from this post is not caught here and ends the run through
        // Build.
        if (t.state() != platform::dbf::DbfTable::State::Browse)
            t.post();
        return Outcome::Failed;
    }
    return Outcome::Written;
}

// Has no error handling of its own, unlike appendPerson: a failure here reaches Build and cancels
// both files.
void RegionalPrivilegedRegistry::appendPrivilege(const RegionalPerson &p, const Existing &existing,
                                                 const QString &category, const QDate &begin, const QDate &end)
{
    platform::dbf::DbfTable &t = *m_l;
    t.append();
    t.setString(QStringLiteral("SS"), existing.ss);
    t.setString(QStringLiteral("FAM"), p.lastName);
    t.setString(QStringLiteral("IM"), p.firstName);
    t.setString(QStringLiteral("OT"), p.middleName);
    t.setDate(QStringLiteral("DR"), p.birthday);
    t.setString(QStringLiteral("C_KAT"), category);
    t.setDate(QStringLiteral("DATE_BL"), begin);
    t.setDate(QStringLiteral("DATE_EL"), end);
    t.setString(QStringLiteral("MCOD"), m_mcod);
    t.post();
    ++m_privileges;
}

// Writes a person record when the id changes and a privilege record for every row. This relies on
// the selection being ordered by IDP: rows with W1 901 and 905 of one patient give one person and
// two privileges.
bool RegionalPrivilegedRegistry::firstSelection()
{
    const QueryResult rows = m_dm.SQLConnection1.query(kFirstSelection, Params{{QStringLiteral("W1"), QStringLiteral("900")}});
    const int n = static_cast<int>(rows.rows.size());
    progress(0, n);
    qint64 previous = 0;
    bool any = false;
    Existing current;
    for (int i = 0; i < n; ++i) {
        const RegionalPerson p = personAt(rows, i);
        // `any` marks the first row, which would otherwise pass for a repeat if its id were 0, the
        // starting value of `previous`.
        if (!any || p.idp != previous) {
            any = true;
            previous = p.idp;
            current = Existing();
            // The person's dates come from the first row of the group, while each privilege below
            // takes the date of its own row.
            const QDate begin = column(rows, i, "DATE_BEGIN").toDate();
            if (appendPerson(p, begin, QDate(), begin, 1, current) == Outcome::NoClinic)
                return false;
            // Stored after appendPerson has filled it, for the two selections that may follow.
            cdsExist.insert(p.idp, current);
        }
        appendPrivilege(p, current, text(rows, i, "W1"), column(rows, i, "DATE_BEGIN").toDate(), QDate());
        progress(i + 1, n);
    }
    return true;
}

// Gives every selected child a 923 privilege, with a new person record only if the first selection
// did not write one.
bool RegionalPrivilegedRegistry::childrenSelection()
{
    const QueryResult rows = m_dm.SQLConnection1.query(
        kChildrenSelection, Params{{QStringLiteral("FROM_DATE"), RegionalThreeYearsBefore(m_today)},
                                   {QStringLiteral("TO_DATE"), m_today}});
    const int n = static_cast<int>(rows.rows.size());
    progress(0, n);
    for (int i = 0; i < n; ++i) {
        const RegionalPerson p = personAt(rows, i);
        Existing existing;
        if (auto it = cdsExist.find(p.idp); it != cdsExist.end()) {
            // The mark is set in the stored entry and not only in the copy, since
            // ownPrivilegeSelection reads it from there.
            it->lgota = 923;
            existing = *it;
        } else {
            existing.lgota = 923;
            // Both bounds of the selection are inclusive, so a child who turns three today is
            // still selected; its end date is then today and uTypeFor gives 2.
            const QDate end = RegionalThirdBirthday(p.birthday);
            if (appendPerson(p, p.birthday, end, p.birthday, uTypeFor(end), existing) == Outcome::NoClinic)
                return false;
            cdsExist.insert(p.idp, existing);
        }
        // A child already known keeps the dates of its person record: the begin of its first
        // dispensary privilege and no end. A new one runs from birth to the third birthday.
        appendPrivilege(p, existing, QStringLiteral("923"), existing.dbEdv, existing.deEdv);
        progress(i + 1, n);
    }
    return true;
}

// Adds the privileges stored on the patient, creating the person record if neither earlier
// selection did.
bool RegionalPrivilegedRegistry::ownPrivilegeSelection()
{
    const QueryResult rows = m_dm.SQLConnection1.query(kOwnPrivilegeSelection);
    const int n = static_cast<int>(rows.rows.size());
    progress(0, n);
    for (int i = 0; i < n; ++i) {
        const RegionalPerson p = personAt(rows, i);
        const bool own923 = !p.privilegeKod.isNull() && p.privilegeKod.toInt() == 923;
        Existing existing;
        // A known patient keeps the dates stored by the earlier selection, so the end worked out
        // below applies only to new persons.
        if (auto it = cdsExist.find(p.idp); it != cdsExist.end()) {
            existing = *it;
        } else {
            // 923 runs to the third birthday; 922 and the military codes have no end.
            const QDate end = own923 ? RegionalThirdBirthday(p.birthday) : QDate();
            // Only 923 puts the birthday into DATE_RSB; for the other codes an invalid date is
            // passed.
            const QDate rsb = own923 ? p.birthday : QDate();
            if (appendPerson(p, p.birthday, end, rsb, uTypeFor(end), existing) == Outcome::NoClinic)
                return false;
            cdsExist.insert(p.idp, existing);
        }
        // childrenSelection has already written the 923 record of these patients; without the test
        // they would get it twice.
        if (!(own923 && existing.lgota == 923)) {
            QString category = p.privilegeKod.isNull() ? QString() : QString::number(p.privilegeKod.toInt());
            // A military code takes precedence over the privilege: a patient with 922 and 997 is
            // written once, as "997".
            if (militaryCode(p.militaryKod))
                category = QString::number(p.militaryKod.toInt());
            appendPrivilege(p, existing, category, existing.dbEdv, existing.deEdv);
        }
        progress(i + 1, n);
    }
    return true;
}

// Packs the two files under the names Build gave them, so it has to follow a Build that left both.
// The result comes back as a message for the caller to show, for success and failure alike.
platform::ui::Message PackRegionalRegistry(const QString &folder, const QDate &today, const QString &archive)
{
    platform::zip::ZipWriter zip(archive);
    zip.setLevel(9);
    // The names are worked out again and not taken from Build, so CurrentLpuCode must not have
    // changed in between.
    zip.addFile(RegionalRegistryPath(folder, QLatin1Char('P'), today));
    zip.addFile(RegionalRegistryPath(folder, QLatin1Char('L'), today));
    const platform::zip::ZipResult result = zip.write();
    if (!result)
        return failure(QStringLiteral("Не удалось создать архив %1\r%2")
                            .arg(QDir::toNativeSeparators(archive), result.message()));
    return notice(QStringLiteral("Копирование архива завершено!"));
}

} // namespace registries
