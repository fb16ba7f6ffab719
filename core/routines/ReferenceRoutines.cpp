// The reference books' write and check routines over the data module: list
// elements, doctors, specialities, insurers, analyses, faculties, the work
// place replacement, the usage and duplicate checks, the report folder check
// and the doctor's display name. Values are bound; table and column names
// come from the callers' constants and are checked against the catalogue.
#include "core/routines/ReferenceRoutines.h"

#include "core/TDatamod.h"

#include "core/DatamodRoutinesSupport.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/GuardedApply.h"

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::EditedRow;
using platform::db::Error;
using platform::db::Params;
using platform::db::ApplyResult;
using platform::db::tryGuardedWrite;
using platform::db::runGuarded;
using routines::amount;
using routines::checkedColumn;
using routines::checkedTable;
using routines::nullUnlessAtLeast;

namespace {

// The sentence is handed to the guard together with the statement, so a failing execute comes back
// as a result carrying that text instead of an exception. The routines that use this only insert
// rows, which have no earlier values to compare. Their parameters are positional and must follow
// the order of the question marks.
ApplyResult write(Connection &c, const QString &sentence, const QString &sql, const Params &params)
{
    return tryGuardedWrite(c, sentence, [&] { c.execute(sql, params); }, routines::writeSeparators());
}

// The value `column` had when the window read the row. A column written
// without one would be compared with nothing: refused instead.
QVariant asRead(const ReferenceRoutines::RowAsRead &read, const QString &column)
{
    // The lookup uses the exact spelling of the column, since a QHash of strings is
    // case-sensitive: an entry under "kod" does not serve "KOD". A null stored under the column
    // counts as read and is returned; just an absent entry is refused.
    const auto found = read.constFind(column);
    if (found == read.constEnd())
        throw Error(platform::db::ErrorKind::Database,
                    QStringLiteral("Нет прочитанного значения поля %1").arg(column));
    return *found;
}

// Writes the edited columns of one row, each compared with its value as
// read: another desk's change or deletion since refuses the save.
ApplyResult writeEdited(Connection &c, const QString &sentence, const QString &table, const QString &keyColumn,
                        const QVariant &key, const std::vector<std::pair<QString, QVariant>> &columns,
                        const ReferenceRoutines::RowAsRead &read)
{
    // The table and column names go in here without the catalogue check, which suits the callers
    // in this unit because they pass literals. A name that arrives from a window needs
    // checkedTable and checkedColumn first, as in UpdateListItem.
    return tryGuardedWrite(
        c, sentence,
        [&] {
            // The row is gathered completely before the write call. A column missing from `read`
            // therefore throws from asRead while nothing has been sent to the table, and the guard
            // turns that into a failed result.
            EditedRow row(table);
            row.key(keyColumn, key);
            for (const auto &[column, value] : columns)
                row.set(column, value, asRead(read, column));
            platform::db::writeEditedRow(c, row);
        },
        routines::writeSeparators());
}

} // namespace

ApplyResult ReferenceRoutines::DeleteListItem(const QString &table, const QString &keyColumn, int key,
                                              const RowAsRead &read)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении эл-та списка в БД"), [&] {
        // Names cannot be bound as parameters, so they are checked before they become part of the
        // statement. The table comes first because each column is then looked up within that
        // table.
        const QString t = checkedTable(c, table);
        EditedRow row(t);
        row.key(checkedColumn(c, t, keyColumn), key);
        // Each entry of `read` becomes a value the stored row is compared with, so the caller
        // decides how strict the delete is by what it puts there. An empty `read` adds nothing,
        // and the row then carries the key alone.
        for (auto column = read.cbegin(); column != read.cend(); ++column)
            row.asRead(checkedColumn(c, t, column.key()), column.value());
        platform::db::deleteEditedRow(c, row);
    });
}

ApplyResult ReferenceRoutines::InsertListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                              int id, const QString &nameColumn, const QString &codeColumn)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при добавлении эл-та списка в БД"), [&] {
        const QString t = checkedTable(c, table);
        // The values follow the column list, that is id, code, name, and not the order of the
        // method's arguments, where the name comes before the code. The code column is required
        // here; the option to leave it out belongs to UpdateListItem.
        c.execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4)\n        VALUES (?, ?, ?)")
                      .arg(t, checkedColumn(c, t, idColumn), checkedColumn(c, t, codeColumn),
                           checkedColumn(c, t, nameColumn)),
                  {id, code, name});
    });
}

