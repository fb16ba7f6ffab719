// The thesaurus window: sections, values, copy, move, and the package.
#include "references/RegisterReferences.h"
#include "references/TTezaurusFM.h"
#include "references/api/ReferenceLinks.h"
#include "core/Registry.h"
#include "references/ThesaurusPackage.h"
#include "references/tests/ReferencesFixture.h"

#include "core/ProgramFolder.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/CodePage.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/zip/ZipWriter.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace platform::ui::testkit;
using platform::ui::MessageButton;

namespace {

// Shared fixture for the window, package and picker tests. section() and value() write straight
// through ThesaurusStore, while shape(), valuesOf() and keyOf() read the database back, so an
// expectation checks what was stored and not what the window happens to display.
class ThesaurusTest : public ReferencesDbTest
{
protected:
    // The base class goes first. Then come the globals the window depends on: the edit right, a
    // zeroed LastThesaurusSectionCode, since a pick overwrites it and would otherwise leak into
    // the next test, and the program folder, under which exported packages land in Tezaurus.
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        CurrentUser.TEZAURUS_EDIT = true;
        CurrentUser.ID = 7;
        LastThesaurusSectionCode = 0;
        SetProgramFolder(home.path());
    }
    void TearDown() override
    {
        // The program folder is set through a free function and outlives the test object, so it is
        // reset here, before the base class cleans up.
        SetProgramFolder(QString());
        ReferencesDbTest::TearDown();
    }
    // Returns the new section's key, the first member of what InsertSection gives back, ready to
    // serve as the parent of a deeper section. Parent 0 makes a top-level section, which shape()
    // lists at level 1.
    int section(int parent, const QString &name, int type, int code)
    {
        return ThesaurusStore(db()).InsertSection(0, parent, name, type, 0, code).first;
    }
    // The key must come from NewValueKey before the insert. npp is the number that places the
    // value within its section.
    void value(int sectionKey, const QString &text, int npp)
    {
        ThesaurusStore store(db());
        store.InsertValue(store.NewValueKey(), sectionKey, text, npp);
    }
    // "level:name:code" in tree order, the root left out.
    QStringList shape()
    {
        QStringList out;
        // There is no ORDER BY: the expected lists depend on the procedure itself returning the
        // rows in tree order, a parent before its children.
        const auto r = db().query(QStringLiteral("SELECT F_N_LEVEL, F_DISPLAY_NAME, F_KOD_TEZ FROM DH_TEZAURUS_TREE_GET(0)"));
        for (int i = 0; i < r.rows.size(); ++i)
            if (r.rows[i].value(0).toInt() > 0)
                out << QStringLiteral("%1:%2:%3").arg(r.rows[i].value(0).toInt()).arg(r.rows[i].value(1).toString()).arg(r.rows[i].value(2).toInt());
        return out;
    }
    // Gives "number text" strings in the order the store returns them. Nothing is sorted here, so
    // comparing with an expected list checks the order as well.
    QStringList valuesOf(int key)
    {
        QStringList out;
        for (const ThesaurusValue &v : ThesaurusStore(db()).Values(key))
            out << QStringLiteral("%1 %2").arg(v.Npp).arg(v.Text);
        return out;
    }
    // Names are not unique once a branch has been copied or imported. Matches are ordered by
    // N_LEFT, that is by position in the tree, so nth = 1 finds the copy when it stands after the
    // original.
    int keyOf(const QString &name, int nth = 0)
    {
        const auto r = db().query(QStringLiteral("SELECT ID_DH_TEZAURUS_TREE FROM DH_TEZAURUS_TREE WHERE DISPLAY_NAME = ? ORDER BY N_LEFT"), {name});
        return r.rows.value(nth).value(0).toInt();
    }
    // A: A1 (values x, y): A11; B.
    void sample()
    {
        // Codes 1 to 4 are taken here in tree order. The tests build on that: the next new section
        // is expected to get 5, and a copy of the three-section branch A gets 5, 6 and 7.
        a = section(0, QStringLiteral("Жалобы"), 0, 1);
        a1 = section(a, QStringLiteral("Боль"), 2, 2);
        a11 = section(a1, QStringLiteral("Характер"), 3, 3);
        b = section(0, QStringLiteral("Осмотр"), 0, 4);
        value(a1, QStringLiteral("острая"), 10);
        value(a1, QStringLiteral("тупая"), 20);
    }
    // Keys of the sample sections; they stay 0 until sample() has run.
    int a = 0, a1 = 0, a11 = 0, b = 0;
};

