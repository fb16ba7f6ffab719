// The posts and inpatient-departments windows: saving, delete checks and
// the DBF loads that replace the book.
#include "references/TfmDolg.h"
#include "platform/db/testing/ByHand.h"
#include "references/TfmDolgLoad.h"
#include "references/TfmOtdel.h"
#include "references/tests/ReferencesFixture.h"

#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Shared ground for the tests of both windows. The books' data sets are opened once per test and
// belong to the data module, so they outlive any window a test creates. Rows written straight to
// the tables reach them only after a Refresh() or a reopening.
class DolgOtdelTest : public ReferencesDbTest
{
protected:
    // The base set-up goes first, because dm is used right after it.
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        dm->dataSet(QStringLiteral("FcdsDolg"))->Open();
        dm->dataSet(QStringLiteral("cdsOtdel"))->Open();
    }
    // A DBF with the given fields ("NAME;C;30;0") and rows of texts.
    QString dbf(const QString &name, const QStringList &fields, const QList<QStringList> &rows)
    {
        // The name may carry a subfolder, as in "fund/otdels.DBF"; the callers make that folder
        // before they call.
        const QString path = dir.filePath(name);
        platform::dbf::DbfCreator creator;
        creator.addFields(fields);
        EXPECT_TRUE(creator.create(path));
        platform::dbf::DbfTable t;
        t.open(path);
        // Values go to fields by position, so a row must not be longer than the field list; fields
        // beyond a shorter row are not set at all.
        for (const QStringList &row : rows) {
            t.append();
            for (int i = 0; i < row.size(); ++i) {
                // An empty text must not reach setInteger: toInt() would turn it into 0, and the
                // record would hold a code of 0 instead of none.
                if (row[i].isEmpty())
                    continue; // left blank
                // From "KOD;N;4;0" the first section gives the field name KOD and the second the
                // type N, which is written as an integer; other types are written as text.
                const QString field = fields[i].section(QLatin1Char(';'), 0, 0);
                if (fields[i].section(QLatin1Char(';'), 1, 1) == QLatin1String("N"))
                    t.setInteger(field, row[i].toInt());
                else
                    t.setString(field, row[i]);
            }
            t.post();
        }
        // Closed before the path is handed out, so that the window opens a finished file.
        t.close();
        return path;
    }
    // Removed with its files when the fixture is destroyed. GoogleTest builds a new fixture for
    // each test, so equal file names in different tests do not meet.
    QTemporaryDir dir;
};

TEST_F(DolgOtdelTest, NewPostWithAnExistingCodeIsRefusedAndAFreshOneIsWritten)
{
    // The arguments after the table are the row's ID, its code and its name. The row goes in after
    // SetUp opened the data set, hence the Refresh() before the window is shown.
    addElement(QStringLiteral("DOLG"), 1, 5, QStringLiteral("Терапевт"));
    dm->dataSet(QStringLiteral("FcdsDolg"))->Refresh();
    TfmDolg fm;
    fm.show();
    triggerAction(&fm, QStringLiteral("acAdd"));
    typeText(fm.edCode, QStringLiteral("5"));
    typeText(fm.edName, QStringLiteral("врач"));
    // Typed in lower case, the name already has its capital in the field, before any save.
    EXPECT_EQ(fm.edName->text(), QStringLiteral("Врач"));
    fm.acSaveExecute();
    // An ASSERT, because back() below must not be called on an empty list.
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Должность с таким кодом уже есть в справочнике")});
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(fm.Panel(), TfmDolg::PanelState::Adding);

    // Only the code is replaced. The name still comes from the refused attempt, so the row stored
    // as "6:Врач" shows that nothing typed was lost.
    fm.edCode->setText(QStringLiteral("6"));
    fm.acSaveExecute();
    EXPECT_EQ(fm.Panel(), TfmDolg::PanelState::Hidden);
    EXPECT_EQ(names(QStringLiteral("DOLG")), (QStringList{QStringLiteral("5:Терапевт"), QStringLiteral("6:Врач")}));
}