ApplyResult ReferenceRoutines::UpdateListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                              int id, const QString &nameColumn, const QString &codeColumn, const RowAsRead &read)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при изменении эл-та списка в БД"), [&] {
        const QString t = checkedTable(c, table);
        EditedRow row(t);
        row.key(checkedColumn(c, t, idColumn), id);
        // With an empty `codeColumn` the `code` argument is ignored, the stored code is left as it
        // is, and `read` needs no entry for it.
        if (!codeColumn.isEmpty())
            row.set(checkedColumn(c, t, codeColumn), code, asRead(read, codeColumn));
        // The earlier value is looked up under the caller's own spelling of the column, not under
        // the checked name, so the keys of `read` must match the names passed to this method.
        row.set(checkedColumn(c, t, nameColumn), name, asRead(read, nameColumn));
        platform::db::writeEditedRow(c, row);
    });
}

// The condition passed on is empty and has no parameters, so the delete covers the whole table and
// compares nothing with what a window had read. It belongs only where the rows are about to be
// loaded again.
ApplyResult ReferenceRoutines::ClearReferenceTable(const QString &table)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении данных из справочника"),
                           [&] {
                               // The book a load replaces, in the load's transaction.
                               platform::db::deleteDerived(c, checkedTable(c, table), QString(), {},
                                                           "a book emptied for the rows a load replaces it with");
                           });
}

namespace {

// The doctor statements' parameters from the current cdsDoctor row.
Params doctorParams(const ClientDataSet &doctor)
{
    // The first of each pair must equal a named parameter in InsertDoctor's statement, the second
    // a field of cdsDoctor. The numbers do not follow the column order: P10 carries F_KOD_DOLG and
    // stands between P6 and P7. A new column needs a pair here and a place in the statement.
    static const std::pair<const char *, const char *> map[] = {
        {"P1", "F_ID"},          {"P2", "F_KOD"},
        {"P3", "F_KODLG"},       {"P4", "F_DIST"},
        {"PD2", "F_DIST2"},      {"P5", "F_KOD_DEPARTMENT"},
        {"P6", "F_KOD_PROFESSION"}, {"P10", "F_KOD_DOLG"},
        {"P7", "F_LAST_NAME"},   {"P8", "F_FIRST_NAME"},
        {"P9", "F_MIDDLE_NAME"}, {"PKF", "F_KODFR"},
        {"PSN", "F_SNILS"},      {"POKATO", "F_OKATO"}};
    Params p;
    for (const auto &[param, field] : map)
        p.set(QString::fromLatin1(param), doctor.FieldValue(QString::fromLatin1(field)));
    return p;
}

} // namespace

// The new row's ID is taken from F_ID like the other values, so the current cdsDoctor row must
// already hold its key when this is called.
ApplyResult ReferenceRoutines::InsertDoctor()
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при добавлении доктора в БД"), [&] {
        // Binding is by name, so the order of the pairs in doctorParams does not matter. What has
        // to agree is the column list with the VALUES list: KOD_DOLG is eighth in the first and
        // :P10 is eighth in the second.
        c.execute(QStringLiteral(
                      "INSERT INTO DOCTORS (ID, KOD, KODLG, DIST, DIST2, KOD_DEPARTMENT, KOD_PROFESSION, KOD_DOLG, "
                      "LAST_NAME, FIRST_NAME, MIDDLE_NAME, KODFR, SNILS, OKATO) VALUES (:P1, :P2, :P3, :P4, :PD2, "
                      ":P5, :P6, :P10, :P7, :P8, :P9, :PKF, :PSN, :POKATO)"),
                  doctorParams(*m_dm.dataSet(QStringLiteral("cdsDoctor"))));
    });
}