// Follows the proposed code as the tree grows: 1 in an empty thesaurus, then 2 after the first
// section is saved with code 1.
TEST_F(ThesaurusTest, FirstNewLevelGetsCodeOneUnderTheRootAndCodesStayUnique)
{
    TTezaurusFM fm;
    triggerAction(&fm, QStringLiteral("acNewLevel"));
    EXPECT_EQ(fm.SectionCodeEdit()->text(), QStringLiteral("1"));
    typeText(fm.SectionNameEdit(), QStringLiteral("Анамнез"));
    triggerAction(&fm, QStringLiteral("acSaveSection"));
    EXPECT_EQ(shape(), QStringList{QStringLiteral("1:Анамнез:1")});
    const int first = keyOf(QStringLiteral("Анамнез"));
    EXPECT_EQ(fm.SelectedKey(), first);

    // A used code is refused before anything is written; its own code is kept.
    triggerAction(&fm, QStringLiteral("acNewSection"));
    EXPECT_EQ(fm.SectionCodeEdit()->text(), QStringLiteral("2"));
    typeText(fm.SectionNameEdit(), QStringLiteral("Статус"));
    fm.SectionCodeEdit()->setText(QStringLiteral("1"));
    triggerAction(&fm, QStringLiteral("acSaveSection"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Введенный код раздела уже используется.\rВведите другой код.")});
    // The refusal leaves the panel open with the name still typed in, which is why only the code
    // is replaced before the second save.
    EXPECT_EQ(fm.PanelState(), TTezaurusFM::Panel::NewSection);
    fm.SectionCodeEdit()->setText(QStringLiteral("5"));
    triggerAction(&fm, QStringLiteral("acSaveSection"));
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Анамнез:1"), QStringLiteral("1:Статус:5")}));

    ASSERT_TRUE(fm.SelectSection(first));
    triggerAction(&fm, QStringLiteral("acEditSection"));
    fm.SectionNameEdit()->clear();
    typeText(fm.SectionNameEdit(), QStringLiteral("Анамнез жизни"));
    triggerAction(&fm, QStringLiteral("acSaveSection"));
    EXPECT_EQ(shape().value(0), QStringLiteral("1:Анамнез жизни:1"));
    // The count is still the one refusal from above: saving the first section again under its own
    // code 1 does not count as a clash.
    EXPECT_EQ(messages.texts().size(), 1);
}

// With A selected, the new section becomes its sibling, not its child. It has to follow the whole
// branch of A, including A1 and A11, and still come before B; its code is 5 because 1 to 4 are in
// use.
TEST_F(ThesaurusTest, NewSectionLandsBeforeTheNextSibling)
{
    sample();
    TTezaurusFM fm;
    ASSERT_TRUE(fm.SelectSection(a));
    triggerAction(&fm, QStringLiteral("acNewSection"));
    typeText(fm.SectionNameEdit(), QStringLiteral("Между"));
    triggerAction(&fm, QStringLiteral("acSaveSection"));
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Жалобы:1"), QStringLiteral("2:Боль:2"), QStringLiteral("3:Характер:3"),
                                    QStringLiteral("1:Между:5"), QStringLiteral("1:Осмотр:4")}));
}