// Like every other book, the posts propose their highest code plus one
// (2 for the first post), typed over where the fund's code differs.
TEST_F(DolgOtdelTest, NewPostIsProposedTheHighestCodePlusOne)
{
    TfmDolg fm;
    fm.show();
    triggerAction(&fm, QStringLiteral("acAdd"));
    EXPECT_EQ(fm.edCode->text(), QStringLiteral("2"));
    // The panel has to be closed here: with it still open, the next acAdd would drop the row
    // instead of starting another.
    fm.acCancelExecute();

    // The IDs 101 and 102 differ from the codes 5 and 12 on purpose: the 13 expected below can
    // only come from the highest code, as the highest ID would give 103.
    addElement(QStringLiteral("DOLG"), 101, 5, QStringLiteral("Терапевт"));
    addElement(QStringLiteral("DOLG"), 102, 12, QStringLiteral("Хирург"));
    dm->dataSet(QStringLiteral("FcdsDolg"))->Refresh();
    triggerAction(&fm, QStringLiteral("acAdd"));
    EXPECT_EQ(fm.edCode->text(), QStringLiteral("13"));
    // The whole proposal is selected, so the first key typed replaces it.
    EXPECT_EQ(fm.edCode->selectedText(), QStringLiteral("13"));
    typeText(fm.edName, QStringLiteral("Окулист"));
    fm.acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(names(QStringLiteral("DOLG")), (QStringList{QStringLiteral("5:Терапевт"), QStringLiteral("12:Хирург"),
                                                          QStringLiteral("13:Окулист")}));
}

TEST_F(DolgOtdelTest, SecondPressOfAddDropsTheRowAndTheWindowStaysWhileThePanelShows)
{
    TfmDolg fm;
    fm.show();
    triggerAction(&fm, QStringLiteral("acAdd"));
    // The new row counts in the data set as soon as the panel opens, before anything is saved.
    EXPECT_EQ(fm.DataSet()->RecordCount(), 1);
    // Closing is refused while the panel is open; the second press below then takes the row out of
    // the data set, and the table never receives it.
    fm.reject();
    EXPECT_TRUE(fm.isVisible());
    triggerAction(&fm, QStringLiteral("acAdd"));
    EXPECT_EQ(fm.Panel(), TfmDolg::PanelState::Hidden);
    EXPECT_TRUE(fm.DataSet()->IsEmpty());
    EXPECT_TRUE(names(QStringLiteral("DOLG")).isEmpty());
}

// Two desks add the same code at once: the other desk's save holds the
// book's lock with its row not yet committed when this desk saves; this
// desk waits, finds the code taken and keeps what was typed in the panel.
TEST_F(DolgOtdelTest, ACodeAnotherDeskIsStoringMeanwhileIsRefusedAtTheSave)
{
    // The table name serves three times: it picks the window, names the lock and goes into the
    // INSERT. The expected text is UTF-8 and is read back with fromUtf8().
    const std::pair<const char *, const char *> books[] = {
        {"DOLG", "Должность с таким кодом уже есть в справочнике"},
        {"OTDEL", "Отделение с таким кодом уже есть в справочнике"},
    };
    for (const auto &[table, taken] : books) {
        SCOPED_TRACE(table);
        const QString book = QString::fromLatin1(table);
        // Held by the base class, since both windows share the panel, the code and name fields and
        // the save.
        std::unique_ptr<TfmDolgBase> fm;
        if (book == QLatin1String("DOLG"))
            fm = std::make_unique<TfmDolg>();
        else
            fm = std::make_unique<TfmOtdel>();
        fm->show();
        triggerAction(fm.get(), QStringLiteral("acAdd"));
        // setText() replaces the code the window has proposed.
        fm->edCode->setText(QStringLiteral("5"));
        typeText(fm->edName, QStringLiteral("Этого места"));

        core::testing::OtherDesk other(mainDb->params());
        // The lambda runs on the other desk's connection. Its ID of 900 is far from the first IDs
        // of an empty book, so the clash under test is the code 5.
        other.midSave([&](platform::db::Connection &c) {
            // The lock is named by table and column, for example "DOLG KOD". It has to be the one
            // the window's save takes, or that save would not wait for this row.
            routines::LockWritesOf(c, book + QStringLiteral(" KOD"));
            c.execute(QStringLiteral("INSERT INTO %1 (ID, KOD, NAME) VALUES (900, 5, 'Другого места')").arg(book));
        });
        // Must be arranged before the save: acSaveExecute() does not return until the lock is
        // released, so a commit placed after it would never be reached.
        other.commitSoon();
        messages.clear();
        fm->acSaveExecute();
        other.finish();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(taken)});
        EXPECT_EQ(fm->Panel(), TfmDolgBase::PanelState::Adding);
        EXPECT_EQ(fm->edCode->text(), QStringLiteral("5"));
        EXPECT_EQ(fm->edName->text(), QStringLiteral("Этого места"));
        EXPECT_EQ(names(book), QStringList{QStringLiteral("5:Другого места")});
        // The refused save must end its own transaction too, leaving the connection free for the
        // second attempt below.
        EXPECT_FALSE(db().inTransaction());

        fm->edCode->setText(QStringLiteral("6"));
        messages.clear();
        fm->acSaveExecute();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(fm->Panel(), TfmDolgBase::PanelState::Hidden);
        EXPECT_EQ(names(book), (QStringList{QStringLiteral("5:Другого места"), QStringLiteral("6:Этого места")}));
    }
}

