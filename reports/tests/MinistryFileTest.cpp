// The Ministry statistics file from the report catalogue: the parameter
// checks, the writer over a supplied MEDCTAT.DBF and catalogue tables of
// every kind (code column, column codes, neither), where a run starts and
// ends, and the viewing command.
#include "reports/MinistryFile.h"
#include "platform/db/testing/ByHand.h"
#include "reports/TTablesFM.h"
#include "reports/TfmForMedSt.h"

#include "core/qelCommon.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/Workbook.h"
#include "reports/tests/ReportsFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

using namespace reports;
using platform::dbf::DbfTable;
using platform::sheet::Workbook;
using platform::ui::MessageButton;
using reports::testing::whenModal;

// A refused entry names the field at fault and leaves the parameters unfilled; an accepted one
// fills them with codes padded to fixed widths.
TEST(MinistryParametersTest, ChecksGiveTheirMessagesInOrderAndPadTheCodes)
{
    struct Case
    {
        MinistryEntry entry;
        MinistryField field;
        QString message;
    };
    // The four texts are form, section, object and year. Each entry breaks one rule and is valid
    // otherwise, so the message can only come from that rule. The year is judged by its length,
    // not its value: "024" is refused although it reads as 24.
    const Case cases[] = {
        {{"", "1", "123", "24"}, MinistryField::Form, "Не задан код формы!"},
        {{"1234", "1", "123", "24"}, MinistryField::Form, "Код формы не должен превышать трех знаков!"},
        {{"12", "123", "123", "24"}, MinistryField::Section, "Код разреза не должен превышать двух знаков!"},
        {{"12", "1", "", "24"}, MinistryField::Object, "Не задан код объекта!"},
        {{"12", "1", "123", ""}, MinistryField::Year, "Не задан год!"},
        {{"12", "1", "123", "024"}, MinistryField::Year, "Год записывается двумя знаками!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        MinistryParameters p;
        const ParameterCheck check = CheckMinistryParameters(c.entry, p);
        EXPECT_EQ(check.field, c.field);
        EXPECT_EQ(check.message, c.message);
        // The result stays empty after a refusal, so a caller that looks for "OK" does not go on
        // with half-checked parameters.
        EXPECT_TRUE(p.dialogResult.isEmpty());
    }
    MinistryParameters p;
    EXPECT_EQ(CheckMinistryParameters({"12", "1", "123", "4"}, p).field, MinistryField::None);
    // The form is padded to three digits and the section to four, then joined: "12" and "1" give
    // "012" + "0001". Below, an empty section is allowed and becomes "0000".
    EXPECT_EQ(p.formCode + p.section, QStringLiteral("0120001"));
    EXPECT_EQ(p.year, QStringLiteral("04"));
    EXPECT_EQ(p.dialogResult, QStringLiteral("OK"));
    CheckMinistryParameters({"123", "", "7", "24"}, p);
    EXPECT_EQ(p.formCode + p.section, QStringLiteral("1230000"));
}

namespace {

// A record of MEDCTAT.DBF: the keys and the value fields by position.
struct Record
{
    // The keys are kept trimmed, so tests compare them without the padding blanks of the DBF
    // fields.
    QString a1, a2, a4, a5, a6;
    QMap<int, double> values;  // non-zero values by field position (1-based)
};

// Builds the input in two places: catalogue tables in the test database and MEDCTAT.DBF in a
// folder under the test's home. A test arranges both, answers the dialog, and reads the file back
// through records().
class MinistryFileTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        if (HasFatalFailure())
            return;
        // These globals are emptied so that values found in them later were set by the command
        // under test. Only the folder is created here: until makeMedstat() runs, the file is
        // missing.
        RegistryFolder.clear();
        RegistryFileName.clear();
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("MEDCTAT")));
    }
    QString folder() const { return home.path() + QStringLiteral("/MEDCTAT/"); }
    QString file() const { return folder() + QStringLiteral("MEDCTAT.DBF"); }

    // The Ministry's file: the five keys, then value fields at positions 6-15.
    void makeMedstat(bool oldRecord)
    {
        platform::dbf::DbfCreator c;
        c.addFields({"A1;C;2;0", "A2;C;9;0", "A4;C;7;0", "A5;C;6;0", "A6;C;3;0"});
        // Ten numeric fields follow the five keys, so column code n lands at position n + 5: code
        // 1 goes to position 6 and code 3 to position 8.
        for (int i = 1; i <= 10; ++i)
            c.addField(QStringLiteral("G%1;N;12;2").arg(i));
        ASSERT_TRUE(c.create(file()));
        // As the Ministry's software leaves it: open to every account.
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                          | QFile::ReadGroup | QFile::ReadOther);
        // The old record carries nothing but "999" in A6, which no table here produces, so its
        // presence afterwards tells whether the file was emptied. The table is closed again so
        // that the command can open the file.
        if (oldRecord) {
            DbfTable t;
            t.open(file());
            t.append();
            t.setString(QStringLiteral("A6"), QStringLiteral("999"));
            t.post();
            t.close();
        }
    }
    QList<Record> records()
    {
        QList<Record> out;
        DbfTable t;
        t.open(file(), DbfTable::Access::ReadOnly);
        for (t.first(); !t.eof(); t.next()) {
            Record r{t.asString(0).trimmed(), t.asString(1).trimmed(), t.asString(2).trimmed(),
                     t.asString(3).trimmed(), t.asString(4).trimmed(), {}};
            // Field indexes start at 0 but the map is keyed by positions from 1, hence i + 1. Zero
            // and empty fields are left out, so comparing the maps also proves that nothing was
            // written to other fields.
            for (int i = 5; i < t.fieldCount(); ++i)
                if (t.asFloat(i) != 0)
                    r.values[i + 1] = t.asFloat(i);
            out << r;
        }
        return out;
    }

    int collection(const QString &name)
    {
        return dm->SQLConnectF1Tables
            .scalar(QStringLiteral("SELECT KOD_FOLDER FROM INSERT_SBR(?, ?, ?, '', 0, 0, 0)"), {100, name, 1})
            .toInt();
    }
    int table(int kodFolder, int npp, const QString &code, const QByteArray &block)
    {
        auto &tab = dm->SQLConnectF1Tables;
        const int kod = tab.scalar(QStringLiteral("SELECT KOD_ELMT FROM INSERT_CAT(?, ?, ?, ?, 0)"),
                                   {npp, kodFolder, code, code})
                            .toInt();
        // The insert procedure takes no workbook, so the block is stored by a second statement
        // under the new KODELMT. An empty block leaves the row as the procedure made it.
        if (!block.isEmpty())
            platform::db::testing::byHand(tab, QStringLiteral("UPDATE CAT SET TABF1 = ? WHERE KODELMT = ?"), {block, kod});
        return kod;
    }
    // A table of one data sheet for `object` (head row 100 only).
    static QByteArray workbook(const std::function<void(Workbook &)> &fill, const QString &object = "123")
    {
        return tableBlock([&](Workbook &b) {
            b.SetTextSRC(1, 1, 1, LayoutText(1, 1));
            // Cell (9, 3) holds the object's code, by which a run finds the sheet to read. fill
            // comes last, so it can add to or replace what is set here.
            b.SetTextSRC(1, 9, 3, object);
            fill(b);
        });
    }
    // Codes in the side column (service flag 11), column codes 1 and 2.
    static QByteArray codeColumnTable()
    {
        return workbook([](Workbook &b) {
            // The flag 11 on service sheet 3 in column 2 marks that column of the data sheet as
            // the one with row codes. The column codes stand in head row 100.
            b.SetNumberSRC(3, 1, 2, 11);
            b.SetNumberSRC(1, 100, 3, 1);
            b.SetNumberSRC(1, 100, 4, 2);
            const auto row = [&](int r, const char *code, double c, double d) {
                b.SetTextSRC(1, r, 2, QString::fromUtf8(code));
                b.SetNumberSRC(1, r, 3, c);
                b.SetNumberSRC(1, r, 4, d);
            };
            row(101, "1,1", 5, 6);
            row(102, "2", 7, 8);
            row(103, " ", 99, 99);  // no code: not written
            // Rows 103 and 104 hold values that would stand out if they were written. The first is
            // passed over for its blank code, the second because it is hidden, so this table
            // yields two records.
            row(104, "4", 50, 50);
            // The sheet is made current and selected alone first, because hiding a row acts on the
            // current selection rather than on a sheet given by number.
            b.SetSheet(1);
            SelectCurrentOnly(b);
            b.SetRowHidden(104, true);
        });
    }
    // No code column; the head carries column codes 3, 4 and 5.
    static QByteArray columnCodesTable()
    {
        return workbook([](Workbook &b) {
            // Here the flag stands in row 100 of the service sheet, marking the row that carries
            // column codes. Rows have no code of their own, so records are numbered 001 and 002.
            // Row 101 holds 1, 2, 3 and row 102 holds 4, 5, 6, at positions 8 to 10.
            b.SetNumberSRC(3, 100, 1, 11);
            for (int c = 3; c <= 5; ++c) {
                b.SetNumberSRC(1, 100, c, c);
                b.SetNumberSRC(1, 101, c, c - 2);
                b.SetNumberSRC(1, 102, c, c + 1);
            }
        });
    }
    // Neither: column 3 of each row goes into one record.
    static QByteArray plainTable()
    {
        return workbook([](Workbook &b) {
            for (int r = 101; r <= 103; ++r) {
                b.SetTextSRC(1, r, 2, QStringLiteral("строка"));
                // Gives 7, 8 and 9 for rows 101 to 103. With no codes at all the rows fill
                // successive fields of one record, positions 6, 7 and 8.
                b.SetNumberSRC(1, r, 3, r - 94);
            }
        });
    }

    // The parameter dialog answered with these texts.
    static void answerDialog(const QString &object, const QString &fileObject = {})
    {
        // The texts are captured by value because the callback runs after answerDialog has
        // returned, when references to its arguments would be dead.
        whenModal([object, fileObject](QWidget *w) {
            auto *d = qobject_cast<TfmForMedSt *>(w);
            ASSERT_TRUE(d);
            d->EditKod->setText(QStringLiteral("12"));
            d->EditRaz->setText(QStringLiteral("1"));
            d->EditOb->setText(object);
            d->EditGod->setText(QStringLiteral("24"));
            // When this field is filled, its code goes into A2 of the records, while the object's
            // code above still chooses the sheet to read.
            d->EditFile->setText(fileObject);
            d->bnOK->click();
        });
    }
};

} // namespace

