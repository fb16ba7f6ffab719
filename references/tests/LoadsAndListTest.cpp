// The bed-profile load from PROFILK.DBF and the list window.
#include "references/ReferenceBooks.h"
#include "references/TReferencesFM.h"
#include "references/TfmAnyList.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/data/DataGrid.h"

#include <QFile>
#include <QTest>

using platform::ui::testkit::triggerAction;

namespace {

// load() runs the profile load as a user would: a real DBF written by profileFile(), the
// references window over the bed-profile book, and the file queued as the answer to the window's
// request. The outcome is read from the PROFILK table and the recorded messages, not from the
// window.
class ProfileLoadTest : public ReferencesDbTest
{
protected:
    // Writes one record per code, so an empty list gives a file without records. A code of 0
    // leaves KOD unset, which makes a record without its key. IDPK counts up from 70: codes 30 and
    // 31 get 70 and 71.
    QString profileFile(const QString &name, const QList<int> &codes = {30, 31})
    {
        const QString path = dir.filePath(name);
        // The refused cases reuse one name, so the file of the round before has to go first.
        QFile::remove(path);
        platform::dbf::DbfCreator creator;
        creator.addFields({QStringLiteral("KOD;N;4;0"), QStringLiteral("NAME;C;60;0"), QStringLiteral("IDPK;C;10;0")});
        EXPECT_TRUE(creator.create(path));
        platform::dbf::DbfTable t;
        t.open(path);
        for (int i = 0; i < codes.size(); ++i) {
            t.append();
            if (codes.at(i) != 0)
                t.setInteger(QStringLiteral("KOD"), codes.at(i));
            t.setString(QStringLiteral("NAME"), i ? QStringLiteral("Терапевтический") : QStringLiteral("Хирургический"));
            t.setString(QStringLiteral("IDPK"), QString::number(70 + i));
        }
        // Closed here so that the load finds a finished file it can open.
        t.close();
        return path;
    }
    void load(const QString &path)
    {
        const ReferenceBook *book = FindReferenceBook(QStringLiteral("Профиль койки"));
        TReferencesFM fm;
        fm.RightsKind = book->RightsKind;
        fm.ShowCode = true;
        fm.TableName = book->TableName;
        fm.GeneratorProc = dm->storedProc(book->GeneratorProc);
        fm.SetDataSource(dm->dataSource(book->DataSource));
        fm.PrepareGrid();
        fm.EditMode = 1;
        fm.show();
        // Queued first, because the action asks for the file while it runs.
        messages.queueFile(path);
        triggerAction(&fm, QStringLiteral("acLoadProfiles"));
    }
    QTemporaryDir dir;
};

TEST_F(ProfileLoadTest, OnlyAFileNamedProfilkReplacesTheBook)
{
    addElement(QStringLiteral("PROFILK"), 1, 9, QStringLiteral("Старый"));
    // A file of another name is passed over in silence. The lower-case profilk.dbf below is taken,
    // as PROFILK.DBF is recognised in the next test, so letter case does not count.
    load(profileFile(QStringLiteral("beds.dbf")));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(names(QStringLiteral("PROFILK")), QStringList{QStringLiteral("9:Старый")});

    load(profileFile(QStringLiteral("profilk.dbf")));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Справочник профилей коек загружен!")});
    // Code 9 is gone: the load replaces the rows and does not merge them.
    EXPECT_EQ(names(QStringLiteral("PROFILK")),
              (QStringList{QStringLiteral("30:Хирургический"), QStringLiteral("31:Терапевтический")}));
    // TFOMS is filled from IDPK, which is 71 in the second record.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT TFOMS FROM PROFILK WHERE KOD = 31")).toString().trimmed(),
              QStringLiteral("71"));
}

// The book is replaced only from a whole file whose every record holds its
// code once; otherwise it stays and one message says why.
TEST_F(ProfileLoadTest, ARefusedFileKeepsTheBookAndSaysWhy)
{
    addElement(QStringLiteral("PROFILK"), 1, 9, QStringLiteral("Старый"));
    const struct
    {
        const char *what;
        QList<int> codes;
        QString told;
    } cases[] = {
        {"a record without its code", {30, 0}, QStringLiteral("в записи нет ключа (KOD)")},
        {"a code twice", {30, 31, 30}, QStringLiteral("ключ KOD «30» повторяется в файле")},
        {"no record", {}, QStringLiteral("в файле нет ни одной записи для загрузки")},
    };
    // The first two files begin with a sound record, code 30. Row 9 surviving alone shows that no
    // part of a refused file stays in the book.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        load(profileFile(QStringLiteral("PROFILK.DBF"), c.codes));
        // Stops here on an empty list, where first() below would have nothing to return.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Справочник не загружен: ")));
        EXPECT_TRUE(messages.texts().first().contains(c.told)) << messages.texts().first().toStdString();
        EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("прежние данные сохранены")));
        messages.clear();
        EXPECT_EQ(names(QStringLiteral("PROFILK")), QStringList{QStringLiteral("9:Старый")});
    }
}

class AnyListTest : public ReferencesDbTest {};

TEST_F(AnyListTest, BoundTextWithAQuoteAndEnterPicks)
{
    // The apostrophe would end a quoted SQL text; as a bound parameter the search text needs no
    // escaping. The pattern is in capitals because the query compares UPPER(name).
    platform::db::testing::RowBuilder(db(), QStringLiteral("WORKING_PLACES"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 11)
        .set(QStringLiteral("NAME"), QStringLiteral("ООО \"Д'Арт\""))
        .insert();
    TfmAnyList list;
    list.setWindowTitle(QStringLiteral("Список организаций"));
    list.sdsW->SetCommandText(
        QStringLiteral("select kod,name from WORKING_PLACES where UPPER(name) LIKE :P_TEXT"));
    list.sdsW->Params().ParamByName(QStringLiteral("P_TEXT")).SetAsString(QStringLiteral("%Д'АРТ%"));
    list.SetColumnField(QStringLiteral("NAME"));
    list.cdsW->Open();
    ASSERT_EQ(list.cdsW->RecordCount(), 1);
    whenModal<TfmAnyList>([](TfmAnyList *d) { QTest::keyClick(d->grW, Qt::Key_Return); });
    ASSERT_EQ(list.exec(), QDialog::Accepted);
    // The list shows NAME, but the caller reads KOD from cdsW, whose current row is the pick.
    EXPECT_EQ(list.cdsW->FieldByName(QStringLiteral("KOD")).AsInteger(), 11);

    // An empty list closes with OK as well; the caller finds no row.
    list.sdsW->Params().ParamByName(QStringLiteral("P_TEXT")).SetAsString(QStringLiteral("%НЕТ ТАКОЙ%"));
    // The new parameter value takes effect when the dataset is opened again.
    list.cdsW->Close();
    list.cdsW->Open();
    whenModal<TfmAnyList>([](TfmAnyList *d) { QTest::keyClick(d->grW, Qt::Key_Return); });
    EXPECT_EQ(list.exec(), QDialog::Accepted);
    EXPECT_TRUE(list.cdsW->IsEmpty());
}

} // namespace
