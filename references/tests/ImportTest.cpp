// The "Импорт данных" window: loading a workbook's named range, linking and
// writing rows, and the browser's replacement of a book from a workbook.
#include "references/TImportRefFM.h"
#include "references/TReferencesFM.h"
#include "references/ReferenceBooks.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/excel/testing/TestWorkbooks.h"

#include <QDate>

using excel_test::Cell;
using excel_test::XlsxName;
using platform::db::ClientDataSet;
using platform::db::FieldType;
using platform::ui::testkit::triggerAction;

namespace {

// The name spans the caption row and three data rows, the same block bookCells fills at zero-based
// rows 0..3 and columns 0..2. A data row added there stays outside the range unless $4 grows with
// it.
const QString kRange = QStringLiteral("='Лист1'!$A$1:$C$4");

// Captions "Название", "название" (same, other case), "" and "Код" would
// need four columns; the range takes A..C: Название | название | Код.
QList<Cell> bookCells()
{
    // Each data row tries another conversion: a number for the text field, a text with blanks
    // around it, the text "7" for the integer field and a date for the text field. The second
    // column has a caption but no values.
    return {
        {0, 0, QStringLiteral("Название")}, {0, 1, QStringLiteral("название")}, {0, 2, QStringLiteral("Код")},
        {1, 0, 12.0},                        {1, 2, 5.0},
        {2, 0, QStringLiteral(" Бор ")},    {2, 2, QStringLiteral("7")},
        {3, 0, QDate(2024, 3, 5)},           {3, 2, 9.0},
    };
}

// Drives the import window alone, with an in-memory dataset as its target, so these tests see the
// gathered rows before anything is stored in a database.
class ImportWindowTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        // The definitions must be complete before CreateDataSet builds the dataset from them.
        // Their types decide the conversions tested below: F_NAME is text, so 12.0 has to arrive
        // as "12", and F_KOD is an integer, so "7" has to arrive as 7.
        ds.AddFieldDef(QStringLiteral("F_ID"), FieldType::Integer);
        ds.AddFieldDef(QStringLiteral("F_KOD"), FieldType::Integer);
        ds.AddFieldDef(QStringLiteral("F_NAME"), FieldType::String, 100);
        ds.CreateDataSet();
        fm.TargetDataSet = &ds;
        fm.TargetTableName = QStringLiteral("SOCIAL");
        fm.show();
    }
    // Each call reuses one file name, so the previous workbook is removed first. The write is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    QString workbook(const QList<XlsxName> &names, const QList<Cell> &cells = bookCells())
    {
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        QFile::remove(path);
        EXPECT_TRUE(excel_test::writeXlsx(path, cells, names));
        return path;
    }

    QTemporaryDir dir;
    // Declared before fm, so it is destroyed after it: the window keeps a pointer to this dataset
    // in TargetDataSet.
    ClientDataSet ds;
    TImportRefFM fm;
};

// Covers no name, two names and a file that is no workbook at all. Each must give a single
// message, and a workbook with the wrong number of names must offer no source columns.
TEST_F(ImportWindowTest, TheWorkbookNeedsExactlyOneNamedRange)
{
    struct Case
    {
        QList<XlsxName> names;
        QString message;
    };
    const Case cases[] = {
        {{}, QStringLiteral("Область импортируемых данных не определена!")},
        {{{QStringLiteral("Данные"), kRange}, {QStringLiteral("Ещё"), kRange}},
         QStringLiteral("Область импортируемых данных определена несколько раз.\n\r"
                        "Оставьте только одну такую область, а остальные удалите!")},
    };
    for (const Case &c : cases) {
        // Without clearing, the message of the first case would still be counted in the second and
        // the size check would see 2.
        messages.clear();
        fm.LoadSource(workbook(c.names));
        // Has to be an ASSERT, since the next lines index the first record.
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, c.message);
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Окно сообщений"));
        EXPECT_TRUE(fm.SourceNames().isEmpty());
    }
    messages.clear();
    const QString bad = dir.filePath(QStringLiteral("bad.xls"));
    excel_test::writeFile(bad, "not a workbook");
    fm.LoadSource(bad);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не удалось загрузить в Excel файл [%1]").arg(bad)});
}