// Esc in an open panel cancels it, as "Отменить" does; the window stays.
TEST_F(ThesaurusTest, EscCancelsAnOpenPanel)
{
    sample();
    TTezaurusFM fm;
    // The window must really be shown, or the isVisible() check after Esc would mean nothing.
    fm.show();
    ASSERT_TRUE(fm.SelectSection(a1));
    for (const char *command : {"acNewSection", "acNewValue"}) {
        SCOPED_TRACE(command);
        triggerAction(&fm, QString::fromLatin1(command));
        // Stops here if no panel opened, because the next line takes any state other than
        // NewSection to mean the value panel.
        ASSERT_NE(fm.PanelState(), TTezaurusFM::Panel::None);
        QLineEdit *edit = fm.PanelState() == TTezaurusFM::Panel::NewSection ? fm.SectionNameEdit() : fm.ValueTextEdit();
        typeText(edit, QStringLiteral("Черновик"));
        // A dialog closes on Esc by default, so the checks below cover both halves: the panel is
        // cancelled and its text cleared, and the key does not go on to close the window.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(fm.PanelState(), TTezaurusFM::Panel::None);
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_TRUE(fm.isVisible());
    }
    // Still the four sample sections, so neither draft reached the tree.
    EXPECT_EQ(shape().size(), 4);
}

TEST_F(ThesaurusTest, ValuesProposeTheNextTenAndTypeIsLockedWithValues)
{
    // The next number is the first multiple of ten strictly above the highest one: 15 gives 20,
    // but 20 gives 30. A null highest, meaning no values yet, gives 10 just as 0 does.
    const struct { QVariant highest; int next; } cases[] = {
        {QVariant(), 10}, {0, 10}, {5, 10}, {15, 20}, {20, 30}, {30, 40}};
    for (const auto &c : cases)
        EXPECT_EQ(ThesaurusStore::NextValueNumber(c.highest), c.next) << c.highest.toString().toStdString();

    sample();
    // The leaf's value, stored before the window reads the book.
    value(a11, QStringLiteral("колющая"), 10);
    TTezaurusFM fm;
    ASSERT_TRUE(fm.SelectSection(a1));
    // Two rows are A1's own values; the one stored for its child A11 must not be mixed in.
    EXPECT_EQ(fm.ValuesGrid()->model()->rowCount(), 2);
    triggerAction(&fm, QStringLiteral("acNewValue"));
    // A1 holds 10 and 20, so the proposal is 30.
    EXPECT_EQ(fm.ValueNumberEdit()->text(), QStringLiteral("30"));
    typeText(fm.ValueTextEdit(), QStringLiteral("жгучая"));
    triggerAction(&fm, QStringLiteral("acSaveValue"));
    EXPECT_EQ(valuesOf(a1), (QStringList{QStringLiteral("10 острая"), QStringLiteral("20 тупая"), QStringLiteral("30 жгучая")}));
    triggerAction(&fm, QStringLiteral("acEditSection"));
    // The type may not change while the section holds values.
    EXPECT_FALSE(fm.SectionTypeBox()->isEnabled());
    // Closes the edit panel first, so that the disabled delete action checked next is due to the
    // sub-section A11 and not to an open panel.
    fm.acCancelSectionExecute();

    // A section with sub-sections cannot be deleted; a leaf goes with its values.
    EXPECT_FALSE(fm.findChild<QAction *>(QStringLiteral("acDelSection"))->isEnabled());
    ASSERT_TRUE(fm.SelectSection(a11));
    EXPECT_EQ(valuesOf(a11).size(), 1);
    // Answers are queued before the action runs, because the question is asked and answered inside
    // triggerAction.
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(&fm, QStringLiteral("acDelSection"));
    // After the deletion the selection moves up to the parent.
    EXPECT_EQ(fm.SelectedKey(), a1);
    EXPECT_TRUE(valuesOf(a11).isEmpty());
    EXPECT_EQ(shape().size(), 3);
}

