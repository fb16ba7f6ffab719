// The reference books' writes and checks against the reference database.
#include "RoutinesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/db/dataset/GuardedApply.h"

namespace {

// Each test calls a routine through ReferenceRoutines and reads the table back with SQL, so what
// is checked is the stored row and not only the answer. Updates and deletes are handed the row as
// it was read; a helper takes that reading either just before the call or earlier on purpose, to
// show a stale one refused. Failures are expected in the returned error or message text, while the
// fixture's record of shown messages stays empty. The doctor test works through a shared dataset
// instead, whose current row supplies the values.
class RoutinesReferencesTest : public RoutinesFixture
{
protected:
    // The row as a window reads it: the stored values of `columns`.
    ReferenceRoutines::RowAsRead readRow(const QString &table, const QString &key, int id, const QStringList &columns)
    {
        // A placeholder can stand only for a value, so the column, table and key names are put
        // into the text itself and just the id is bound. Callers must therefore pass fixed names.
        const auto r = db().query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                      .arg(columns.join(QStringLiteral(", ")), table, key),
                                  {id});
        ReferenceRoutines::RowAsRead read;
        // With no row under that id the map still gets an entry for each column, holding a null
        // QVariant, so its set of keys does not depend on whether the row exists.
        for (const QString &c : columns)
            read.insert(c, r.rows.isEmpty() ? QVariant() : r.value(0, c));
        return read;
    }
};