namespace {

// Every column the doctor's card edits, by the list's field.
const std::pair<const char *, const char *> doctorColumns[] = {
    {"KOD", "F_KOD"},           {"KODLG", "F_KODLG"},         {"KOD_DEPARTMENT", "F_KOD_DEPARTMENT"},
    {"DIST", "F_DIST"},         {"DIST2", "F_DIST2"},         {"KOD_PROFESSION", "F_KOD_PROFESSION"},
    {"KOD_DOLG", "F_KOD_DOLG"}, {"LAST_NAME", "F_LAST_NAME"}, {"FIRST_NAME", "F_FIRST_NAME"},
    {"MIDDLE_NAME", "F_MIDDLE_NAME"}, {"KODFR", "F_KODFR"},   {"SNILS", "F_SNILS"},
    {"OKATO", "F_OKATO"}};

} // namespace

// The same column table drives both the new values and the values as read, so writeEdited finds an
// earlier value for each column it sets. ID is absent from that table: it only selects the row and
// is never rewritten.
ApplyResult ReferenceRoutines::UpdateDoctor()
{
    // Every column the card edits, as typed and as the list read it.
    const auto &edited = doctorColumns;
    const ClientDataSet &doctor = *m_dm.dataSet(QStringLiteral("cdsDoctor"));
    std::vector<std::pair<QString, QVariant>> columns;
    RowAsRead read;
    for (const auto &[column, field] : edited) {
        // One field supplies both sides of the comparison. If the list read KOD as 12 and the user
        // typed 15, `columns` gets 15 and `read` gets 12, so the save goes through only while the
        // stored KOD is still 12. Merging the change log before this call would lose the 12.
        const platform::db::Field &f = doctor.FieldByName(QString::fromLatin1(field));
        columns.emplace_back(QString::fromLatin1(column), doctor.FieldValue(QString::fromLatin1(field)));
        read.insert(QString::fromLatin1(column), f.OldValue());
    }
    return writeEdited(m_dm.SQLConnection1, QStringLiteral("Ошибка при изменении доктора в БД"), QStringLiteral("DOCTORS"),
                       QStringLiteral("ID"), doctor.FieldValue(QStringLiteral("F_ID")), columns, read);
}

// The key comes from the argument but the compared values come from the current cdsDoctor row, so
// the caller must have the dataset positioned on the doctor whose `id` it passes. Otherwise the
// conditions would describe a different doctor.
ApplyResult ReferenceRoutines::DeleteDoctor(int id)
{
    // The doctor as the list shows it: a card another desk saved since is kept.
    const ClientDataSet &doctor = *m_dm.dataSet(QStringLiteral("cdsDoctor"));
    EditedRow row(QStringLiteral("DOCTORS"));
    row.key(QStringLiteral("ID"), id);
    // OldValue is used and not the current value, so an edit typed in the list but not saved does
    // not make the stored row look changed.
    for (const auto &[column, field] : doctorColumns)
        row.asRead(QString::fromLatin1(column), doctor.FieldByName(QString::fromLatin1(field)).OldValue());
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении доктора в БД"),
                           [&] { platform::db::deleteEditedRow(c, row); });
}