// Follows the whole path of the window: load, pair the columns, import, then read the target
// dataset back.
TEST_F(ImportWindowTest, LinksAndWritesConvertedRows)
{
    fm.LoadSource(workbook({{QStringLiteral("Данные"), kRange}}));
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // A caption repeated in another case is offered once.
    EXPECT_EQ(fm.SourceNames(), (QStringList{QStringLiteral("Название"), QStringLiteral("Код")}));
    // Captions, not field names, are offered, and not in the order of the definitions: F_KOD was
    // defined first, yet "Название" comes first.
    EXPECT_EQ(fm.DestCaptions(), (QStringList{QStringLiteral("Название"), QStringLiteral("Код")}));
    // Indexes count only what is still unlinked. Linking pair 0 takes "Название" out of both lists
    // and "Код" moves up from 1 to 0, which is why the second round selects 0 again.
    fm.SelectSource(0);
    fm.SelectDest(0);
    fm.acLinkExecute();
    fm.SelectSource(0);
    fm.SelectDest(0);
    fm.acLinkExecute();
    EXPECT_EQ(fm.LinkTexts(), (QStringList{QStringLiteral("Название --> Название"), QStringLiteral("Код --> Код")}));

    fm.acImportExecute();
    EXPECT_TRUE(fm.Imported());
    // The rows are only gathered: success is the caller's to say once they
    // are stored.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The success text is prepared here for the caller to show, while the message log above is
    // still empty.
    EXPECT_EQ(fm.ImportedBox().text, QStringLiteral("Данные импортированы успешно!"));
    // All three data rows are gathered, also the one whose date could not become a name; leaving
    // it out is done later, when the book is written.
    ASSERT_EQ(ds.RecordCount(), 3);
    QStringList rows;
    // Each record is flattened to "code:name" in dataset order, so one comparison covers values,
    // order and trimming: " Бор " with code "7" gives "7:Бор".
    for (ds.First(); !ds.Eof(); ds.Next())
        rows << ds.FieldByName(QStringLiteral("F_KOD")).AsString() + QLatin1Char(':') +
                    ds.FieldByName(QStringLiteral("F_NAME")).AsString();
    // 12 becomes "12"; a date in a text field gets the default.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("5:12"), QStringLiteral("7:Бор"), QStringLiteral("9:")}));
}

TEST_F(ImportWindowTest, UndoingLinksPutsBothSidesBack)
{
    fm.LoadSource(workbook({{QStringLiteral("Данные"), kRange}}));
    // Linking starts from the second entry, "Код", so "Название" keeps index 0 and can be selected
    // there next.
    fm.SelectSource(1);
    fm.SelectDest(1);
    fm.acLinkExecute();
    EXPECT_EQ(fm.SourceNames(), QStringList{QStringLiteral("Название")});
    fm.SelectSource(0);
    fm.acAddUserFieldExecute(); // no user field of that name: a link to "(создать)"
    // The link to a field yet to be created is the second one, hence index 1; value() gives an
    // empty string instead of failing hard if that link is absent.
    EXPECT_EQ(fm.LinkTexts().value(1), QStringLiteral("Название --> (создать)"));
    fm.acClearExecute();
    EXPECT_TRUE(fm.LinkTexts().isEmpty());
    // Both kinds of link are undone: the two source captions return, and the destination list is
    // back at 2, so the "(создать)" link leaves no extra entry there.
    EXPECT_EQ(fm.SourceNames().size(), 2);
    EXPECT_EQ(fm.DestCaptions().size(), 2);
}