// A post changed or deleted on another desk after this one read the book:
// the save says what to do (the book has no key to tell the two apart by),
// the panel keeps what was typed; cancelling reads the book again, and the
// change made over it is stored.
TEST_F(DolgOtdelTest, APostChangedOrDeletedOnAnotherDeskIsRefusedAndSavedAgainAfterReading)
{
    // The "what" text labels the trace and also decides below whether a row is left to edit again.
    const struct
    {
        const char *what;
        const char *otherDesk;
    } cases[] = {
        {"changed", "UPDATE DOLG SET NAME = 'Старший врач' WHERE ID = 1"},
        {"deleted", "DELETE FROM DOLG WHERE ID = 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases run in one test on one database, so each starts by emptying the book and
        // adding the same row.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM DOLG"));
        addElement(QStringLiteral("DOLG"), 1, 5, QStringLiteral("Врач"));
        dm->dataSet(QStringLiteral("FcdsDolg"))->Refresh();
        TfmDolg fm;
        fm.show();
        // Editing starts before the other desk writes. This order is what makes the row held by
        // the panel out of date by the time it is saved.
        triggerAction(&fm, QStringLiteral("acEdit"));
        {
            // The inner block destroys this connection before the save, and its name is free again
            // for the next case.
            platform::db::Connection other(QStringLiteral("OTHER_DESK"));
            other.connect(mainDb->params());
            platform::db::testing::byHand(other, QString::fromUtf8(c.otherDesk));
        }
        fm.edName->setText(QStringLiteral("Врач-терапевт"));
        messages.clear();
        fm.acSaveExecute();
        EXPECT_EQ(messages.texts().join(QLatin1Char('|')).toStdString(),
                  std::string("Ошибка при сохранении должности:  Запись изменена или удалена другим пользователем. "
                              "Перечитайте данные и повторите изменения."));
        EXPECT_EQ(fm.Panel(), TfmDolg::PanelState::Changing);
        EXPECT_EQ(fm.edName->text(), QStringLiteral("Врач-терапевт"));

        fm.acCancelExecute();
        EXPECT_EQ(fm.Panel(), TfmDolg::PanelState::Hidden);
        // Wrapped in QByteArray to compare the characters; == on two plain char pointers would
        // compare addresses.
        if (QByteArray(c.what) == "deleted") {
            EXPECT_TRUE(fm.DataSet()->IsEmpty());
            continue;
        }
        // Cancelling has brought in the other desk's name. The second edit therefore starts from
        // the current row, which is why its save goes through.
        EXPECT_EQ(fm.DataSet()->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Старший врач"));
        triggerAction(&fm, QStringLiteral("acEdit"));
        fm.edName->setText(QStringLiteral("Врач-терапевт"));
        messages.clear();
        fm.acSaveExecute();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(names(QStringLiteral("DOLG")), QStringList{QStringLiteral("5:Врач-терапевт")});
    }
}

TEST_F(DolgOtdelTest, PostUsedByADoctorIsKept)
{
    addElement(QStringLiteral("DOLG"), 1, 5, QStringLiteral("Терапевт"));
    // The doctor refers to the post by its code 5, not by its ID 1. The two differ here, so a
    // check made by ID would find no doctor and let the post go.
    platform::db::testing::RowBuilder(db(), QStringLiteral("DOCTORS"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("KOD_DOLG"), 5)
        .insert();
    dm->dataSet(QStringLiteral("FcdsDolg"))->Refresh();
    TfmDolg fm;
    fm.show();
    triggerAction(&fm, QStringLiteral("acDel"));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Этот код должности имеется в записях по врачам.\r\rУдаление невозможно.")});
    // The message alone would not prove the refusal, so the row is counted in the table as well.
    EXPECT_EQ(names(QStringLiteral("DOLG")).size(), 1);
}

TEST_F(DolgOtdelTest, PostsLoadRenumbersFromOneAndABadFileKeepsTheBook)
{
    // The ID and the generator both start at 40, well above what the load should leave, so a load
    // that merely went on counting would show up as 41 and 42.
    addElement(QStringLiteral("DOLG"), 40, 9, QStringLiteral("Старая"));
    db().setGenerator(QStringLiteral("GEN_DOLG_ID"), 40);
    TfmDolg fm;
    fm.show();
    // The queued file stands for the user's choice in the file dialog, so it is queued before
    // acDbf is triggered. This one has a KOD field where the posts load looks for PRVD.
    messages.queueFile(dbf(QStringLiteral("wrong.dbf"), {QStringLiteral("KOD;N;4;0")}, {{QStringLiteral("1")}}));
    triggerAction(&fm, QStringLiteral("acDbf"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Справочник не загружен: файл не прочитан (В файле нет поля PRVD.), "
                                                  "прежние данные сохранены."));
    EXPECT_EQ(names(QStringLiteral("DOLG")), QStringList{QStringLiteral("9:Старая")});

    messages.clear();
    messages.queueFile(dbf(QStringLiteral("v021.dbf"), {QStringLiteral("PRVD;N;4;0"), QStringLiteral("NAME_VD;C;70;0")},
                           {{QStringLiteral("11"), QStringLiteral("Хирург")}, {QStringLiteral("12"), QStringLiteral("Окулист")}}));
    triggerAction(&fm, QStringLiteral("acDbf"));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(names(QStringLiteral("DOLG")), (QStringList{QStringLiteral("11:Хирург"), QStringLiteral("12:Окулист")}));
    // Two rows with a highest ID of 2 mean that the numbering began again at 1.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT MAX(ID) FROM DOLG")).toInt(), 2);
    // GEN_ID with a step of 0 reads the generator without moving it, and RDB$DATABASE has exactly
    // one row, so one value comes back. At 2 the generator agrees with the highest ID, and the
    // next value drawn from it is 3.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GEN_ID(GEN_DOLG_ID, 0) FROM RDB$DATABASE")).toInt(), 2);
    // The window's data set shows the loaded rows without a Refresh() by the test.
    EXPECT_EQ(fm.DataSet()->RecordCount(), 2);
}

TEST_F(DolgOtdelTest, DepartmentsLoadTakesOnlyTheOwnHospitalFromOtdelsDbf)
{
    addElement(QStringLiteral("OTDEL"), 1, 99, QStringLiteral("Старое"));
    // A global that outlives the test, so it is put back to 0 at the end.
    HospitalLpuCode = 12;
    const QStringList fields{QStringLiteral("LPU;C;4;0"), QStringLiteral("KOD;N;4;0"), QStringLiteral("NAME;C;30;0"),
                             QStringLiteral("KPROFI;N;4;0")};
    // The hospital is matched as four-character text: 12 becomes "0012", which fits only the first
    // row. "0120" is another hospital, and "12" without its zeros is not taken either, though it
    // is the same number.
    const QList<QStringList> rows{{QStringLiteral("0012"), QStringLiteral("3"), QStringLiteral("Хирургия"), QStringLiteral("7")},
                                  {QStringLiteral("0120"), QStringLiteral("4"), QStringLiteral("Чужое"), QStringLiteral("8")},
                                  {QStringLiteral("12"), QStringLiteral("5"), QStringLiteral("Без нулей"), QStringLiteral("8")}};
    TfmOtdel fm;
    fm.EditMode = 1;
    fm.show();
    messages.queueFile(dbf(QStringLiteral("otdel.dbf"), fields, rows));
    triggerAction(&fm, QStringLiteral("acDbf"));
    // The same fields and rows under the name otdel.dbf change nothing: the file's name decides
    // whether it is loaded.
    EXPECT_EQ(names(QStringLiteral("OTDEL")), QStringList{QStringLiteral("99:Старое")});

    QDir(dir.path()).mkdir(QStringLiteral("fund"));
    messages.queueFile(dbf(QStringLiteral("fund/otdels.DBF"), fields, rows));
    triggerAction(&fm, QStringLiteral("acDbf"));
    // The messages were not cleared after the first attempt, so this also shows that the wrongly
    // named file was passed over without a word.
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(names(QStringLiteral("OTDEL")), QStringList{QStringLiteral("3:Хирургия")});
    const auto row = db().query(QStringLiteral("SELECT ID, PL_BOLN, EXTKOD, PL_BEDS FROM OTDEL"));
    EXPECT_EQ(row.value(0, QStringLiteral("ID")).toInt(), 1);
    // KPROFI lands in PL_BOLN, and the code 3 is stored a second time as EXTKOD. The file has no
    // field for beds, so 0 is expected there; toInt() would give 0 for a NULL as well.
    EXPECT_EQ(row.value(0, QStringLiteral("PL_BOLN")).toInt(), 7);
    EXPECT_EQ(row.value(0, QStringLiteral("EXTKOD")).toInt(), 3);
    EXPECT_EQ(row.value(0, QStringLiteral("PL_BEDS")).toInt(), 0);
    HospitalLpuCode = 0;
}

// A letter in a number field is refused in Russian before anything is
// written, and the typed row stays in the panel to be mended.
TEST_F(DolgOtdelTest, NumberFieldWithALetterIsRefusedAndTheRowKept)
{
    // An empty extCode means that the case leaves that field alone; it is filled only where posts
    // is false, because the posts window is not given one.
    struct Case
    {
        bool posts;
        QString code, extCode, message;
    };
    const Case cases[] = {
        {true, QStringLiteral("абв"), {}, QStringLiteral("Код должен быть числом")},
        {false, QStringLiteral("1а"), {}, QStringLiteral("Код должен быть числом")},
        {false, QStringLiteral("3"), QStringLiteral("x1"), QStringLiteral("Поле \"Код в реестре\" должно быть числом")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " " + c.extCode.toStdString());
        messages.clear();
        std::unique_ptr<TfmDolgBase> fm;
        if (c.posts) {
            fm = std::make_unique<TfmDolg>();
        } else {
            // Kept under its own type until EditMode is set, then moved into the base pointer.
            auto otdel = std::make_unique<TfmOtdel>();
            otdel->EditMode = 1;
            fm = std::move(otdel);
        }
        fm->show();
        triggerAction(fm.get(), QStringLiteral("acAdd"));
        typeText(fm->edCode, c.code);
        typeText(fm->edName, QStringLiteral("Хирургия"));
        // The cast down is valid because only departments cases carry an extCode.
        if (!c.extCode.isEmpty())
            typeText(static_cast<TfmOtdel *>(fm.get())->edExtKod, c.extCode);
        fm->acSaveExecute();
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        ASSERT_FALSE(messages.records().empty());
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(fm->Panel(), TfmDolgBase::PanelState::Adding);
        EXPECT_EQ(fm->edCode->text(), c.code);
        EXPECT_EQ(fm->edName->text(), QStringLiteral("Хирургия"));
        // The refused row must not have reached the table, whichever window it was typed in.
        EXPECT_TRUE(names(c.posts ? QStringLiteral("DOLG") : QStringLiteral("OTDEL")).isEmpty());

        // Mended, the same row is saved.
        fm->edCode->setText(QStringLiteral("3"));
        if (!c.extCode.isEmpty())
            static_cast<TfmOtdel *>(fm.get())->edExtKod->setText(QStringLiteral("31"));
        fm->acSaveExecute();
        EXPECT_EQ(fm->Panel(), TfmDolgBase::PanelState::Hidden);
        EXPECT_EQ(names(c.posts ? QStringLiteral("DOLG") : QStringLiteral("OTDEL")),
                  QStringList{QStringLiteral("3:Хирургия")});
        // The next case expects an empty book. The row is deleted behind the data set's back, so
        // the data set is reopened to forget it.
        platform::db::testing::byHand(db(), c.posts ? QStringLiteral("DELETE FROM DOLG") : QStringLiteral("DELETE FROM OTDEL"));
        fm->DataSet()->Close();
        fm->DataSet()->Open();
    }
}

// Either load keeps its book and says why in one message when the file is
// cut short, holds a record without its code or a code twice, or holds no
// record to load.
TEST_F(DolgOtdelTest, AFileCutShortOrWithABadCodeKeepsTheBook)
{
    HospitalLpuCode = 12;
    addElement(QStringLiteral("DOLG"), 40, 9, QStringLiteral("Старая"));
    addElement(QStringLiteral("OTDEL"), 1, 99, QStringLiteral("Старое"));
    // What differs between the two loads: "record" builds a full row around a given code, and
    // "kept" is the single row that must survive each refusal.
    struct Book
    {
        bool posts;
        QString file, table;
        QStringList fields;
        std::function<QStringList(const QString &code)> record;
        QString kept;
    } books[] = {
        {true, "V021.DBF", "DOLG", {"PRVD;N;4;0", "NAME_VD;C;70;0"},
         [](const QString &code) { return QStringList{code, QStringLiteral("Хирург")}; }, "9:Старая"},
        {false, "OTDELS.DBF", "OTDEL", {"LPU;C;4;0", "KOD;N;4;0", "NAME;C;30;0", "KPROFI;N;4;0"},
         [](const QString &code) { return QStringList{QStringLiteral("0012"), code, QStringLiteral("Хирургия"), "7"}; },
         "99:Старое"},
    };
    // The message must start with "lead" and contain "told". A "told" ending in a comma and a
    // space asks for one more check: the key of the refused record has to follow it and close the
    // message.
    struct Case
    {
        const char *name;
        QStringList codes; // "": the record without its code
        bool cut;
        QString lead, told;
    } cases[] = {
        {"without its code", {"11", "", "12"}, false, "Справочник не загружен: ", "в записи нет ключа"},
        {"a code twice", {"11", "12", "11"}, false, "Справочник не загружен: ", "повторяется в файле\nПервые отклонённые записи:\nзапись 3, "},
        {"nothing to load", {}, false, "Справочник не загружен: ", "в файле нет ни одной записи для загрузки"},
        {"cut short", {"11", "12", "13"}, true, "Справочник не загружен: файл не прочитан (", "повреждён"},
    };
    // One window goes through all the cases of its book, so a refused load must also leave it able
    // to try the next file.
    for (const Book &b : books) {
        std::unique_ptr<TfmDolgBase> fm;
        if (b.posts) {
            fm = std::make_unique<TfmDolg>();
        } else {
            auto otdel = std::make_unique<TfmOtdel>();
            otdel->EditMode = 1;
            fm = std::move(otdel);
        }
        fm->show();
        for (const Case &c : cases) {
            SCOPED_TRACE(b.table.toStdString() + ": " + c.name);
            QList<QStringList> rows;
            for (const QString &code : c.codes)
                rows << b.record(code);
            // Each case has its own folder because the file name itself is fixed by the load. The
            // second book meets the same folders again, and mkpath() succeeds on one that exists.
            QDir(dir.path()).mkpath(QString::fromLatin1(c.name));
            const QString path = dbf(QString::fromLatin1(c.name) + QLatin1Char('/') + b.file, b.fields, rows);
            if (c.cut) {
                // Ten bytes are less than one record in either layout (75 and 43 bytes with the
                // deletion mark), so the cut falls in the last record while the header still
                // promises three. An ASSERT, since an uncut file would prove nothing.
                ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() - 10));
            }
            messages.clear();
            messages.queueFile(path);
            triggerAction(fm.get(), QStringLiteral("acDbf"));
            // Exactly one message, even where a record is reported along with the reason; the
            // ASSERT also guards the [0] below.
            ASSERT_EQ(messages.texts().size(), 1);
            EXPECT_TRUE(messages.texts()[0].startsWith(c.lead)) << messages.texts()[0].toStdString();
            // For the codes 11, 12, 11 the third record is the one refused, counted from 1, so the
            // posts message ends in "запись 3, PRVD 11" and the departments one in "запись 3, KOD
            // 11".
            EXPECT_TRUE(messages.texts()[0].contains(c.told)) << messages.texts()[0].toStdString();
            // The record refused reads as its number and its key by name.
            if (c.told.endsWith(QStringLiteral(", ")))
                EXPECT_TRUE(messages.texts()[0].endsWith(c.told + (b.posts ? QStringLiteral("PRVD 11") : QStringLiteral("KOD 11"))))
                    << messages.texts()[0].toStdString();
            EXPECT_EQ(names(b.table), QStringList{b.kept});
        }
    }
    HospitalLpuCode = 0;
}

// A plain TEST: the function is static and needs neither the database nor a window.
TEST(DolgLoadTest, HospitalCodeIsPaddedToFour)
{
    EXPECT_EQ(TfmDolgLoad::HospitalCodeText(12), QStringLiteral("0012"));
    // Four is a minimum width: a longer code keeps all its digits.
    EXPECT_EQ(TfmDolgLoad::HospitalCodeText(12345), QStringLiteral("12345"));
}

} // namespace