TEST_F(MinistryFileTest, WritesEachKindOfTableAfterTheOldRecordsUntilAnImportTable)
{
    makeMedstat(true);
    // An index left over from earlier would no longer match the file once records are added. The
    // run has to delete it and also clear header byte 28, the DBF flag for an accompanying index,
    // which is set to 1 just below.
    QFile index(folder() + QStringLiteral("medctat.ntx"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    DbfTable::writeHeaderByte(file(), 28, 1);

    const int f = collection(QStringLiteral("Годовые"));
    // The run goes down the list: two records from the first table, two from the second, none from
    // the third, one from the fourth. The import table ends it, so "60" is not reached. With the
    // old record that makes six.
    table(f, 100, QStringLiteral("1000"), codeColumnTable());
    table(f, 200, QStringLiteral("20"), columnCodesTable());
    table(f, 300, QStringLiteral("   "), plainTable());  // no code: skipped
    table(f, 400, QStringLiteral("30000"), plainTable());
    table(f, 500, QStringLiteral("импорт"), plainTable());
    table(f, 600, QStringLiteral("60"), plainTable());
    TTablesFM w;
    answerDialog(QStringLiteral("123"));
    // No keeps the existing record, and the new ones are appended after it. That is why "999" is
    // still first.
    messages.queueAnswer(MessageButton::No);
    w.sbFileMZClick();

    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Очистить MEDCTAT.DBF?")});
    const QList<Record> r = records();
    ASSERT_EQ(r.size(), 6);
    EXPECT_EQ(r[0].a6, QStringLiteral("999"));
    const auto keys = [](const Record &x) { return QStringList{x.a1, x.a2, x.a4, x.a5, x.a6}.join(QLatin1Char('|')); };
    // "1,1" is the row code 11, padded in A6 as every short code.
    EXPECT_EQ(keys(r[1]), QStringLiteral("24|123|0120001|001000|011"));
    EXPECT_EQ(r[1].values, (QMap<int, double>{{6, 5}, {7, 6}}));
    EXPECT_EQ(keys(r[2]), QStringLiteral("24|123|0120001|001000|002"));
    EXPECT_EQ(r[2].values, (QMap<int, double>{{6, 7}, {7, 8}}));
    // The table code in A5 is padded unevenly: "1000" and "30000" are brought to six digits, while
    // the two-digit "20" is kept as it is.
    EXPECT_EQ(keys(r[3]), QStringLiteral("24|123|0120001|20|001"));
    EXPECT_EQ(r[3].values, (QMap<int, double>{{8, 1}, {9, 2}, {10, 3}}));
    EXPECT_EQ(r[4].a6, QStringLiteral("002"));
    EXPECT_EQ(r[4].values, (QMap<int, double>{{8, 4}, {9, 5}, {10, 6}}));
    EXPECT_EQ(keys(r[5]), QStringLiteral("24|123|0120001|030000|001"));
    EXPECT_EQ(r[5].values, (QMap<int, double>{{6, 7}, {7, 8}, {8, 9}}));

    EXPECT_FALSE(index.exists());
    QFile raw(file());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.read(32).at(28), 0);
    // Filled with the clinic's figures: its owner alone reads it now.
    EXPECT_EQ(raw.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(RegistryFolder, folder());
    EXPECT_EQ(RegistryFileName, QStringLiteral("MEDCTAT.dbf"));
    EXPECT_FALSE(w.hdsDBFm.isOpen());
}

TEST_F(MinistryFileTest, StartsAtTheCurrentTableAndEndsAtATableWithoutTheObjectsSheet)
{
    makeMedstat(true);
    const int f = collection(QStringLiteral("Годовые"));
    table(f, 100, QStringLiteral("10"), codeColumnTable());
    table(f, 200, QStringLiteral("20"), columnCodesTable());
    const int third = table(f, 300, QStringLiteral("30"), plainTable());
    table(f, 400, QStringLiteral("40"), workbook([](Workbook &) {}, QStringLiteral("777")));
    table(f, 500, QStringLiteral("50"), plainTable());
    TTablesFM w;
    // Puts the list on the third table, so the two before it must add nothing to the file.
    ASSERT_TRUE(w.routines().Tables().Locate(QStringLiteral("KODELMT"), third));
    answerDialog(QStringLiteral("123"), QStringLiteral("5000"));
    // Yes empties the file, so the record from makeMedstat is gone and only the third table's
    // remains. The fourth table belongs to object 777: the run reports that object 123 was not
    // found and stops before the fifth.
    messages.queueAnswer(MessageButton::Yes);
    w.sbFileMZClick();

    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Очистить MEDCTAT.DBF?"),
                                             QStringLiteral("Отчет для объекта \"123\" не найден")}));
    const QList<Record> r = records();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].a5, QStringLiteral("30"));
    EXPECT_EQ(r[0].a2, QStringLiteral("5000"));
    // The list's current row is where it was.
    EXPECT_EQ(w.routines().Tables().FieldByName(QStringLiteral("KODELMT")).AsInteger(), third);
}