class BookImportTest : public ReferencesDbTest
{
protected:
    // Seeds the book with 4:Рабочий, opens the browser on it and imports the workbook at path. The
    // seeded row is what a successful import must replace and a failed one must preserve.
    void runImport(const QString &path)
    {
        addElement(QStringLiteral("SOCIAL"), 1, 4, QStringLiteral("Рабочий"));
        // The generator, table and data source come from the registered book, so the browser is
        // set up from the same description that is looked up by title here.
        const ReferenceBook *book = FindReferenceBook(QStringLiteral("Социальный статус"));
        TReferencesFM fm;
        fm.GeneratorProc = dm->storedProc(book->GeneratorProc);
        fm.TableName = book->TableName;
        fm.ShowCode = true;
        fm.SetDataSource(dm->dataSource(book->DataSource));
        fm.PrepareGrid();
        fm.EditMode = 1;
        fm.show();
        // The handler is registered before the action is triggered, because the trigger does not
        // return until the modal window has closed. The path is captured by value for that later
        // call.
        whenModal<TImportRefFM>([path](TImportRefFM *imp) {
            imp->LoadSource(path);
            // Links "Название" and then "Код", each time the top pair. A file that could not be
            // read offers no names, so the loop ends at once.
            for (int i = 0; i < 2 && !imp->SourceNames().isEmpty(); ++i) {
                imp->SelectSource(0);
                imp->SelectDest(0);
                imp->acLinkExecute();
            }
            imp->acImportExecute();
            // Closes the modal window so that the trigger can return. The tests still expect the
            // gathered rows to be stored, so this way of closing must not drop them.
            imp->reject();
        });
        triggerAction(&fm, QStringLiteral("acFromExcel"));
    }
    QTemporaryDir dir;
};

// Three rows are gathered but two are stored, and the seeded 4:Рабочий is gone: the workbook
// replaces the book and is not merged into it.
TEST_F(BookImportTest, ReplacesTheBookWithTheWorkbookRows)
{
    const QString path = dir.filePath(QStringLiteral("social.xlsx"));
    ASSERT_TRUE(excel_test::writeXlsx(path, bookCells(), {{QStringLiteral("Данные"), kRange}}));
    runImport(path);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Данные импортированы успешно!")});
    // The row whose name fell to the default is not written.
    EXPECT_EQ(names(QStringLiteral("SOCIAL")), (QStringList{QStringLiteral("5:12"), QStringLiteral("7:Бор")}));
}

TEST_F(BookImportTest, ARowTheDatabaseRefusesKeepsTheOldBookWhole)
{
    // Codes 4 and 5 satisfy the constraint and 7 does not. The refusal therefore comes after 5:12
    // could already have been accepted, and the final check shows that neither that row nor the
    // emptying of the book remains.
    db().execute(QStringLiteral("ALTER TABLE SOCIAL ADD CONSTRAINT CK_SOCIAL_NOT_7 CHECK (KOD <> 7)"));
    const QString path = dir.filePath(QStringLiteral("social.xlsx"));
    ASSERT_TRUE(excel_test::writeXlsx(path, bookCells(), {{QStringLiteral("Данные"), kRange}}));
    runImport(path);
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
    // One row is counted and named: code 9 has no name and is not sent. Only the beginning is
    // compared, because the text goes on after the list of names.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("База данных не приняла строк: 1. Справочник оставлен без изменений.\r\rБор\r\r")))
        << texts[0].toStdString();
    EXPECT_EQ(names(QStringLiteral("SOCIAL")), QStringList{QStringLiteral("4:Рабочий")});
}

// The book must be emptied before its rows are written: a delete the
// database refuses keeps it, and the import says why, never that it
// succeeded.
TEST_F(BookImportTest, ABookThatCannotBeEmptiedIsKeptAndNoSuccessIsSaid)
{
    // The division by zero makes every delete of a row fail. The trigger fires per row, so it
    // depends on the element that runImport adds before importing.
    db().execute(QStringLiteral("CREATE TRIGGER SOCIAL_KEPT FOR SOCIAL BEFORE DELETE AS "
                                "DECLARE X INTEGER; BEGIN X = 1 / 0; END"));
    const QString path = dir.filePath(QStringLiteral("social.xlsx"));
    ASSERT_TRUE(excel_test::writeXlsx(path, bookCells(), {{QStringLiteral("Данные"), kRange}}));
    runImport(path);
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Ошибка при удалении данных из справочника"))) << texts[0].toStdString();
    EXPECT_EQ(names(QStringLiteral("SOCIAL")), QStringList{QStringLiteral("4:Рабочий")});
}

