// The books, the users and the clinic saved from two desks. This desk reads
// a row (its list, or the row its window opened), another desk on a
// connection of its own then changes a plain column of it or deletes it, and
// this desk saves what it typed: the save is refused with the text that
// says which, and the stored row keeps the other desk's values. Read and
// saved with nothing between, the same save is written.
#include "RoutinesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "core/PasswordHash.h"
#include "core/routines/ClinicRoutines.h"
#include "core/routines/PatientRoutines.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/routines/UserRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/GuardedApply.h"

#include <functional>

using platform::db::ApplyResult;
using platform::db::ClientDataSet;
using RowAsRead = ReferenceRoutines::RowAsRead;

namespace {

// Checks that a save or delete based on an outdated reading is refused. The class adds a helper
// that reads a row, a second connection to the same database and a way to open a list at a given
// row. The Routine table then describes each update as data: a step that stores the row, a step
// that reads it, and the save which that reading hands back. The large test puts the other desk's
// statement between read and save, because only that order makes the reading stale. The two
// smaller tests follow a user's password and a patient's pregnancy date the same way.
class EditedRowsTwoDesksTest : public RoutinesFixture
{
protected:
    // The stored values of `columns`, as a window reads them.
    RowAsRead readRow(const QString &table, const QString &key, int id, const QStringList &columns)
    {
        // Table, key and column names are joined into the text because SQL cannot bind
        // identifiers; only the id is bound. For DOLG this runs SELECT KOD, NAME FROM DOLG WHERE
        // ID = ?.
        const auto r = db().query(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(QStringLiteral(", ")), table, key), {id});
        RowAsRead read;
        // Each asked column gets an entry even when the row is missing, then with a null value, so
        // the map's keys do not depend on what was found.
        for (const QString &c : columns)
            read.insert(c, r.rows.isEmpty() ? QVariant() : r.value(0, c));
        return read;
    }
    // Another workstation's statement, committed on its own connection.
    void otherDesk(const QString &sql)
    {
        // The connection takes mainDb's parameters, so it reaches the same database while its
        // statement runs apart from this desk's. It is closed again before this desk saves.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql);
        other.disconnect();
    }
    void openAt(ClientDataSet &ds, const QString &keyField, int key)
    {
        // Close and Open make the list read the table afresh, so it shows the row stored in this
        // round and not one from an earlier round.
        ds.Close();
        ds.Open();
        // A failed ASSERT_TRUE leaves only openAt, not its caller. It can stand here because
        // openAt is void; a lambda returning std::function could not hold it.
        ASSERT_TRUE(ds.Locate(keyField, key));
    }
    ClientDataSet &doctors() { return *dm->dataSet(QStringLiteral("cdsDoctor")); }
};

// One update routine: the row both desks find, what this desk reads and
// types (its save comes back), and the plain column the other desk changes.
struct Routine
{
    const char *name;
    QString table;
    QString key;
    int id;
    QString column;    // the plain column another desk changes
    // Goes into the UPDATE in quotes and is compared afterwards as text, so a numeric column takes
    // it too: UCH is given '4' and read back as 4.
    QString otherValue;
    // Has to differ from `column`: after a refusal one holds the other desk's value and the other
    // still its stored one.
    QString typedColumn; // a column this desk's save changes
    // Inserts without looking, so a row with this id must not exist when it runs.
    std::function<void()> store;
    // The outer call does the reading and typing, the function it returns does the save. The gap
    // between the two calls is where the other desk acts.
    std::function<std::function<ApplyResult()>()> read;
};