TEST_F(MinistryFileTest, AMissingFileIsSaidAndACancelledDialogLeavesTheRecords)
{
    TTablesFM w;
    // Neither command has a file to work on yet, so both give the same message and no dialog needs
    // an answer.
    w.sbFileMZClick();
    w.sbViewMZClick();
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("Файл \"MEDCTAT.DBF\" не найден!")));
    messages.clear();

    makeMedstat(true);
    // Escape closes the dialog with "Отмена" as the result. The question about emptying the file
    // is then not put, and its record stays.
    whenModal([](QWidget *d) {
        ASSERT_TRUE(qobject_cast<TfmForMedSt *>(d));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.sbFileMZClick();
    EXPECT_EQ(w.MinistryParameters().dialogResult, QStringLiteral("Отмена"));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(records().size(), 1);
    EXPECT_FALSE(w.hdsDBFm.isOpen());

    // A file another program holds is not opened.
    DbfTable holder;
    // The exclusive hold makes the command's own opening fail. No dialog answer is arranged, since
    // the refusal comes before the parameters are asked for.
    holder.open(file(), DbfTable::Access::ReadOnly, DbfTable::Share::Exclusive);
    w.sbFileMZClick();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Не удалось открыть файл DBF"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
}

TEST_F(MinistryFileTest, ViewingOpensTheViewerOnTheFile)
{
    makeMedstat(false);
    QString viewed;
    registry().RegisterCommand(QStringLiteral("sbViewMZ"), [&viewed](QWidget *) {
        viewed = RegistryFolder + RegistryFileName;
        return true;
    });
    TTablesFM w;
    w.sbViewMZClick();
    EXPECT_EQ(viewed, folder() + QStringLiteral("MEDCTAT.dbf"));
}