TEST_F(ThesaurusTest, DropRulesAndAMoveKeepsKeysCodesAndValues)
{
    sample();
    TTezaurusFM fm;
    // With above false the dragged section goes inside the target, with above true it goes in
    // front of it. Refused are a drop on itself, a drop into or beside its own descendants, and A1
    // into A, which is already its parent. A1 above A is allowed, since that lifts it to the top
    // level.
    const struct { int dragged, target; bool above, allowed; } rules[] = {
        {a, a, false, false},   {a, a, true, false},   {a, a1, false, false}, {a, a11, true, false},
        {a1, a, false, false},  {a1, a, true, true},   {a11, b, false, true}, {a, b, false, true},
        {a, b, true, true}};
    for (const auto &r : rules)
        EXPECT_EQ(fm.CanDrop(r.dragged, r.target, r.above), r.allowed) << r.dragged << "->" << r.target << r.above;

    messages.queueAnswer(MessageButton::Ok);
    fm.DropSection(a, b, false);
    // The whole branch moves along: A becomes a child of B, so the levels 1, 2, 3 turn into 2, 3,
    // 4 while the codes stay as they were.
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Осмотр:4"), QStringLiteral("2:Жалобы:1"), QStringLiteral("3:Боль:2"),
                                    QStringLiteral("4:Характер:3")}));
    // Unchanged keys show that the sections were moved and not deleted and created again; values
    // are tied to a section by its key, so they stay attached.
    EXPECT_EQ(keyOf(QStringLiteral("Жалобы")), a);
    EXPECT_EQ(keyOf(QStringLiteral("Боль")), a1);
    EXPECT_EQ(keyOf(QStringLiteral("Характер")), a11);
    EXPECT_EQ(valuesOf(a1), (QStringList{QStringLiteral("10 острая"), QStringLiteral("20 тупая")}));
    // The trigger on the tree table must be active once the move is done. In Firebird's system
    // table 0 stands for active and 1 for inactive.
    EXPECT_EQ(db().query(QStringLiteral("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                                        "'DH_TEZAURUS_TREE_BD0'")).rows.value(0).value(0).toInt(), 0);
    EXPECT_EQ(fm.SelectedKey(), a);

    // Cancel leaves the tree; without the edit right nothing is asked or moved.
    messages.queueAnswer(MessageButton::Cancel);
    fm.DropSection(a11, b, true);
    CurrentUser.TEZAURUS_EDIT = false;
    fm.DropSection(a11, b, true);
    // Had either drop gone through, A11 would stand above B and be the first row.
    EXPECT_EQ(shape().value(0), QStringLiteral("1:Осмотр:4"));
    // One question came from the accepted move and one from the cancelled move. The attempt
    // without the edit right added none.
    EXPECT_EQ(messages.texts().size(), 2);
}

// The copy goes to the end of the top level, after B, and not next to its source. Its sections are
// numbered on from the highest code, 4, in tree order: 5, 6, 7.
TEST_F(ThesaurusTest, CopyMakesANewLastSectionWithNewCodesAndTheSameValues)
{
    sample();
    TTezaurusFM fm;
    ASSERT_TRUE(fm.SelectSection(a));
    messages.queueAnswer(MessageButton::Ok);
    triggerAction(&fm, QStringLiteral("acCopy"));
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Жалобы:1"), QStringLiteral("2:Боль:2"), QStringLiteral("3:Характер:3"),
                                    QStringLiteral("1:Осмотр:4"), QStringLiteral("1:Жалобы:5"), QStringLiteral("2:Боль:6"),
                                    QStringLiteral("3:Характер:7")}));
    // The second match by tree position is the copied section, as the copy stands last.
    const int copy = keyOf(QStringLiteral("Боль"), 1);
    EXPECT_NE(copy, a1);
    EXPECT_EQ(valuesOf(copy), valuesOf(a1));
    // The head of the copied branch is selected afterwards, not the original.
    EXPECT_EQ(fm.SelectedKey(), keyOf(QStringLiteral("Жалобы"), 1));
}