// Eleven entries times three kinds of interference make 33 rounds, each starting from a newly
// stored row. The checks in the loop are EXPECTs, so one failing routine does not hide the rest.
TEST_F(EditedRowsTwoDesksTest, EveryBookUserAndClinicUpdateIsRefusedWhenAnotherDeskChangedOrDeletedTheRow)
{
    // USL is among the columns read, so the reading holds the B01 that the other desk's B02 will
    // contradict.
    const QStringList profession{QStringLiteral("KOD"),     QStringLiteral("KODD"), QStringLiteral("V021"),
                                 QStringLiteral("USL"),     QStringLiteral("TARIFIN"), QStringLiteral("NAME"),
                                 QStringLiteral("IS_PAYED_BY_OMS")};
    // Builds the entry for a simple list, where only the table and the names of its code and name
    // columns differ. Row 40 is stored with code 4 and name Старое, the save sends code 5 and
    // Новое, the other desk writes Другое. A refusal must therefore leave code 4 and Другое.
    const auto listItem = [this](const char *table, const char *code, const char *name) {
        // The lambdas below run after listItem has returned, so they capture these strings by
        // copy; a reference would dangle.
        const QString t = QString::fromLatin1(table), k = QString::fromLatin1(code), n = QString::fromLatin1(name);
        return Routine{
            table, t, QStringLiteral("ID"), 40, n, QStringLiteral("Другое"), k,
            [this, t, k, n] { row(t).set(QStringLiteral("ID"), 40).set(k, 4).set(n, QStringLiteral("Старое")).insert(); },
            [this, t, k, n]() -> std::function<ApplyResult()> {
                // The reading is copied into the save, so it stays as it was before the other
                // desk's statement.
                const RowAsRead read = readRow(t, QStringLiteral("ID"), 40, {k, n});
                return [this, t, k, n, read] {
                    return ReferenceRoutines(*dm).UpdateListItem(t, QStringLiteral("ID"), QStringLiteral("Новое"), 5, 40, n,
                                                                 k, read);
                };
            }};
    };
    const Routine routines[] = {
        {"UpdateDoctor", QStringLiteral("DOCTORS"), QStringLiteral("ID"), 1, QStringLiteral("SNILS"),
         QStringLiteral("99988877766"), QStringLiteral("LAST_NAME"),
         [this] {
             addDoctor(1, 5);
             // Gives the SNILS a known value, so the other desk replaces one filled value with
             // another.
             platform::db::testing::byHand(db(), QStringLiteral("UPDATE DOCTORS SET SNILS = '11122233344' WHERE ID = 1"));
         },
         [this]() -> std::function<ApplyResult()> {
             openAt(doctors(), QStringLiteral("F_ID"), 1);
             doctors().Edit();
             doctors().FieldByName(QStringLiteral("F_LAST_NAME")).SetAsString(QStringLiteral("Петров"));
             // Post ends the edit in the list only. The stored row is left to UpdateDoctor, which
             // runs after the other desk's statement.
             doctors().Post();
             // No RowAsRead is passed here: what this desk read and typed is in the cdsDoctor
             // list.
             return [this] { return ReferenceRoutines(*dm).UpdateDoctor(); };
         }},
        {"UpdateProfession", QStringLiteral("PROFESSION"), QStringLiteral("ID"), 30, QStringLiteral("USL"),
         QStringLiteral("B02"), QStringLiteral("NAME"),
         [this] {
             row("PROFESSION").set(QStringLiteral("ID"), 30).set(QStringLiteral("KOD"), 30)
                 .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
                 .set(QStringLiteral("TARIFIN"), 150.5).set(QStringLiteral("USL"), QStringLiteral("B01"))
                 .set(QStringLiteral("KODD"), 76).set(QStringLiteral("V021"), 27).insert();
         },
         [this, profession]() -> std::function<ApplyResult()> {
             const RowAsRead read = readRow(QStringLiteral("PROFESSION"), QStringLiteral("ID"), 30, profession);
             return [this, read] {
                 // Only the name differs from the stored row. B01 is sent back as it was read, so
                 // an unchecked write would undo the other desk's B02.
                 return ReferenceRoutines(*dm).UpdateProfession(30, 30, QStringLiteral("Терапевт участковый"), true,
                                                                150.5, QStringLiteral("B01"), 27, 76, read);
             };
         }},
        {"UpdateInsurer", QStringLiteral("INSURANCE"), QStringLiteral("ID"), 5, QStringLiteral("NAME"),
         QStringLiteral("СК Другая"), QStringLiteral("KOD"),
         [this] {
             row("INSURANCE").set(QStringLiteral("ID"), 5).set(QStringLiteral("KOD"), 50)
                 .set(QStringLiteral("NAME"), QStringLiteral("СК")).set(QStringLiteral("KOD_REGION"), 68).insert();
         },
         [this]() -> std::function<ApplyResult()> {
             const RowAsRead read = readRow(QStringLiteral("INSURANCE"), QStringLiteral("ID"), 5,
                                            {QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("KOD_REGION")});
             // The code goes from 50 to 51 and the name is sent back as read. After a refusal the
             // row holds code 50 with the name СК Другая.
             return [this, read] { return ReferenceRoutines(*dm).UpdateInsurer(5, 51, 68, QStringLiteral("СК"), read); };
         }},
        {"UpdateAnalysis", QStringLiteral("ANALYSIS"), QStringLiteral("ID"), 1, QStringLiteral("OUTFORM"),
         QStringLiteral("F2"), QStringLiteral("NAME"),
         [this] {
             row("ANALYSIS").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 10)
                 .set(QStringLiteral("NAME"), QStringLiteral("ОАК")).set(QStringLiteral("LAB"), 3)
                 .set(QStringLiteral("GR"), 2).set(QStringLiteral("TARIF"), 12.3)
                 .set(QStringLiteral("OUTFORM"), QStringLiteral("F1")).insert();
         },
         [this]() -> std::function<ApplyResult()> {
             const RowAsRead read =
                 readRow(QStringLiteral("ANALYSIS"), QStringLiteral("ID"), 1,
                         {QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("LAB"), QStringLiteral("GR"),
                          QStringLiteral("TARIF"), QStringLiteral("OUTFORM")});
             return [this, read] {
                 return ReferenceRoutines(*dm).UpdateAnalysis(1, 10, QStringLiteral("Общий анализ крови"), 3, 2, 12.3,
                                                              QStringLiteral("F1"), read);
             };
         }},
        {"UpdateFaculty", QStringLiteral("FAKULT"), QStringLiteral("ID"), 1, QStringLiteral("UCH"), QStringLiteral("4"),
         QStringLiteral("NAME"),
         [this] {
             row("FAKULT").set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), QStringLiteral("Ф1"))
                 .set(QStringLiteral("NAME"), QStringLiteral("Лечебный")).set(QStringLiteral("UCH"), 3).insert();
         },
         [this]() -> std::function<ApplyResult()> {
             // VUZ is read too, although the store step gives it no value.
             const RowAsRead read =
                 readRow(QStringLiteral("FAKULT"), QStringLiteral("ID"), 1,
                         {QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("VUZ"), QStringLiteral("UCH")});
             return [this, read] {
                 return ReferenceRoutines(*dm).UpdateFaculty(1, QStringLiteral("Ф1"), QStringLiteral("Педиатрический"), 0,
                                                             3, read);
             };
         }},
        listItem("WORK_KIND", "F_KOD", "F_NAME"),
        listItem("DOLG", "KOD", "NAME"),
        listItem("DEPARTMENT", "KOD", "NAME"),
        listItem("GROUPS_RISK", "KOD", "NAME"),
        {"UpdateUser", QStringLiteral("USERS"), QStringLiteral("ID_USERS"), 6, QStringLiteral("PASSWORD_NAME"),
         PasswordHash::hash(QStringLiteral("NEW")), QStringLiteral("FIO"),
         [this] { addUser(6, QStringLiteral("ivan"), PasswordHash::hash(QStringLiteral("OLD")), 1); },
         [this]() -> std::function<ApplyResult()> {
             openAt(*dm->cdsUsers, QStringLiteral("F_ID_USERS"), 6);
             dm->cdsUsers->Edit();
             dm->cdsUsers->FieldByName(QStringLiteral("F_FIO")).SetAsString(QStringLiteral("Иванов Иван"));
             return [this] {
                 // Called with the row still in edit, without a Post. The result is kept first
                 // because Cancel has to come after the save; it ends the edit before the next
                 // round reopens the list.
                 const ApplyResult written = UserRoutines(*dm).UpdateUser();
                 dm->cdsUsers->Cancel();
                 return written;
             };
         }},
        {"UpdateOurHospital", QStringLiteral("OUR_HOSPITALS"), QStringLiteral("ID_OUR_HOSPITALS"), 7,
         QStringLiteral("DIRECTOR_FIO"), QStringLiteral("Сидоров С.С."), QStringLiteral("FULL_NAME"),
         [this] {
             row("OUR_HOSPITALS").set(QStringLiteral("ID_OUR_HOSPITALS"), 7).set(QStringLiteral("KOD_HOSPITAL"), 7777)
                 .set(QStringLiteral("SHORT_NAME"), QStringLiteral("Филиал")).set(QStringLiteral("FULL_NAME"),
                                                                                 QStringLiteral("Филиал поликлиники"))
                 .set(QStringLiteral("DIRECTOR_FIO"), QStringLiteral("Петров П.П.")).set(QStringLiteral("CURRENT_SELECTED"), 0)
                 .insert();
         },
         [this]() -> std::function<ApplyResult()> {
             openAt(*dm->cdsOurHospitals, QStringLiteral("F_ID_OUR_HOSPITALS"), 7);
             dm->cdsOurHospitals->Edit();
             dm->cdsOurHospitals->FieldByName(QStringLiteral("F_FULL_NAME"))
                 .SetAsString(QStringLiteral("Филиал поликлиники № 2"));
             return [this] {
                 // Same order as for the user: save while in edit, keep the result, then Cancel.
                 const ApplyResult written = ClinicRoutines(*dm).UpdateOurHospital(false);
                 dm->cdsOurHospitals->Cancel();
                 return written;
             };
         }},
    };

    // Nothing is the control round. Without it a routine that refused every save would pass the
    // other two.
    enum class Other { Nothing, Changes, Deletes };
    for (const Routine &r : routines) {
        for (const Other other : {Other::Nothing, Other::Changes, Other::Deletes}) {
            // Names the round in a failure's output. For the simple lists the name is the table
            // itself, so it reads "DOLG DOLG changed".
            SCOPED_TRACE(std::string(r.name) + " " + r.table.toStdString()
                         + (other == Other::Nothing ? " alone" : other == Other::Changes ? " changed" : " deleted"));
            // A written or refused save leaves its row behind, so it is deleted first; otherwise
            // store would insert the same id again.
            platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(r.table, r.key).arg(r.id));
            r.store();
            // Asks the database and not the client's list, so the checks see what was stored and
            // not what was typed.
            const auto stored = [&](const QString &column) {
                return scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, r.table, r.key), {r.id});
            };
            const QVariant typedBefore = stored(r.typedColumn);
            // From here this desk's reading is fixed. The other desk's statement has to come after
            // this line and before save().
            const std::function<ApplyResult()> save = r.read();
            // The four texts fill %1 to %4 in one call, and the id takes the %5 that is left.
            if (other == Other::Changes)
                otherDesk(QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE %4 = %5")
                              .arg(r.table, r.column, r.otherValue, r.key)
                              .arg(r.id));
            else if (other == Other::Deletes)
                otherDesk(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(r.table, r.key).arg(r.id));
            const ApplyResult saved = save();
            // Holds for written and refused saves alike: a transaction left open would reach into
            // the next round.
            EXPECT_FALSE(db().inTransaction());
            switch (other) {
            case Other::Nothing:
                EXPECT_TRUE(saved.written) << saved.error.toStdString();
                // Comparing with the earlier value spares an expected text for each routine; for
                // the insurer it is 51 against 50.
                EXPECT_NE(stored(r.typedColumn), typedBefore);
                break;
            case Other::Changes:
                EXPECT_FALSE(saved.written);
                // Only the end is compared, since a routine may put its own words before the
                // reason.
                EXPECT_TRUE(saved.error.endsWith(QString::fromUtf8(platform::db::kRowChangedText)))
                    << saved.error.toStdString();
                // The user's new hash was computed once, when the table was built, so the text
                // written and the text expected are the same string.
                EXPECT_EQ(stored(r.column).toString(), r.otherValue);
                // The row is refused as a whole: the typed column is not written either, although
                // the other desk never touched it.
                EXPECT_EQ(stored(r.typedColumn), typedBefore);
                break;
            case Other::Deletes:
                EXPECT_FALSE(saved.written);
                EXPECT_TRUE(saved.error.endsWith(QString::fromUtf8(platform::db::kRowGoneText)))
                    << saved.error.toStdString();
                // The save must not bring the deleted row back by inserting it.
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3").arg(r.table, r.key).arg(r.id)), 0);
                break;
            }
        }
    }
}