TEST_F(BookImportTest, AFileThatCannotBeReadLeavesTheBook)
{
    const QString path = dir.filePath(QStringLiteral("social.xlsx"));
    // The content starts with the letters of a zip archive, as a real xlsx does, but is no
    // archive. The import is still attempted with nothing linked and must add no second message.
    excel_test::writeFile(path, "PK broken");
    runImport(path);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не удалось загрузить в Excel файл [%1]").arg(path)});
    EXPECT_EQ(names(QStringLiteral("SOCIAL")), QStringList{QStringLiteral("4:Рабочий")});
}

} // namespace

#include "references/TImportDrugFM.h"

namespace {

// Runs the drug import window directly, without a browser. Besides the replacement it checks a
// required column and the translation of a group name into the group's code.
TEST_F(BookImportTest, DrugImportReplacesTheDrugsAndLooksUpTheGroupCode)
{
    addElement(QStringLiteral("DRUG_GROUPS"), 1, 3, QStringLiteral("Витамины"));
    dm->dataSet(QStringLiteral("cdsDrugGroups"))->Close(); // the import opens it when closed
    platform::db::testing::RowBuilder(db(), QStringLiteral("DRUGS"))
        .set(QStringLiteral("ID_DRUGS"), 1)
        .set(QStringLiteral("KOD_MINISTRY"), 1)
        .set(QStringLiteral("FLAG_BK"), 0)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Старое"))
        .insert();
    const QString path = dir.filePath(QStringLiteral("drugs.xlsx"));
    // The two group cells differ only in the case of the first letter, so one row finds the group
    // added above and the other does not.
    const QList<Cell> cells = {
        {0, 0, QStringLiteral("Код")},  {0, 1, QStringLiteral("Название")},   {0, 2, QStringLiteral("Группа")},
        {1, 0, 101.0},                   {1, 1, QStringLiteral("Аскорбинка")}, {1, 2, QStringLiteral("Витамины")},
        {2, 0, 102.0},                   {2, 1, QStringLiteral("Капли")},      {2, 2, QStringLiteral("витамины")},
    };
    ASSERT_TRUE(excel_test::writeXlsx(path, cells, {{QStringLiteral("Лекарства"), QStringLiteral("='Лист1'!$A$1:$C$3")}}));
    ClientDataSet *drugs = dm->dataSet(QStringLiteral("cdsDrugs"));
    drugs->Open();
    TImportDrugFM fm;
    fm.TargetDataSet = drugs;
    fm.TargetTableName = QStringLiteral("DRUGS");
    fm.show();
    fm.LoadSource(path);
    // The sources stand as Код, Название, Группа, while the destinations begin with Название. The
    // code is therefore linked from 0 to 1, which leaves Название and the group on top of both
    // lists.
    fm.SelectSource(0);
    fm.SelectDest(1); // Код МЗ
    fm.acLinkExecute();
    fm.SelectSource(0);
    // With only the code linked the import has to stop at the missing required name; the links
    // made so far stay and are completed below.
    fm.acImportExecute(); // the name is still unlinked
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Обязательное поле \"Название\" не найдено в данных для импорта")});
    messages.clear();
    for (int i = 0; i < 2; ++i) {
        fm.SelectSource(0);
        fm.SelectDest(0); // Название, then Группа-наименование
        fm.acLinkExecute();
    }
    fm.acImportExecute();
    // This window reports success itself, whereas the general import window leaves that to its
    // caller.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Данные импортированы успешно!")});
    const auto rows = db().query(QStringLiteral(
        "SELECT KOD_MINISTRY, DISPLAY_NAME, DRUG_GROUPS_KOD FROM DRUGS ORDER BY KOD_MINISTRY"));
    // Two rows mean that the old drug with code 1 was removed, not kept beside the new ones.
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.value(0, QStringLiteral("DISPLAY_NAME")).toString(), QStringLiteral("Аскорбинка"));
    EXPECT_EQ(rows.value(0, QStringLiteral("DRUG_GROUPS_KOD")).toInt(), 3);
    // toInt() also gives 0 for a null, so this holds whether the column is stored as 0 or left
    // empty.
    EXPECT_EQ(rows.value(1, QStringLiteral("DRUG_GROUPS_KOD")).toInt(), 0); // other case: no match
}

} // namespace