ApplyResult ReferenceRoutines::InsertProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                                const QString &serviceCode, int v021, int v015)
{
    // The values follow the column list and not the arguments: `v015` goes to KODD ahead of
    // `v021`, although it is the last argument. Both are plain integers, so the compiler would not
    // notice a swap. The flag is stored as 1 or 0.
    return write(m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении специальности врача в БД"),
                 QStringLiteral("INSERT INTO PROFESSION (ID, KOD, KODD, V021, USL, TARIFIN, NAME, IS_PAYED_BY_OMS)"
                                "         VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, code, v015, v021, serviceCode, amount(careProfile), name, paidByFund ? 1 : 0});
}

ApplyResult ReferenceRoutines::UpdateProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                                const QString &serviceCode, int v021, int v015, const RowAsRead &read)
{
    // All seven columns are written together, so `read` must hold an entry for each of them under
    // its database name, even those the user did not touch. One missing entry refuses the whole
    // save.
    return writeEdited(m_dm.SQLConnection1, QStringLiteral("Ошибка при изменении специальности врача в БД"),
                       QStringLiteral("PROFESSION"), QStringLiteral("ID"), id,
                       {{QStringLiteral("KOD"), code},
                        {QStringLiteral("KODD"), v015},
                        {QStringLiteral("V021"), v021},
                        {QStringLiteral("USL"), serviceCode},
                        {QStringLiteral("TARIFIN"), amount(careProfile)},
                        {QStringLiteral("NAME"), name},
                        {QStringLiteral("IS_PAYED_BY_OMS"), paidByFund ? 1 : 0}},
                       read);
}

ApplyResult ReferenceRoutines::SetProfessionV015(int id, int v015)
{
    Connection &c = m_dm.SQLConnection1;
    // No value as read is compared here. A window that read the speciality before this changed
    // KODD still holds the former code, so its later UpdateProfession is refused until the row is
    // read again.
    return tryGuardedWrite(
        c, QStringLiteral("Ошибка при изменении специальности врача в БД"),
        [&] {
            // The code is looked up from the speciality's old number in the
            // loaded table: no one typed it.
            platform::db::writeDerived(c, QStringLiteral("PROFESSION"), QStringLiteral("KODD = ?"),
                                       QStringLiteral("ID = ?"), {v015, id},
                                       "V015 code looked up from the loaded table");
        },
        routines::writeSeparators());
}

ApplyResult ReferenceRoutines::InsertInsurer(int id, int code, int regionCode, const QString &name)
{
    // The region is the third argument but the last column, so the name precedes it in the values.
    return write(m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении страховой компании в БД"),
                 QStringLiteral("INSERT INTO INSURANCE (ID, KOD, NAME, KOD_REGION) \n        VALUES (?, ?, ?, ?)"),
                 {id, code, name, regionCode});
}

ApplyResult ReferenceRoutines::UpdateInsurer(int id, int code, int regionCode, const QString &name, const RowAsRead &read)
{
    return writeEdited(m_dm.SQLConnection1, QStringLiteral("Ошибка при изменении страховой компании"),
                       QStringLiteral("INSURANCE"), QStringLiteral("ID"), id,
                       {{QStringLiteral("KOD"), code},
                        {QStringLiteral("NAME"), name},
                        {QStringLiteral("KOD_REGION"), nullUnlessAtLeast(regionCode, 1)}},
                       read);
}

// The condition on OKATO makes a repeated call harmless: once the first call has stored a value, a
// second call for the same insurer matches no row and the stored value stays. No sentence of its
// own is given for the error text.
ApplyResult ReferenceRoutines::FillInsurerOkato(const QVariant &id, const QString &okato)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(
        c, QString(),
        [&] {
            // Worked out from the insurer's region, and only where none is stored.
            platform::db::writeDerived(c, QStringLiteral("INSURANCE"), QStringLiteral("OKATO = ?"),
                                       QStringLiteral("ID = ? AND OKATO IS NULL"), {okato, id},
                                       "OKATO worked out from the insurer's region");
        },
        platform::db::ErrorSeparators{QString(), QStringLiteral("\r")});
}