TEST_F(RoutinesReferencesTest, ListElementWritesKeepQuotesAndRefuseUnknownNames)
{
    // The apostrophe would end a quoted SQL literal if the name were pasted into the statement.
    // Reading the same name back shows that it was kept whole.
    const QString name = QStringLiteral("Токарь О'Нил");
    // Here 7 is the code and 70 the id; the last two arguments name the name column and the code
    // column. The rest of the test lives off this row, hence the ASSERT.
    ASSERT_TRUE(ReferenceRoutines(*dm).InsertListItem(QStringLiteral("WORK_KIND"), QStringLiteral("ID"), name, 7, 70,
                                   QStringLiteral("F_NAME"), QStringLiteral("F_KOD")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT F_NAME FROM WORK_KIND WHERE ID = 70")).toString(), name);

    // The reading is an argument, so it is taken before the update runs. It holds code 7 and the
    // name with the apostrophe, which is what the table holds, and the write goes in.
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateListItem(QStringLiteral("WORK_KIND"), QStringLiteral("ID"), QStringLiteral("Слесарь"), 8,
                                   70, QStringLiteral("F_NAME"), QStringLiteral("F_KOD"),
                                   readRow(QStringLiteral("WORK_KIND"), QStringLiteral("ID"), 70,
                                           {QStringLiteral("F_NAME"), QStringLiteral("F_KOD")})));
    EXPECT_EQ(scalar(QStringLiteral("SELECT F_KOD || ' ' || F_NAME FROM WORK_KIND WHERE ID = 70")).toString(),
              QStringLiteral("8 Слесарь"));

    // Names that are not the schema's never reach a statement.
    const platform::db::ApplyResult refused =
        ReferenceRoutines(*dm).DeleteListItem(QStringLiteral("WORK_KIND; DELETE FROM PATIENT"), QStringLiteral("ID"), 70,
                                              {{QStringLiteral("F_KOD"), 8}});
    // Code 8 is the stored one, so the reading is not what stops this delete; the table name is.
    EXPECT_FALSE(refused);
    // Just the beginning is compared: the routine's own heading and its line break. What follows
    // depends on the cause.
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Ошибка при удалении эл-та списка в БД\n")));
    // The key column's name is held to the same rule. Let through, this condition would be true
    // for each row of the table.
    EXPECT_FALSE(ReferenceRoutines(*dm).DeleteListItem(QStringLiteral("WORK_KIND"), QStringLiteral("ID OR 1=1"), 70,
                                                       {{QStringLiteral("F_KOD"), 8}}));
    EXPECT_FALSE(ReferenceRoutines(*dm).ClearReferenceTable(QStringLiteral("NO_SUCH_TABLE")));
    // The texts are the windows' to show.
    EXPECT_TRUE(messages.records().empty());
    // Row 70 is still there after the two refused deletes and the refused clearing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WORK_KIND WHERE ID = 70")), 1);

    // Kept in a variable, as a window keeps what it shows, so that the change below makes it
    // stale.
    const auto asRead = readRow(QStringLiteral("WORK_KIND"), QStringLiteral("ID"), 70,
                                {QStringLiteral("F_NAME"), QStringLiteral("F_KOD")});
    // Another desk renames it after this desk read it: it stays.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE WORK_KIND SET F_NAME = 'Фрезеровщик' WHERE ID = 70"));
    // The reading says Слесарь and the table Фрезеровщик, while the code is 8 in both. One
    // differing column is enough to refuse the delete.
    EXPECT_FALSE(ReferenceRoutines(*dm).DeleteListItem(QStringLiteral("WORK_KIND"), QStringLiteral("ID"), 70, asRead));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WORK_KIND WHERE ID = 70")), 1);
    // The same delete with a fresh reading succeeds, so the refusal above came from the stale name
    // alone.
    ASSERT_TRUE(ReferenceRoutines(*dm).DeleteListItem(
        QStringLiteral("WORK_KIND"), QStringLiteral("ID"), 70,
        readRow(QStringLiteral("WORK_KIND"), QStringLiteral("ID"), 70, {QStringLiteral("F_NAME"), QStringLiteral("F_KOD")})));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WORK_KIND WHERE ID = 70")), 0);
}

// Clearing must be all or nothing: when one row cannot go, the rows that could go stay as well.
TEST_F(RoutinesReferencesTest, ClearingAReferencedTableFailsWholeWithTheErrorText)
{
    // Nothing here points to preparation 1, while the component below points to preparation 2. A
    // clearing that kept partial work could leave one row; the count of 2 rules that out.
    row("IMUN_PREP").set(QStringLiteral("IDPR"), 1).insert();
    row("IMUN_PREP").set(QStringLiteral("IDPR"), 2).insert();
    row("IMUN_COMP").set(QStringLiteral("ID_COMP"), 1).set(QStringLiteral("PREP"), 2).insert();

    const platform::db::ApplyResult cleared = ReferenceRoutines(*dm).ClearReferenceTable(QStringLiteral("IMUN_PREP"));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PREP")), 2);
    EXPECT_TRUE(messages.records().empty());
    // The text is built in lines: the routine's heading, the error class, then the details, which
    // are not compared. The full text is printed if the check fails.
    EXPECT_TRUE(cleared.error.startsWith(QStringLiteral("Ошибка при удалении данных из справочника\nEDatabaseError\n")))
        << cleared.error.toStdString();
}

// Region 0 is treated differently by the two writes: the insert stores the number 0, the update
// stores NULL. Both behaviours are fixed here, so making them alike would fail this test.
TEST_F(RoutinesReferencesTest, InsurerRegionZeroIsZeroOnInsertAndNullOnUpdate)
{
    ASSERT_TRUE(ReferenceRoutines(*dm).InsertInsurer(5, 50, 0, QStringLiteral("СК \"Надёжная\"")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT KOD_REGION FROM INSURANCE WHERE ID = 5")), QVariant(0));

    // The columns the update's arguments cover. The row is read again before each update, because
    // the first one changes code 50 to 51 and the region from 0 to NULL.
    const QStringList insurer{QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("KOD_REGION")};
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateInsurer(5, 51, 0, QStringLiteral("СК"),
                                                     readRow(QStringLiteral("INSURANCE"), QStringLiteral("ID"), 5, insurer)));
    // A NULL column comes back as an invalid QVariant, which tells it apart from the 0 checked
    // after the insert.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT KOD_REGION FROM INSURANCE WHERE ID = 5")).isValid());
    // This reading holds a NULL region, so the comparison has to treat NULL as equal to NULL for
    // 77 to be stored.
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateInsurer(5, 51, 77, QStringLiteral("СК"),
                                                     readRow(QStringLiteral("INSURANCE"), QStringLiteral("ID"), 5, insurer)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT KOD_REGION FROM INSURANCE WHERE ID = 5")), QVariant(77));
}

TEST_F(RoutinesReferencesTest, ProfessionStoresThePaidFlagAndExactAmounts)
{
    // The last two numbers are easy to swap: 27 goes to V021 and 76 to KODD, as the expected text
    // shows.
    ASSERT_TRUE(ReferenceRoutines(*dm).InsertProfession(3, 30, QStringLiteral("Терапевт"), true, 150.5, QStringLiteral("B01"), 27, 76));
    // Joining the columns checks four of them at once, since a NULL in one would make the whole
    // text NULL. The amount reads back with two decimals: 150.5 becomes 150.50.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS || ' ' || TARIFIN || ' ' || KODD || ' ' || V021 "
                                    "FROM PROFESSION WHERE ID = 3"))
                  .toString(),
              QStringLiteral("1 150.50 76 27"));
    const QStringList profession{QStringLiteral("KOD"), QStringLiteral("KODD"), QStringLiteral("V021"), QStringLiteral("USL"),
                                 QStringLiteral("TARIFIN"), QStringLiteral("NAME"), QStringLiteral("IS_PAYED_BY_OMS")};
    // A whole amount keeps the two decimals too, so 150 reads back as 150.00.
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateProfession(3, 30, QStringLiteral("Терапевт"), true, 150, QStringLiteral("B01"), 27, 76,
                                                        readRow(QStringLiteral("PROFESSION"), QStringLiteral("ID"), 3, profession)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS || ' ' || TARIFIN FROM PROFESSION WHERE ID = 3")).toString(),
              QStringLiteral("1 150.00"));
    // The paid flag is cleared together with the amount, the service code and both numbers; only
    // the flag is checked afterwards.
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateProfession(3, 30, QStringLiteral("Терапевт"), false, 0, QString(), 0, 0,
                                                        readRow(QStringLiteral("PROFESSION"), QStringLiteral("ID"), 3, profession)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS FROM PROFESSION WHERE ID = 3")), QVariant(0));
}

// A reference given as 0 becomes NULL on update. For the analysis the insert is checked as well,
// and it keeps the 0.
TEST_F(RoutinesReferencesTest, AnalysisAndFacultyUpdatesStoreNullForMissingReferences)
{
    ASSERT_TRUE(ReferenceRoutines(*dm).InsertAnalysis(1, 10, QStringLiteral("ОАК"), 0, 0, 12.3, QStringLiteral("F1")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAB FROM ANALYSIS WHERE ID = 1")), QVariant(0));
    // The laboratory stays 0 in the arguments and the group goes from 0 to 2. The reading still
    // has LAB as 0, so the step from 0 to NULL is made by this write.
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateAnalysis(
        1, 10, QStringLiteral("ОАК"), 0, 2, 12.3, QStringLiteral("F1"),
        readRow(QStringLiteral("ANALYSIS"), QStringLiteral("ID"), 1,
                {QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("LAB"), QStringLiteral("GR"),
                 QStringLiteral("TARIF"), QStringLiteral("OUTFORM")})));
    EXPECT_FALSE(scalar(QStringLiteral("SELECT LAB FROM ANALYSIS WHERE ID = 1")).isValid());
    // A reference other than 0 is stored as given.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GR FROM ANALYSIS WHERE ID = 1")), QVariant(2));

    ASSERT_TRUE(ReferenceRoutines(*dm).InsertFaculty(1, QStringLiteral("Ф1"), QStringLiteral("Лечебный"), 0, 3));
    // VUZ is passed as 0 both times; after the update it must be NULL, as LAB is above.
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateFaculty(
        1, QStringLiteral("Ф1"), QStringLiteral("Лечебный"), 0, 3,
        readRow(QStringLiteral("FAKULT"), QStringLiteral("ID"), 1,
                {QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("VUZ"), QStringLiteral("UCH")})));
    EXPECT_FALSE(scalar(QStringLiteral("SELECT VUZ FROM FAKULT WHERE ID = 1")).isValid());
}

TEST_F(RoutinesReferencesTest, DuplicateCheckComparesUpperCasedAndReportsAFailedCheck)
{
    // Two elements are needed so that editing one can collide with the code or the name of the
    // other.
    row("WORK_KIND").set(QStringLiteral("ID"), 1).set(QStringLiteral("F_KOD"), 10)
        .set(QStringLiteral("F_NAME"), QStringLiteral("Токарь")).insert();
    row("WORK_KIND").set(QStringLiteral("ID"), 2).set(QStringLiteral("F_KOD"), 20)
        .set(QStringLiteral("F_NAME"), QStringLiteral("Слесарь")).insert();

    // Id 0 stands for a new element. Any other id is the element being edited, which is left out
    // of the search so that it does not collide with itself.
    struct Case { int id; int code; const char *name; const char *expected; };
    // The names are given in upper case while the table holds Токарь and Слесарь, so a hit needs
    // the stored name raised as well. With {1, 20, "ТОКАРЬ"} the name is the element's own but
    // code 20 belongs to element 2, and the code's text is expected. That text is worded
    // differently for a new and for an edited element.
    const Case cases[] = {
        {0, 10, "ПЕКАРЬ", "Элемент справочника с таким кодом найден в БД"},
        {0, 30, "ТОКАРЬ", "Элемент справочника с таким названием найден в БД"},
        {0, 30, "ПЕКАРЬ", ""},
        {1, 10, "ТОКАРЬ", ""}, // an edited element keeping its own code and name
        {1, 20, "ТОКАРЬ", "Элемент справ-ка с таким кодом найден в БД"},
        {1, 10, "СЛЕСАРЬ", "Элемент справочника с таким названием найден в БД"},
    };
    for (const Case &c : cases) {
        // Starting from a filled message shows that a check without a hit empties it.
        QString message = QStringLiteral("old");
        ReferenceRoutines(*dm).CheckReferenceDuplicate(QStringLiteral("WORK_KIND"), QStringLiteral("F_KOD"), message, c.id,
                                    QString::fromUtf8(c.name), c.code, QStringLiteral("ID"), QStringLiteral("F_NAME"));
        EXPECT_EQ(message, QString::fromUtf8(c.expected)) << c.id << " " << c.code << " " << c.name;
    }

    QString message;
    // The query fails on the missing column. An empty message means no duplicate, so a failed
    // check has to leave some text in it.
    ReferenceRoutines(*dm).CheckReferenceDuplicate(QStringLiteral("WORK_KIND"), QStringLiteral("NO_COLUMN"), message, 0,
                                QStringLiteral("X"), 1, QStringLiteral("ID"), QStringLiteral("F_NAME"));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(RoutinesReferencesTest, UsageCheckBindsTheValueAndAnswersTrueWhenItFails)
{
    addPatient(1, QStringLiteral("Петров"));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE PATIENT SET WORKING_PLACE_KOD = 4 WHERE IDP = 1"));

    EXPECT_TRUE(ReferenceRoutines(*dm).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("WORKING_PLACE_KOD"), 4));
    EXPECT_FALSE(ReferenceRoutines(*dm).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("WORKING_PLACE_KOD"), 5));
    // The value may be text as well as a number.
    EXPECT_TRUE(ReferenceRoutines(*dm).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("LAST_NAME"),
                                           QStringLiteral("Петров")));
    // Pasted into the statement, this text would make the condition true for each patient. Bound,
    // it is merely a last name that no patient here has.
    EXPECT_FALSE(ReferenceRoutines(*dm).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("LAST_NAME"),
                                            QStringLiteral("x' OR '1'='1")));
    EXPECT_TRUE(messages.records().empty());

    // The answer converts to bool and also carries an error text. A check that could not run
    // answers true, so a caller about to delete the element holds back.
    const ReferenceRoutines::Usage failed =
        ReferenceRoutines(*dm).IsReferenceElementUsed(QStringLiteral("PATIENT"), QStringLiteral("NO_COLUMN"), 4);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(failed.error.startsWith(QStringLiteral("Ошибка при поиске удаляемого эл-та в БД\n")));
    EXPECT_TRUE(messages.records().empty());

    // Moves the patients of working place 4 to 9; patient 1 was given 4 above.
    ASSERT_TRUE(ReferenceRoutines(*dm).ReplaceWorkPlace(4, 9));
    EXPECT_EQ(scalar(QStringLiteral("SELECT WORKING_PLACE_KOD FROM PATIENT WHERE IDP = 1")), QVariant(9));
}