// Space in the tree acts as the choice: it accepts the dialog, fills Picked with the section's
// code, type and name, and stores the code in LastThesaurusSectionCode.
TEST_F(ThesaurusTest, SpacePicksTheSection)
{
    sample();
    TTezaurusFM fm;
    fm.show();
    ASSERT_TRUE(fm.SelectSection(a1));
    QTest::keyClick(fm.Tree(), Qt::Key_Space);
    EXPECT_EQ(fm.result(), QDialog::Accepted);
    // Picked is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(fm.Picked);
    EXPECT_EQ(fm.Picked->code, 2);
    EXPECT_EQ(fm.Picked->type, 2);
    EXPECT_EQ(fm.Picked->name, QStringLiteral("Боль"));
    EXPECT_EQ(LastThesaurusSectionCode, 2);
}

TEST_F(ThesaurusTest, ExportThenImportAddsACopyWithNewCodes)
{
    sample();
    // The package is named after the exported section and lies in the Tezaurus folder under the
    // program folder that SetUp chose.
    const QString package = QDir(home.path()).filePath(QStringLiteral("Tezaurus/Жалобы.zip"));
    {
        TTezaurusFM fm;
        ASSERT_TRUE(fm.SelectSection(a));
        triggerAction(&fm, QStringLiteral("acExportSection"));
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().value(0).startsWith(QStringLiteral("Успешное завершение экспорта")));
        ASSERT_TRUE(QFile::exists(package));

        // Drops the export message so that index 0 below is the import's question. The file and
        // the answer must be queued before the action, which asks for both while it runs.
        messages.clear();
        messages.queueFile(package);
        messages.queueAnswer(MessageButton::Ok); // codes in use: replace them
        triggerAction(&fm, QStringLiteral("acImport"));
        EXPECT_TRUE(messages.texts().value(0).startsWith(QStringLiteral("В импортируемом разделе найдены коды")));
        // The imported branch is selected, the second of the two with this name.
        EXPECT_EQ(fm.SelectedKey(), keyOf(QStringLiteral("Жалобы"), 1));
    }
    // Importing beside the original gives the same result as a copy: a last section with codes 5
    // to 7 in place of the occupied 1 to 3.
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Жалобы:1"), QStringLiteral("2:Боль:2"), QStringLiteral("3:Характер:3"),
                                    QStringLiteral("1:Осмотр:4"), QStringLiteral("1:Жалобы:5"), QStringLiteral("2:Боль:6"),
                                    QStringLiteral("3:Характер:7")}));
    EXPECT_EQ(valuesOf(keyOf(QStringLiteral("Боль"), 1)), valuesOf(a1));
    // The unpacked files are gone from the package's folder.
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath(QStringLiteral("Tezaurus/DH_TEZAURUS_TREE.xml"))) &&
                 QFile::exists(QDir(home.path()).filePath(QStringLiteral("Tezaurus/") + kTezDataFile)));
}