ApplyResult ReferenceRoutines::InsertAnalysis(int id, int code, const QString &name, int laboratory, int group, double tariff,
                              const QString &outputForm)
{
    // The tariff goes through the same `amount` conversion as in UpdateAnalysis, so both routines
    // hand TARIF to the database in one form.
    return write(m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении анализа"),
                 QStringLiteral("INSERT INTO ANALYSIS (ID, KOD, NAME, LAB, GR, TARIF, OUTFORM) \n"
                                "        VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {id, code, name, laboratory, group, amount(tariff), outputForm});
}

ApplyResult ReferenceRoutines::UpdateAnalysis(int id, int code, const QString &name, int laboratory,
                                                            int group, double tariff, const QString &outputForm,
                                                            const RowAsRead &read)
{
    Connection &c = m_dm.SQLConnection1;
    // This routine calls runGuarded directly, which hands back the error itself, and builds the
    // result from it. The text is composed from the sentence and the error with the same
    // separators that writeEdited uses.
    if (const std::optional<platform::db::Error> error = platform::db::runGuarded(c, [&] {
            EditedRow row(QStringLiteral("ANALYSIS"));
            row.key(QStringLiteral("ID"), id);
            // One name serves as both the written column and the key into `read`, so the two
            // cannot drift apart. Laboratory and group become NULL below 1: a laboratory of 0
            // clears LAB, while 1 is stored as 1.
            const auto set = [&](const char *column, const QVariant &value) {
                row.set(QString::fromLatin1(column), value, asRead(read, QString::fromLatin1(column)));
            };
            set("KOD", code);
            set("NAME", name);
            set("LAB", nullUnlessAtLeast(laboratory, 1));
            set("GR", nullUnlessAtLeast(group, 1));
            set("TARIF", amount(tariff));
            set("OUTFORM", outputForm);
            platform::db::writeEditedRow(c, row);
        }))
        return {false, platform::db::errorText(QStringLiteral("Ошибка при изменении названия анализа"), *error,
                                               routines::writeSeparators())};
    // Reached only when the guarded block returned no error, hence the empty text.
    return {true, {}};
}

ApplyResult ReferenceRoutines::InsertFaculty(int id, const QString &code, const QString &name, int institution, int district)
{
    // The faculty's code is text, unlike the integer codes of the other books here, so it is bound
    // as a string.
    return write(m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении факультета в БД"),
                 QStringLiteral("INSERT INTO FAKULT (ID, KOD, NAME, VUZ, UCH) \n        VALUES (?, ?, ?, ?, ?)"),
                 {id, code, name, institution, district});
}

ApplyResult ReferenceRoutines::UpdateFaculty(int id, const QString &code, const QString &name, int institution, int district,
                                              const RowAsRead &read)
{
    // The institution and the district are treated differently: an institution of 0 is stored as
    // NULL, while a district of 0 is stored as 0.
    return writeEdited(m_dm.SQLConnection1, QStringLiteral("Ошибка при изменении названия факультета"),
                       QStringLiteral("FAKULT"), QStringLiteral("ID"), id,
                       {{QStringLiteral("KOD"), code},
                        {QStringLiteral("NAME"), name},
                        {QStringLiteral("VUZ"), nullUnlessAtLeast(institution, 1)},
                        {QStringLiteral("UCH"), district}},
                       read);
}

// The new code is bound first because SET precedes WHERE. With `oldCode` 5 and `newCode` 8,
// patients holding 5 get 8. Only PATIENT is changed; the old entry in the work place book is not
// removed here.
ApplyResult ReferenceRoutines::ReplaceWorkPlace(int oldCode, int newCode)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(
        c, QStringLiteral("Ошибка при массовом изменении места работы"),
        [&] {
            // One work place merged into another: every patient still at the
            // old one follows, whatever else his card holds.
            platform::db::writeDerived(c, QStringLiteral("PATIENT"), QStringLiteral("WORKING_PLACE_KOD = ?"),
                                       QStringLiteral("WORKING_PLACE_KOD = ?"), {newCode, oldCode},
                                       "work place merged into another");
        },
        routines::writeSeparators());
}

ReferenceRoutines::Usage ReferenceRoutines::IsReferenceElementUsed(const QString &table, const QString &column,
                                                                  const QVariant &value)
{
    Connection &c = m_dm.SQLConnection1;
    // Starts as used so that an error raised before the query finishes cannot leave an answer that
    // permits a deletion.
    bool used = true;
    const ApplyResult checked = tryGuardedWrite(c, QStringLiteral("Ошибка при поиске удаляемого эл-та в БД"), [&] {
        const QString t = checkedTable(c, table);
        const QString col = checkedColumn(c, t, column);
        // One row is enough to prove use, so the query stops at the first. The column name fills
        // both places marked %1, while the value itself is bound.
        used = !c.query(QStringLiteral("SELECT  FIRST 1  T1.%1  FROM %2 T1  WHERE  (T1.%1 = ?)").arg(col, t),
                        {value})
                    .rows.isEmpty();
    });
    // The answer is trusted only when the guarded block completed; otherwise used is returned
    // along with the error text.
    return {checked ? used : true, checked.error};
}

void ReferenceRoutines::CheckReferenceDuplicate(const QString &table, const QString &codeColumn, QString &message, int id,
                                       const QString &upperName, int code, const QString &idColumn,
                                       const QString &nameColumn)
{
    // Cleared first, because the caller takes an empty message as permission to save and a text
    // left from an earlier check would refuse it.
    message.clear();
    Connection &c = m_dm.SQLConnection1;
    const auto failure = runGuarded(c, [&] {
        const QString t = checkedTable(c, table);
        const QString codeCol = checkedColumn(c, t, codeColumn);
        const QString nameCol = checkedColumn(c, t, nameColumn);
        const auto found = [&](const QString &sql, const Params &p) { return !c.query(sql, p).rows.isEmpty(); };
        // An `id` of 0 stands for an element not yet stored, so there is no row of its own to
        // leave out. The code is tested before the name, and when both are taken only the code is
        // reported.
        if (id == 0) {
            if (found(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(t, codeCol), {code}))
                message = QStringLiteral("Элемент справочника с таким кодом найден в БД");
            else if (found(QStringLiteral("SELECT * FROM %1 WHERE UPPER(%2) = UPPER(?)").arg(t, nameCol),
                           {upperName}))
                message = QStringLiteral("Элемент справочника с таким названием найден в БД");
            // This leaves the lambda only; the test of `failure` below still runs for a new
            // element.
            return;
        }
        // The key column is checked only on this path, since the queries for a new element do not
        // use it.
        const QString idCol = checkedColumn(c, t, idColumn);
        // The element's own row is left out, or saving it unchanged would report itself. For `id`
        // 7 with code 3, row 7 holding code 3 is ignored, while row 9 holding code 3 sets the
        // message.
        if (found(QStringLiteral("SELECT * FROM %1 WHERE (%2 = ?) AND (%3 <> ?) ").arg(t, codeCol, idCol),
                  {code, id}))
            message = QStringLiteral("Элемент справ-ка с таким кодом найден в БД");
        else if (found(QStringLiteral("SELECT * FROM %1 WHERE (UPPER(%2) = UPPER(?)) AND (%3 <> ?) ")
                           .arg(t, nameCol, idCol),
                       {upperName, id}))
            message = QStringLiteral("Элемент справочника с таким названием найден в БД");
    });
    // A check that could not run refuses the save instead of letting a
    // duplicate through.
    if (failure)
        message = QStringLiteral("Ошибка при проверке эл-та справочника в БД:\n") + failure->message();
}

bool ReferenceRoutines::CheckReportFolderExists(int folderCode, QString &message)
{
    // This query runs on the report tables' connection and outside the guard, so its database
    // errors are caught here and turned into the message.
    try {
        if (m_dm.SQLConnectF1Tables.query(QStringLiteral("SELECT KODFOLDER FROM SBR WHERE KODFOLDER = ?"), {folderCode})
                .rows.isEmpty()) {
            message = QStringLiteral("Раздел удален другим пользователем");
            return false;
        }
    } catch (const Error &e) {
        message = QStringLiteral("Ошибка БД: \n\n") + e.message();
        return false;
    }
    // The message is left untouched on success, so the caller must go by the returned value and
    // not by whether the text is empty.
    return true;
}

void ReferenceRoutines::GetDoctorDisplayName(QString &text)
{
    const ClientDataSet &d = *m_dm.dataSet(QStringLiteral("cdsDoctor"));
    const auto value = [&](const char *f) { return d.FieldByName(QString::fromLatin1(f)).AsString(); };
    // The speciality, a space and the last name are put in without a test, so an empty speciality
    // leaves the text starting with a space.
    text = value("F_NAME_PROFESSION") + QLatin1Char(' ') + value("F_LAST_NAME");
    // Blank names are skipped so that no stray spaces are added. Trimming serves the test only;
    // the name is appended as stored. The middle name depends on the first: a doctor with a middle
    // name but no first name is shown by speciality and last name.
    if (!value("F_FIRST_NAME").trimmed().isEmpty()) {
        text += QLatin1Char(' ') + value("F_FIRST_NAME");
        if (!value("F_MIDDLE_NAME").trimmed().isEmpty())
            text += QLatin1Char(' ') + value("F_MIDDLE_NAME");
    }
}