// One administrator's new password is not put back by another's stale save
// of the same user: the old password does not come back, the new one works.
TEST_F(EditedRowsTwoDesksTest, AStaleSaveOfAUserKeepsThePasswordAnotherAdministratorSet)
{
    addUser(6, QStringLiteral("ivan"), PasswordHash::hash(QStringLiteral("OLD")), 1);
    openAt(*dm->cdsUsers, QStringLiteral("F_ID_USERS"), 6);
    otherDesk(QStringLiteral("UPDATE USERS SET PASSWORD_NAME = '%1' WHERE ID_USERS = 6")
                  .arg(PasswordHash::hash(QStringLiteral("NEW"))));
    // Only the full name is typed, but the list's row dates from before the password change and
    // still belongs to the old hash.
    dm->cdsUsers->Edit();
    dm->cdsUsers->FieldByName(QStringLiteral("F_FIO")).SetAsString(QStringLiteral("Иванов Иван"));
    EXPECT_FALSE(UserRoutines(*dm).UpdateUser());
    // Ends the edit, so that DeleteUser below starts from the row as the list read it, without the
    // typed name.
    dm->cdsUsers->Cancel();
    const QString stored = scalar(QStringLiteral("SELECT PASSWORD_NAME FROM USERS WHERE ID_USERS = 6")).toString();
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("NEW"), stored));
    EXPECT_FALSE(PasswordHash::verify(QStringLiteral("OLD"), stored));
    // Nor is the user deleted as the list showed him before that change.
    EXPECT_FALSE(UserRoutines(*dm).DeleteUser());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE ID_USERS = 6")), 1);
    // Reading the list again is what lifts the refusal: the same DeleteUser call now goes through.
    openAt(*dm->cdsUsers, QStringLiteral("F_ID_USERS"), 6);
    EXPECT_TRUE(UserRoutines(*dm).DeleteUser());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE ID_USERS = 6")), 0);
}