TEST_F(ThesaurusTest, WholeThesaurusIntoAnEmptyOneKeepsCodesAndTypeZeroKeepsNoValues)
{
    sample();
    // Stored directly through the store on a section of type 0. The value must be gone after the
    // round trip, as the last check confirms.
    value(a, QStringLiteral("не для заголовка"), 10);
    ThesaurusPacket packet;
    {
        TTezaurusFM fm;
        triggerAction(&fm, QStringLiteral("acExportAll"));
    }
    const QString package = QDir(home.path()).filePath(QStringLiteral("Tezaurus/Тезаурус.zip"));
    // The package is read into memory before the sections are deleted, so the import below works
    // from the packet alone.
    ASSERT_EQ(ThesaurusPackage::Load(package, &packet), ThesaurusPackage::LoadOutcome::Loaded);
    const QStringList before = shape();
    // Deleting the two top-level sections is enough: the procedure takes the sub-sections with
    // them, as the empty shape() shows.
    db().execute(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (?)"), {a});
    db().execute(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (?)"), {b});
    ASSERT_TRUE(shape().isEmpty());
    ThesaurusPackage::Import(db(), packet);
    // Nothing occupies the codes in an empty thesaurus, so they are kept, unlike in the import
    // beside an existing branch.
    EXPECT_EQ(shape(), before);
    // Codes survive but keys do not: the section gets a new key, and its values must follow it
    // there.
    EXPECT_NE(keyOf(QStringLiteral("Боль")), a1);
    EXPECT_EQ(valuesOf(keyOf(QStringLiteral("Боль"))), (QStringList{QStringLiteral("10 острая"), QStringLiteral("20 тупая")}));
    EXPECT_TRUE(valuesOf(keyOf(QStringLiteral("Жалобы"))).isEmpty());
}

TEST_F(ThesaurusTest, ASectionNameThatIsNoFileNameFailsTheExport)
{
    // Used as a file name, this would lead out of the Tezaurus folder and into its parent, which
    // is exactly where the last check looks for a stray zip.
    section(0, QStringLiteral("../Сбой"), 0, 1);
    TTezaurusFM fm;
    triggerAction(&fm, QStringLiteral("acExportSection"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().value(0).startsWith(QStringLiteral("Ошибка при создании файла "))) << messages.texts().value(0).toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("*.zip")}).isEmpty());
}

// ---- The package without the window ----

TEST(ThesaurusPacket, RoundTripsTextInCodePage1251)
{
    // The first row holds what XML can damage: quotes, angle brackets, an ampersand and a CR LF
    // pair, which a parser would normalise if it were written raw. The second row adds a null and
    // a negative number.
    DataPacket p;
    p.Fields = {{QStringLiteral("NAME"), QStringLiteral("string"), 150}, {QStringLiteral("N"), QStringLiteral("i4"), 0}};
    p.Rows = {{QStringLiteral("Жалобы \"на\" <боль> & ломоту\r\nвторая"), 7}, {QVariant(), -3}};
    const QByteArray xml = WriteDataPacket(p);
    // Checks the raw bytes, since a round trip alone would also succeed if both sides used UTF-8.
    EXPECT_TRUE(xml.contains(platform::text::toCp1251(QStringLiteral("Жалобы"))));
    EXPECT_FALSE(xml.contains(QStringLiteral("Жалобы").toUtf8()));
    const DataPacket back = ReadDataPacket(xml);
    ASSERT_EQ(back.Rows.size(), 2);
    EXPECT_EQ(back.Fields.at(0).Width, 150);
    EXPECT_EQ(back.Rows[0][0].toString(), p.Rows[0][0].toString());
    EXPECT_EQ(back.Rows[0][1].toInt(), 7);
    // A null must come back as null and not as an empty string.
    EXPECT_TRUE(back.Rows[1][0].isNull());
    EXPECT_EQ(back.Rows[1][1].toInt(), -3);
    // Well-formed XML is not enough: a document with a different root is refused with an
    // exception.
    EXPECT_THROW(ReadDataPacket("<html/>"), platform::db::Error);
}

