// Reference books loaded from the body of a report table, and "SQLB".
#include "reports/ReportSheetLoads.h"
#include "platform/db/testing/ByHand.h"

#include "reports/TTableF1FM.h"
#include "reports/tests/ReportsFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace reports;
using reports::testing::shown;
using platform::sheet::Workbook;
using platform::ui::MessageButton;

namespace {

// Fixture for loads that read the rows below the table head of one workbook and write them to the
// test database. A test fills the body with bodyRow, runs a load, then compares the stored rows
// and the messages shown; it clears the messages before the next load so that each load's own can
// be counted.
class SheetLoadsTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // The loads are refused without this right. Setting it for each test also undoes the test
        // that switches it off.
        CurrentUser.DB_UPDATE = true;
        InitNewTable(book);
    }
    // Body row n (from 1), cells from column B on.
    void bodyRow(int n, const QStringList &cells)
    {
        // Cell i goes to column 2 + i, so cell 0 is B and cell 5 is G. An empty cell is skipped,
        // not cleared: whatever the sheet already holds there stays, and a test that needs it
        // empty has to clear it itself.
        for (int i = 0; i < cells.size(); ++i)
            if (!cells.at(i).isEmpty())
                book.SetTextRC(LastHeadRow + n, 2 + i, cells.at(i));
    }
    // Asking for the next key uses it up: gen_id with step 1 moves the generator and returns the
    // new value. A generator standing at 120 answers 121, and a second call would answer 122.
    qint64 nextKey(const char *generator)
    {
        return scalar(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(QString::fromLatin1(generator)))
            .toLongLong();
    }
    Workbook book;
};

} // namespace

TEST_F(SheetLoadsTest, MkbBuildsTheTreeAndGoesOnPastAFailingRow)
{
    // An old code that the load has to remove; the count of 2 further down would be 3 if it
    // stayed.
    row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 500).set(QStringLiteral("REF_ID"), 1).insert();
    bodyRow(1, {{}, QStringLiteral("Блок до класса")});                     // parent 0: refused
    bodyRow(2, {QStringLiteral("Класс I")});
    bodyRow(3, {{}, {}, QStringLiteral("Холера"), QStringLiteral("A00")});  // straight under the class
    bodyRow(4, {{}, QStringLiteral("Блок A00-A09"), QStringLiteral("Тиф"), QStringLiteral("A01")});
    reports::testing::ProgressLog bar;
    ASSERT_TRUE(shown(LoadMkb(*dm, book, bar.callback())));
    // One step per body row, the failing one too; hidden at the end.
    EXPECT_EQ(bar.maximum(), 4);
    EXPECT_EQ(bar.reached(), 4);
    EXPECT_EQ(bar.calls.size(), 6);
    EXPECT_TRUE(bar.hidden());
    // A row that fails is reported by its sheet row number alone, and the load still ends with its
    // message of success.
    EXPECT_EQ(messages.texts(), (QStringList{QString::number(LastHeadRow + 1), QStringLiteral("Справочник MKB загружен!")}));
    messages.clear();
    const int klass = scalar(QStringLiteral("select ID_REF from REFERENCE where DISPLAY_NAME='Класс I'")).toInt();
    const int block = scalar(QStringLiteral("select ID_REF from REFERENCE where DISPLAY_NAME='Блок A00-A09'")).toInt();
    // A00 has no block in its row and hangs on the class from the row before; A01 hangs on the
    // block named in its own row.
    EXPECT_EQ(scalar(QStringLiteral("select REF_ID from INDICES where KOD_ALT='A00'")).toInt(), klass);
    EXPECT_EQ(scalar(QStringLiteral("select REF_ID from INDICES where KOD_ALT='A01'")).toInt(), block);
    EXPECT_EQ(count(QStringLiteral("select count(*) from INDICES")), 2);  // the old code went
    EXPECT_EQ(count(QStringLiteral("select count(*) from REFERENCE where DISPLAY_NAME like 'Блок до%'")), 0);
}