// The pregnancy's date is given once, when this desk read none; a date
// another desk stored since is kept and the mark's save refused.
TEST_F(EditedRowsTwoDesksTest, APregnancyDateStoredByAnotherDeskIsKept)
{
    addPatient(1, QStringLiteral("Петрова"), QStringLiteral("Анна"));
    // Has to come before the other desk's UPDATE; selected after it, the patient would already
    // show the date and nothing would be stale.
    selectPatient(1);
    otherDesk(QStringLiteral("UPDATE PATIENT SET DATE_PREG = '2024-02-01' WHERE IDP = 1"));
    const ApplyResult marked = PatientRoutines(*dm).SetPatientPregnancyMark(1, QDate(2024, 3, 1));
    EXPECT_FALSE(marked.written);
    EXPECT_TRUE(marked.error.endsWith(QString::fromUtf8(platform::db::kRowChangedText))) << marked.error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_PREG FROM PATIENT WHERE IDP = 1")), QVariant(QDate(2024, 2, 1)));
    // COALESCE counts a null mark as 0. The refusal holds back the mark together with the date.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(IS_PREG, 0) FROM PATIENT WHERE IDP = 1")).toInt(), 0);

    // Read empty and still empty: the date of the day is given.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET DATE_PREG = NULL WHERE IDP = 1"));
    selectPatient(1);
    ASSERT_TRUE(PatientRoutines(*dm).SetPatientPregnancyMark(1, QDate(2024, 3, 1)));
    // The stored date is today's, not the 1 March passed to the call.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_PREG FROM PATIENT WHERE IDP = 1")), QVariant(QDate::currentDate()));
}

} // namespace