TEST(ThesaurusPackageMembers, OnlyTheTwoFilesAtTheRootMakeAPackage)
{
    QTemporaryDir dir;
    const QVector<DataPacketField> treeFields = {{QStringLiteral("F_DISPLAY_NAME"), QStringLiteral("string"), 150},
                                                 {QStringLiteral("F_KOD_TEZ"), QStringLiteral("i4"), 0},
                                                 {QStringLiteral("F_N_LEFT"), QStringLiteral("i4"), 0},
                                                 {QStringLiteral("F_ID_DH_TEZAURUS_TREE"), QStringLiteral("i4"), 0},
                                                 {QStringLiteral("F_N_LEVEL"), QStringLiteral("i4"), 0},
                                                 {QStringLiteral("F_ID_PARENT"), QStringLiteral("i4"), 0},
                                                 {QStringLiteral("F_TYPE_ELEMENT"), QStringLiteral("i4"), 0}};
    // Values follow the order of treeFields: name, code 1, left bound 2, key 5, level 1, parent 0,
    // type 0.
    const QByteArray tree = WriteDataPacket({treeFields, {{QStringLiteral("А"), 1, 2, 5, 1, 0, 0}}});
    // Fields without rows: a thesaurus that has sections but no values is still a valid package.
    const QByteArray data = WriteDataPacket({{{QStringLiteral("ID_DH_TEZAURUS_DATA"), QStringLiteral("i4"), 0},
                                              {QStringLiteral("DH_TEZAURUS_TREE_ID"), QStringLiteral("i4"), 0},
                                              {QStringLiteral("ELEM_DATA"), QStringLiteral("string"), 200},
                                              {QStringLiteral("NPP"), QStringLiteral("i4"), 0}},
                                             {}});
    using O = ThesaurusPackage::LoadOutcome;
    const struct { const char *name; QList<std::pair<QString, QByteArray>> members; O outcome; } cases[] = {
        {"plain", {{kTezTreeFile, tree}, {kTezDataFile, data}}, O::Loaded},
        {"readme ignored", {{kTezTreeFile, tree}, {kTezDataFile, data}, {QStringLiteral("readme.txt"), "x"}}, O::Loaded},
        {"third xml", {{kTezTreeFile, tree}, {kTezDataFile, data}, {QStringLiteral("other.xml"), data}}, O::NotThesaurus},
        {"one missing", {{kTezTreeFile, tree}, {QStringLiteral("other.xml"), data}}, O::NotThesaurus},
        {"in a folder", {{QStringLiteral("x/") + kTezTreeFile, tree}, {kTezDataFile, data}}, O::NotThesaurus},
        {"no sections", {{kTezTreeFile, WriteDataPacket({treeFields, {}})},
                         {kTezDataFile, data}}, O::NoSections},
    };
    for (const auto &c : cases) {
        const QString zip = QDir(dir.path()).filePath(QStringLiteral("p.zip"));
        // The cases share one file name, so the previous archive is removed to keep its members
        // out of the next case.
        QFile::remove(zip);
        platform::zip::ZipWriter w(zip);
        for (const auto &[name, bytes] : c.members)
            w.addData(name, bytes);
        ASSERT_TRUE(w.write().ok()) << c.name;
        ThesaurusPacket packet;
        EXPECT_EQ(ThesaurusPackage::Load(zip, &packet), c.outcome) << c.name;
        // Load must leave nothing unpacked beside the archive, whether it succeeds or refuses.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.zip")}) << c.name;
    }
}

} // namespace

// ---- The value picker ----

#include "references/TSelTezValuesFM.h"

#include <QListWidget>

namespace {

// Adds nothing to the base; it only groups the picker tests under their own name while reusing
// section() and value().
class ValuePickerTest : public ThesaurusTest
{
};

TEST_F(ValuePickerTest, RefusalsLeaveTheTextUnchanged)
{
    const int heading = section(0, QStringLiteral("Заголовок"), 1, 1);
    section(0, QStringLiteral("Пустой выбор"), 2, 2);
    Q_UNUSED(heading);
    // Codes 0 and 99 match no section but are worded differently. Code 1 is a section whose type,
    // 1, offers no choice, and code 2 has a type that does offer one but holds no values.
    const struct { int code; const char *message; } cases[] = {
        {0, "Раздел тезауруса не найден, код равен 0"},
        {99, "Раздел тезауруса не найден, код = 99"},
        {1, "Тип данных - значение, в выборе отказано"},
        {2, "В разделе нет данных, в выборе отказано"}};
    for (const auto &c : cases) {
        messages.clear();
        QString text = QStringLiteral("как было");
        // The text is passed in and changed only by a successful choice, so a caller can keep
        // using it after false.
        EXPECT_FALSE(SelectThesaurusValues(c.code, text)) << c.code;
        EXPECT_EQ(text, QStringLiteral("как было"));
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)}) << c.code;
    }
}