TEST_F(SheetLoadsTest, LoadsNeedTheImportRight)
{
    CurrentUser.DB_UPDATE = false;
    EXPECT_FALSE(TTableF1FM::ownFillEnabled(QStringLiteral("LoadMkb")));
    EXPECT_FALSE(TTableF1FM::ownFillEnabled(QStringLiteral("RunSqlBatch")));
    EXPECT_TRUE(TTableF1FM::ownFillEnabled(QStringLiteral("FillPatientBlock")));
    row(QStringLiteral("STOMUSL")).set(QStringLiteral("KODMVP"), 7).insert();
    // The load checks the right itself and does not rely on the disabled command. The old row must
    // survive the refusal.
    EXPECT_FALSE(shown(LoadDentalServices(*dm, book)));
    messages.clear();
    EXPECT_EQ(count(QStringLiteral("select count(*) from STOMUSL")), 1);
    CurrentUser.DB_UPDATE = true;
    EXPECT_TRUE(TTableF1FM::ownFillEnabled(QStringLiteral("LoadMkb")));
}

TEST_F(SheetLoadsTest, AFailedLoadKeepsTheOldBook)
{
    row(QStringLiteral("STOMUSL")).set(QStringLiteral("KODMVP"), 7).set(QStringLiteral("NAMEUSL"), QStringLiteral("старая")).insert();
    bodyRow(1, {QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("Пломба"), QStringLiteral("1,5")});
    // The key is a word, so its conversion to a number fails. Unlike the MKB load, this one does
    // not skip the row: the valid first row is not stored either.
    bodyRow(2, {QStringLiteral("два"), QStringLiteral("B"), QStringLiteral("Ошибка"), QStringLiteral("1")});
    EXPECT_FALSE(shown(LoadDentalServices(*dm, book)));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().caption, QStringLiteral("ОШИБКА"));
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Ошибка сохранения :EConvertError  ")));
    messages.clear();
    // list() joins the names of the stored rows, so this one name alone shows both that the old
    // row is back and that no new row stayed.
    EXPECT_EQ(scalar(QStringLiteral("select list(NAMEUSL) from STOMUSL")).toString(), QStringLiteral("старая"));

    // Fixed, the book is replaced.
    book.SetTextRC(LastHeadRow + 2, 2, QStringLiteral("2"));
    EXPECT_TRUE(shown(LoadDentalServices(*dm, book)));
    messages.clear();
    EXPECT_EQ(count(QStringLiteral("select count(*) from STOMUSL")), 2);
    // The sheet's 1,5 with a decimal comma is stored as 1.5. Multiplying by 100 and casting gives
    // 150, which can be compared as a whole number.
    EXPECT_EQ(scalar(QStringLiteral("select cast(UET * 100 as integer) from STOMUSL where KODMVP=1")).toInt(), 150);
}