// RETURNING hands back the code the row was really stored with, since the trigger replaces the 0
// given in the INSERT. The next number up serves as a folder that is not there.
TEST_F(RoutinesReferencesTest, ReportFolderCheck)
{
    // The folder code comes from the table's trigger.
    const int folder = dm->SQLConnectF1Tables
                           .query(QStringLiteral("INSERT INTO SBR (NPP, KODFOLDER, NLEVEL) VALUES (1, 0, 1) "
                                                 "RETURNING KODFOLDER"))
                           .rows.at(0)
                           .value(0)
                           .toInt();
    QString message;
    EXPECT_TRUE(ReferenceRoutines(*dm).CheckReportFolderExists(folder, message)) << message.toStdString();
    EXPECT_FALSE(ReferenceRoutines(*dm).CheckReportFolderExists(folder + 1, message));
    EXPECT_EQ(message, QStringLiteral("Раздел удален другим пользователем"));
}

// The doctor routines read the current row of cdsDoctor, so the test loads the row, edits it in
// the dataset and calls the routine before anything is posted.
TEST_F(RoutinesReferencesTest, DoctorWritesTakeTheCurrentRowAndItsDisplayName)
{
    addDoctor(1, 5);
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DOCTORS SET FIRST_NAME = ' ', MIDDLE_NAME = 'Петрович' WHERE ID = 1"));
    // Loaded after the change by hand, so that the dataset holds the blank first name.
    selectDoctor(1);
    // This is the data module's own dataset, not a copy: what is set here is what the routines
    // see.
    platform::db::ClientDataSet &doctors = *dm->dataSet(QStringLiteral("cdsDoctor"));

    QString name;
    ReferenceRoutines(*dm).GetDoctorDisplayName(name);
    EXPECT_EQ(name, QStringLiteral("Хирург Иванов")); // no first name: no middle name either

    doctors.Edit();
    doctors.FieldByName(QStringLiteral("F_KOD_DOLG")).SetAsInteger(7);
    doctors.FieldByName(QStringLiteral("F_SNILS")).SetAsString(QStringLiteral("12345678901"));
    doctors.FieldByName(QStringLiteral("F_DIST2")).SetAsInteger(3);
    // The edits are still unposted when the routine takes them from the record.
    ASSERT_TRUE(ReferenceRoutines(*dm).UpdateDoctor());
    EXPECT_EQ(scalar(QStringLiteral("SELECT KOD_DOLG || ' ' || SNILS || ' ' || DIST2 FROM DOCTORS WHERE ID = 1")).toString(),
              QStringLiteral("7 12345678901 3"));

    // The record is still being edited, so changing just the id and the code makes the insert
    // store a second doctor with the other values of the first, among them the last name checked
    // below.
    doctors.FieldByName(QStringLiteral("F_ID")).SetAsInteger(2);
    doctors.FieldByName(QStringLiteral("F_KOD")).SetAsInteger(101);
    ASSERT_TRUE(ReferenceRoutines(*dm).InsertDoctor());
    // Drops the edits from the dataset; the rows the routines wrote stay in the table.
    doctors.Cancel();
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAST_NAME FROM DOCTORS WHERE ID = 2")).toString(), QStringLiteral("Иванов"));
    // The doctor as the list shows it: a card saved since on another desk stays.
    selectDoctor(2);
    // Changed after doctor 2 was loaded, so the dataset still shows the old SNILS and the delete
    // must be refused.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE DOCTORS SET SNILS = '99988877766' WHERE ID = 2"));
    EXPECT_FALSE(ReferenceRoutines(*dm).DeleteDoctor(2));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCTORS")), 2);
    // Loading the row again brings the stored SNILS into the comparison, and the delete goes
    // through.
    selectDoctor(2);
    ASSERT_TRUE(ReferenceRoutines(*dm).DeleteDoctor(2));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCTORS")), 1);
}

} // namespace