TEST_F(ValuePickerTest, SeveralValuesAreJoinedInListOrder)
{
    const int key = section(0, QStringLiteral("Кожа"), 3, 4);
    // Inserted out of order on purpose: by number the list reads a, b, c.
    value(key, QStringLiteral("c"), 30);
    value(key, QStringLiteral("a"), 10);
    value(key, QStringLiteral("b"), 20);
    // The handler is registered before SelectThesaurusValues because that call does not return
    // until the dialog is closed. The section has type 3, for which several values can be checked.
    whenModal<TSelTezValuesFM>([](TSelTezValuesFM *fm) {
        QListWidget *list = fm->CheckList();
        EXPECT_EQ(fm->windowTitle(), QStringLiteral("Кожа"));
        EXPECT_FALSE(fm->OkAction()->isEnabled());
        // Space checks the current row, at first row 0 with "a"; row 2 with "c" follows. OK
        // becomes available only once something is checked.
        QTest::keyClick(list, Qt::Key_Space);
        list->setCurrentRow(2);
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_TRUE(fm->OkAction()->isEnabled());
        fm->OkAction()->trigger();
    });
    QString text;
    ASSERT_TRUE(SelectThesaurusValues(4, text));
    EXPECT_EQ(text, QStringLiteral("a, c"));
}

TEST_F(ValuePickerTest, OneOfManyTakesTheValueUnderEnterAndTheHeightIsCapped)
{
    // Type 2 allows a single value, so the dialog is driven through PlainList and not CheckList.
    const int key = section(0, QStringLiteral("Стул"), 2, 5);
    for (int i = 1; i <= 40; ++i)
        value(key, QStringLiteral("значение %1").arg(i), i);
    whenModal<TSelTezValuesFM>([](TSelTezValuesFM *fm) {
        // Forty rows are meant to need more room than the limit, so the height has to stop at 570
        // and the list has to scroll.
        EXPECT_LE(fm->height(), 570);
        // Row 1 is the second row. The result "значение 2" also shows ordering by number, since by
        // text "значение 10" would come second.
        fm->PlainList()->setCurrentRow(1);
        QTest::keyClick(fm->PlainList(), Qt::Key_Return);
    });
    QString text;
    ASSERT_TRUE(SelectThesaurusValues(5, text));
    EXPECT_EQ(text, QStringLiteral("значение 2"));
}

} // namespace

namespace {

TEST_F(ThesaurusTest, TheSectionPickerLinkStartsFromNoSection)
{
    sample();
    // The link exists only after registration, so this must come before the lookup.
    RegisterReferences(registry());
    const auto pick = registry().Link(links::PickThesaurusSection);
    ASSERT_TRUE(pick);
    // Runs while pick() is blocked in the open window; it captures this to reach the key a1 that
    // sample() filled in.
    whenModal<TTezaurusFM>([this](TTezaurusFM *fm) {
        fm->SelectSection(a1);
        QTest::keyClick(fm->Tree(), Qt::Key_Space);
    });
    const std::optional<links::ThesaurusSectionPick> picked = pick(nullptr);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->code, 2);
    // Closed without a pick: no section, whatever was picked before.
    whenModal<TTezaurusFM>([](TTezaurusFM *fm) { fm->reject(); });
    EXPECT_FALSE(pick(nullptr));
    // Removes the links registered above so that they do not stay behind in the registry.
    registry().Clear();
}

} // namespace