TEST_F(SheetLoadsTest, DrugsTakeTheirColumns)
{
    row(QStringLiteral("DRUG_GROUPS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 4)
        .set(QStringLiteral("NAME"), QStringLiteral("Анальгетики")).insert();
    row(QStringLiteral("DRUGS")).set(QStringLiteral("ID_DRUGS"), 90).set(QStringLiteral("KOD_MINISTRY"), 1)
        .set(QStringLiteral("FLAG_BK"), 0).insert();
    // B .. X: code, name, -, dose ru, dose la, MNN code, ..., price P, comment Q, group R, ..., flag X.
    const auto drug = [&](int n, const QString &code, const QString &group, const QString &flag) {
        // 23 cells cover columns B to X, and the index is the column number less 2: cell 14 is P,
        // column 16, and cell 22 is X, column 24.
        QStringList cells(23);
        cells[0] = code;
        cells[1] = QStringLiteral("Препарат %1").arg(n);
        cells[5] = QStringLiteral("3");
        cells[14] = QStringLiteral("12,5");
        cells[16] = group;
        cells[18] = cells[19] = cells[20] = QStringLiteral("0");
        cells[22] = flag;
        bodyRow(n, cells);
    };
    drug(1, QStringLiteral("11"), QStringLiteral("4"), QStringLiteral("ИСТИНА"));
    // This row leaves out several things at once: it has no code, its group 9 is not in
    // DRUG_GROUPS, and its flag is in lower case. It is stored all the same, with 0 for the code
    // and the flag and null for the group.
    drug(2, {}, QStringLiteral("9"), QStringLiteral("истина"));
    drug(3, QStringLiteral("13"), QStringLiteral("4"), QStringLiteral("ЛОЖЬ"));
    // bodyRow has filled G with 3 for this row too, so the cell is emptied afterwards, directly in
    // the sheet.
    book.SetTextRC(LastHeadRow + 3, 7, {});  // no MNN code: the row fails
    reports::testing::ProgressLog bar;
    ASSERT_TRUE(shown(LoadDrugs(*dm, book, bar.callback())));
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(bar.reached(), 3);
    EXPECT_TRUE(bar.hidden());
    EXPECT_EQ(messages.texts(), (QStringList{QString::number(LastHeadRow + 3), QStringLiteral("Справочник ЛС загружен!")}));
    messages.clear();
    const auto drugs = db().query(QStringLiteral(
        "select ID_DRUGS, KOD_MINISTRY, FLAG_BK, cast(REF_PRICE as double precision), DRUG_GROUPS_KOD, "
        "DRUG_GROUPS_NAME from DRUGS order by ID_DRUGS"));
    ASSERT_EQ(drugs.rows.size(), 2);
    // The keys start from 1 again although the old drug had 90. The group's name is looked up by
    // its code 4 and stored with the drug.
    EXPECT_EQ(drugs.rows[0], (platform::db::Row{1, 11, 1, 12.5, 4, QStringLiteral("Анальгетики")}));
    EXPECT_EQ(drugs.rows[1].at(1).toInt(), 0);
    EXPECT_EQ(drugs.rows[1].at(2).toInt(), 0);             // lower case is not the word
    // This drug had 12,5 in its price column like the others, so the 0 comes from the missing code
    // and not from an empty cell.
    EXPECT_DOUBLE_EQ(drugs.rows[1].at(3).toDouble(), 0.0);  // no code, no price
    EXPECT_TRUE(drugs.rows[1].at(4).isNull());              // unknown group
}

TEST_F(SheetLoadsTest, AGeneratorLeftWrongAfterARollbackIsSaid)
{
    for (int n : {1, 2})
        bodyRow(n, {QString::number(n), QStringLiteral("Препарат")});
    // The connection goes during the load: the rollback and the generator's
    // restore both find it gone.
    const ReportProgress lose = [this](int position, int) {
        if (position == 1)
            dm->SQLConnection1.disconnect();
    };
    EXPECT_FALSE(shown(LoadDrugs(*dm, book, lose)));
    // The load's own error, then the generator's.
    const QStringList texts = messages.texts();
    // Messages about single rows may come first, so the two that matter are counted from the end;
    // the size check keeps that index valid.
    ASSERT_GE(texts.size(), 2) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(texts.at(texts.size() - 2), QStringLiteral("Нет соединения с базой данных"));
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("Не удалось восстановить счетчик ключей")));
    messages.clear();
}

TEST_F(SheetLoadsTest, ProfessionKeysGoOnAfterTheLoadedOnes)
{
    for (int n = 1; n <= 120; ++n)
        bodyRow(n, {QStringLiteral("Врач %1").arg(n), QString::number(n)});
    ASSERT_TRUE(shown(LoadProfessions(*dm, book)));
    messages.clear();
    EXPECT_EQ(count(QStringLiteral("select count(*) from PROFESSION where KODD=0 and IS_PAYED_BY_OMS=0")), 120);
    // bodyRow filled only B and C, so this 0 in column G was written into the sheet by the load.
    EXPECT_EQ(book.TextRC(LastHeadRow + 1, 7), QStringLiteral("0"));
    // 120 rows were loaded, so the generator has moved past the last of them. Left lower, it would
    // hand out keys that are already taken.
    EXPECT_EQ(nextKey("GEN_PROF_ID"), 121);

    // A short book keeps the fixed start.
    book.ClearRange(LastHeadRow + 3, 1, LastHeadRow + 120, 10, platform::sheet::kClearAll);
    ASSERT_TRUE(shown(LoadProfessions(*dm, book)));
    messages.clear();
    EXPECT_EQ(nextKey("GEN_PROF_ID"), 101);
}

TEST_F(SheetLoadsTest, HarmFactorsReplaceTheBookAndMoveTheGenerator)
{
    row(QStringLiteral("WC_DATA")).set(QStringLiteral("ID_DATA"), 1).set(QStringLiteral("REF_ID"), 1).insert();
    bodyRow(1, {QStringLiteral("200"), QStringLiteral("3"), QStringLiteral("Шум"), QStringLiteral("4.1")});
    ASSERT_TRUE(shown(LoadHarmFactors(*dm, book)));
    messages.clear();
    EXPECT_EQ(count(QStringLiteral("select count(*) from WC_DATA")), 1);
    // Here the key comes from column B of the sheet, not from a count: a single row with key 200
    // makes the next one 201.
    EXPECT_EQ(nextKey("GEN_WC_DATA_ID"), 201);
}

TEST_F(SheetLoadsTest, TariffsNeedTheTariffColumn)
{
    bodyRow(1, {QStringLiteral("Раздел")});
    bodyRow(2, {{}, QStringLiteral("A01"), QStringLiteral("Приём"), QStringLiteral("150,00")});
    // The selected column tells the load which tariff to read. D holds the service names, so the
    // load refuses before it asks anything.
    book.SetSelection(LastHeadRow + 1, 4, LastHeadRow + 1, 4);
    EXPECT_FALSE(shown(LoadServicesWithTariff(*dm, book, platform::ui::showBox)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Встаньте в колонку с тарифами!")});
    messages.clear();

    // The head cell above the tariffs gives the tariff its name, which the question then shows to
    // the user.
    book.SetTextRC(LastHeadRow, 5, QStringLiteral("Тариф 1"));
    book.SetSelection(LastHeadRow + 1, 5, LastHeadRow + 1, 5);
    // The answer is queued before the load starts, because the question is asked from inside it.
    messages.queueAnswer(MessageButton::Yes);
    ASSERT_TRUE(shown(LoadServicesWithTariff(*dm, book, platform::ui::showBox)));
    EXPECT_EQ(messages.texts().first(), QStringLiteral("Загрузить тарифы Тариф 1 ?"));
    messages.clear();
    // The service in row 2 has no section of its own and belongs to the one opened in row 1, so
    // the join must lead from A01 to that section.
    EXPECT_EQ(scalar(QStringLiteral("select r.DISPLAY_NAME from INDUSL i join TREEUSL r on r.ID_REF=i.REF_ID "
                                    "where i.KOD_ALT='A01'")).toString(),
              QStringLiteral("Раздел"));
}

TEST_F(SheetLoadsTest, SqlBatchRunsB22AndRowsFrom101)
{
    book.SetTextRC(22, 2, QStringLiteral("insert into STOMUSL (KODMVP) values (1)"));
    // Row 100 holds a valid statement just above the first row of the batch. If it ran, 100 would
    // appear in the list of stored keys.
    book.SetTextRC(100, 2, QStringLiteral("insert into STOMUSL (KODMVP) values (100)"));
    book.SetTextRC(101, 2, QStringLiteral("insert into STOMUSL (KODMVP) values (101)"));
    book.SetTextRC(102, 2, QStringLiteral("insert into NO_SUCH_TABLE values (1)"));
    book.SetTextRC(103, 2, QStringLiteral("insert into STOMUSL (KODMVP) values (103)"));
    ASSERT_TRUE(shown(RunSqlBatch(*dm, book)));
    // The failing statement is reported by its row number. It neither undoes the insert of row 101
    // nor keeps row 103 from running.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("102"), QStringLiteral("Загрузка завершена")}));
    messages.clear();
    EXPECT_EQ(scalar(QStringLiteral("select list(KODMVP, ',') from (select KODMVP from STOMUSL order by KODMVP)")).toString(),
              QStringLiteral("1,101,103"));
}

// Every load that replaces a book reads the whole body first: a record
// without its key, a key twice or no record at all keeps the stored rows,
// and one message says why; a whole body replaces them. A sheet has no end
// of its own: a workbook cut short is refused by its reader before a load
// can run.
TEST_F(SheetLoadsTest, ABodyWithoutItsKeysKeepsTheBook)
{
    // Builds a body row from pairs of sheet column and text, so the tables below can name columns
    // as the sheet counts them. Columns 2 to 24 are valid, as column 2 is index 0.
    const auto cells = [](std::initializer_list<std::pair<int, QString>> byColumn) {
        QStringList out(23);
        for (const auto &[column, text] : byColumn)
            out[column - 2] = text;
        return out;
    };
    // Each row for PR2 takes the next pair of bounds: 2 and 3, then 4 and 5, and so on. Two rows
    // with equal keys therefore differ in their bounds, and the repeated key is what gets the body
    // refused. Ten rows are built in all, up to 21, well below the seed's 91 and 92.
    int left = 0;  // the sections' bounds, each once
    // One entry per load, with what the common loop needs to run and check it. The functions
    // capture the fixture and the locals above by reference, so they are valid only inside this
    // test.
    struct Load
    {
        const char *code;
        std::function<bool()> run;
        QString table, keyColumn;
        std::function<void()> seed;                        // an old row whose key is 91
        std::function<QStringList(const QString &)> body;  // a body row, without its key when empty
        QString lead;
    } loads[] = {
        {"PR5", [&] { return shown(LoadDentalServices(*dm, book)); }, "STOMUSL", "KODMVP",
         [&] { row(QStringLiteral("STOMUSL")).set(QStringLiteral("KODMVP"), 91).insert(); },
         [&](const QString &key) { return cells({{2, key}, {3, QStringLiteral("A")}, {4, QStringLiteral("Пломба")}, {5, QStringLiteral("1,5")}}); },
         "Справочник стоматологов не загружен"},
        {"MKB", [&] { return shown(LoadMkb(*dm, book)); }, "INDICES", "KOD_ALT",
         [&] {
             row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 91).set(QStringLiteral("REF_ID"), 1)
                 .set(QStringLiteral("KOD_ALT"), QStringLiteral("91")).insert();
         },
         [&](const QString &key) { return cells({{2, QStringLiteral("Класс")}, {4, QStringLiteral("Болезнь")}, {5, key}}); },
         "Справочник MKB не загружен"},
        {"ZM", [&] { return shown(LoadDrugs(*dm, book)); }, "DRUGS", "KOD_MINISTRY",
         [&] {
             row(QStringLiteral("DRUGS")).set(QStringLiteral("ID_DRUGS"), 91).set(QStringLiteral("KOD_MINISTRY"), 91)
                 .set(QStringLiteral("FLAG_BK"), 0).insert();
         },
         [&](const QString &key) {
             // For drugs the row without its key still has code 5 and lacks its name instead. The
             // MNN code in column 7 is filled in, since a row without it fails for another reason.
             return cells({{2, key.isEmpty() ? QStringLiteral("5") : key},
                           {3, key.isEmpty() ? QString() : QStringLiteral("Препарат %1").arg(key.toInt())},
                           {7, QStringLiteral("3")}, {18, QStringLiteral("0")}, {20, QStringLiteral("0")},
                           {21, QStringLiteral("0")}, {22, QStringLiteral("0")}});
         },
         "Справочник ЛС не загружен"},
        {"PR1", [&] { return shown(LoadProfessions(*dm, book)); }, "PROFESSION", "KOD",
         [&] {
             row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 91).set(QStringLiteral("KOD"), 91)
                 .set(QStringLiteral("IS_PAYED_BY_OMS"), 0).insert();
         },
         [&](const QString &key) { return cells({{2, QStringLiteral("Врач")}, {3, key}}); },
         "Справочник специальностей не загружен"},
        {"PR2", [&] { return shown(LoadHarmSections(*dm, book)); }, "WORK_CONDITION", "ID_REF",
         [&] {
             row(QStringLiteral("WORK_CONDITION")).set(QStringLiteral("ID_REF"), 91).set(QStringLiteral("N_LEFT"), 91)
                 .set(QStringLiteral("N_RIGHT"), 92).insert();
         },
         [&](const QString &key) {
             ++left;
             return cells({{2, key}, {3, QString::number(left * 2)}, {4, QString::number(left * 2 + 1)},
                           {5, QStringLiteral("Раздел")}});
         },
         "Справочник разделов вредных факторов не загружен"},
        {"PR3", [&] { return shown(LoadHarmFactors(*dm, book)); }, "WC_DATA", "ID_DATA",
         [&] { row(QStringLiteral("WC_DATA")).set(QStringLiteral("ID_DATA"), 91).set(QStringLiteral("REF_ID"), 1).insert(); },
         [&](const QString &key) { return cells({{2, key}, {3, QStringLiteral("3")}, {4, QStringLiteral("Шум")}, {5, QStringLiteral("4.1")}}); },
         "Справочник вредных факторов не загружен"},
    };
    // The keys make the body, one row for each, and told is a part of the message expected. The
    // valid rows before a bad one must not be stored either, which is why the bad row comes last.
    const struct
    {
        const char *what;
        QStringList keys;
        QString told;  // empty: loaded
    } cases[] = {
        {"a record without its key", {"11", ""}, QStringLiteral("Причина: в записи нет ключа")},
        {"a key twice", {"11", "12", "11"}, QStringLiteral("» повторяется в файле")},
        {"a key twice, written otherwise", {"11", "12", "011"}, QStringLiteral("» повторяется в файле")},
        {"no record", {}, QStringLiteral("в файле нет ни одной записи для загрузки")},
        {"a whole body", {"11", "12"}, {}},
    };
    for (const Load &l : loads) {
        for (const auto &c : cases) {
            // As texts 11 and 011 are two different codes, so this body holds no repeated key for
            // MKB. In the other tables the key is a number and both are 11.
            if (QString::fromLatin1(l.code) == QLatin1String("MKB") && c.keys.contains(QStringLiteral("011")))
                continue;  // codes of the classifier are texts
            SCOPED_TRACE(std::string(l.code) + ": " + c.what);
            // Rows left by the case before would mix with the seed: a refused load leaves 91
            // behind, and seeding would then add a second one.
            platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM ") + l.table);
            l.seed();
            // bodyRow does not clear cells, and the case before may have had more rows than this
            // one.
            book.ClearRange(LastHeadRow + 1, 1, LastHeadRow + 10, 30, platform::sheet::kClearAll);
            for (int i = 0; i < c.keys.size(); ++i)
                bodyRow(i + 1, l.body(c.keys.at(i)));
            messages.clear();
            const bool loaded = l.run();
            QStringList stored;
            // Sorting makes the order predictable, and trimming drops any padding of a text key,
            // so the result can be compared as a plain list.
            for (const auto &r : db().query(QStringLiteral("select %1 from %2 order by 1").arg(l.keyColumn, l.table)).rows)
                stored << r.at(0).toString().trimmed();
            const QStringList texts = messages.texts();
            messages.clear();
            if (c.told.isEmpty()) {
                EXPECT_TRUE(loaded);
                // The seeded 91 is gone: a whole body replaces the book and does not add to it.
                EXPECT_EQ(stored, (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
                continue;
            }
            EXPECT_FALSE(loaded);
            EXPECT_EQ(stored, QStringList{QStringLiteral("91")});
            ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(texts.first().startsWith(l.lead + QStringLiteral(": "))) << texts.first().toStdString();
            // For a repeated key the expected part starts at the closing quote, so it fits
            // whichever key the message names.
            EXPECT_TRUE(texts.first().contains(c.told)) << texts.first().toStdString();
            EXPECT_TRUE(texts.first().contains(QStringLiteral("прежние данные сохранены")));
        }
    }

    // Cut short, the workbook is not read: nothing reaches a load.
    const QString path = QDir(home.path()).filePath(QStringLiteral("book.xlsx"));
    QString error;
    ASSERT_TRUE(book.Write(path, platform::sheet::kFileExcel97, &error)) << error.toStdString();
    // Half of the file is cut away. The read must fail with a reason, not return a book with fewer
    // rows.
    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
    Workbook cut;
    int type = 0;
    EXPECT_FALSE(cut.Read(path, type, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A load that goes on past the rows it cannot store keeps the old book when
// it stores none, and says so after the rows' own messages.
TEST_F(SheetLoadsTest, ALoadThatStoresNoRowKeepsTheBook)
{
    row(QStringLiteral("DRUGS")).set(QStringLiteral("ID_DRUGS"), 91).set(QStringLiteral("KOD_MINISTRY"), 91)
        .set(QStringLiteral("FLAG_BK"), 0).insert();
    // These rows have both code and name, so the check of the whole body lets them through and
    // they fail one by one while being stored.
    for (int n : {1, 2})
        bodyRow(n, {QString::number(n), QStringLiteral("Препарат %1").arg(n)});  // no MNN code: the row fails
    EXPECT_FALSE(shown(LoadDrugs(*dm, book)));
    const QStringList texts = messages.texts();
    messages.clear();
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('\n')).toStdString();
    // Each rejected row gives its number first; the closing message then says that 2 of 2 were
    // rejected.
    EXPECT_EQ(texts.mid(0, 2), (QStringList{QString::number(LastHeadRow + 1), QString::number(LastHeadRow + 2)}));
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("Справочник ЛС не загружен: отклонено записей 2 из 2, "
                                                       "прежние данные сохранены.")))
        << texts.last().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select list(ID_DRUGS) from DRUGS")).toString(), QStringLiteral("91"));
    // Step 0 reads the generator without moving it. It stands at the kept drug's key 91, so the
    // next drug gets 92.
    EXPECT_EQ(scalar(QStringLiteral("select gen_id(GEN_DRUGS_ID, 0) from RDB$DATABASE")).toLongLong(), 91);
}
