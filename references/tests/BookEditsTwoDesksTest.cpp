// The books' edit panels saved from two desks: another workstation changes
// or deletes the row after this window read it. The save is refused with
// the book's own text, the stored row keeps the other desk's values, the
// panel keeps what was typed; a changed row's next save, made over the row
// as now shown, goes in, a deleted one's is refused again. The ICD-10
// rubrics are found by their key, whatever another desk's rubric added or
// deleted did to the places.
#include "references/IndicesStore.h"
#include "platform/db/testing/ByHand.h"
#include "references/TIndicesFM.h"
#include "references/TTezaurusFM.h"
#include "references/TfmMedUsl.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>

#include <functional>
#include <memory>

using platform::ui::MessageButton;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Plays two workstations against the edit windows of the services, the ICD-10 analyses and the
// thesaurus. A test seeds a row, opens a window that reads it, lets otherDesk change the database
// over a second connection, and only then saves or deletes through the window; that order is what
// creates the conflict. The outcome is read from the stored rows, the message list and the panel's
// fields. Rubrics live in a nested-set tree whose places shift with each insert or delete, so the
// tests hold on to keys and ask for a place just before using it.
class BookEditsTwoDesksTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        // The rights are program-wide and are set here because the tests create their windows
        // afterwards.
        CurrentUser.REF_SERVICES_EDIT = true;
        CurrentUser.DB_UPDATE = true;
        CurrentUser.TEZAURUS_EDIT = true;
        CurrentUser.ID = 7;
        ReferenceEditMode = 0;
    }
    void otherDesk(const QString &sql, const platform::db::Params &params = {})
    {
        // A connection of its own, opened with the main one's parameters and gone when the call
        // returns, so the statement does not run inside anything the window's connection has under
        // way.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql, params);
    }
    int rubric(int parentLeft, const QString &name)
    {
        // The procedure wants the parent's left bound, not its key; 1 is the root's. The new
        // rubric's key is what comes back, and it stays valid when the places move.
        return db().query(QStringLiteral("EXECUTE PROCEDURE REFERENCE_INS (?, ?, NULL)"), {parentLeft, name})
            .value(0, QStringLiteral("F_ID_REF"))
            .toInt();
    }
    // Reads the place as it is now. A value kept across another insert or delete may belong to a
    // different rubric.
    int leftOf(int key) { return db().scalar(QStringLiteral("SELECT N_LEFT FROM REFERENCE WHERE ID_REF = ?"), {key}).toInt(); }
    int diagnosis(int rubricKey, const QString &code)
    {
        // The name is made from the code, so "J45" is stored as "Диагноз J45", with the unit "мг"
        // that one of the edits below has the other desk replace.
        return db().scalar(QStringLiteral("SELECT F_ID_INDICES FROM INDICES_INS (?, ?, ?, ?, 2)"),
                           {rubricKey, QStringLiteral("Диагноз ") + code, code, QStringLiteral("мг")})
            .toInt();
    }
    static void selectRubric(TIndicesFM &fm, int key)
    {
        // Finds the item by the key stored in its first column, not by position or name. When no
        // item has the key, the current item simply stays as it was.
        for (QTreeWidgetItemIterator it(fm.tvRubrics); *it; ++it)
            if ((*it)->data(0, TIndicesFM::IdRole).toInt() == key)
                fm.tvRubrics->setCurrentItem(*it);
    }
    // "name" of every rubric in tree order, the root left out.
    QStringList rubrics()
    {
        QStringList out;
        for (const auto &row : db().query(QStringLiteral("SELECT F_DISPLAY_NAME, F_N_LEVEL FROM REFERENCE_GET")).rows)
            if (row.value(1).toInt() > 0)
                out << row.value(0).toString();
        return out;
    }
    bool nestedSetWhole()
    {
        // A whole nested set of n rows uses the bounds 1 to 2n: the root with three rubrics is 4
        // rows and ends at 8. Only these totals are compared, so the tests check the rubrics'
        // names and order beside it.
        const auto r = db().query(QStringLiteral("SELECT COUNT(*), MIN(N_LEFT), MAX(N_RIGHT) FROM REFERENCE"));
        return r.rows[0].value(1).toInt() == 1 && r.rows[0].value(2).toInt() == 2 * r.rows[0].value(0).toInt();
    }
};

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

void retype(QLineEdit *edit, const QString &value)
{
    // Emptied first so that the typed text replaces the value the panel loaded and is not added to
    // it.
    edit->clear();
    typeText(edit, value);
}

// One book's edit as a desk makes it.
struct BookEdit
{
    const char *book;
    std::function<int()> seed;  // the row; its key
    // The window on the row, its edit panel open and the new value typed.
    std::function<std::shared_ptr<QWidget>(int key)> openAndType;
    // Called twice on the same window: the first save meets the other desk's work, the second
    // shows what the window made of the refusal.
    std::function<void(QWidget *)> save;
    std::function<QString(QWidget *)> typed;  // what the panel shows
    QString typedValue;
    const char *change;  // another desk's change, %1 the key, ? its value
    QVariant changeValue;
    const char *remove;  // another desk's delete, %1 the key
    // A complete SELECT of one value, not a column's name.
    const char *column;  // what the check reads, %1 the key
    // Kept apart from changeValue because a change may touch more than the bound value: the
    // diagnosis statement binds "мл" but the check then reads "J45.9 мл".
    QVariant othersValue;
    const char *changedText;
    const char *goneText;
};

QString stored(platform::db::Connection &db, const char *column, int key)
{
    const QVariant v = db.scalar(QString::fromLatin1(column).arg(key));
    // A Numeric goes through double so that its scale does not show: 150.00 becomes "150" and can
    // be compared with the expected text. The exact type is tested as well, so that a value merely
    // convertible to Numeric keeps its own text.
    if (v.canConvert<platform::db::Numeric>() && v.userType() == qMetaTypeId<platform::db::Numeric>())
        return QString::number(v.value<platform::db::Numeric>().toDouble());
    return v.toString();
}

} // namespace

TEST_F(BookEditsTwoDesksTest, AnEditSavedAfterAnotherDeskIsRefusedAndThePanelKeepsWhatWasTyped)
{
    const BookEdit books[] = {
        {"services: a service's tariff",
         [&] {
             TfmMedUslStore store(db());
             // The service needs a class to hang on; InsertClass gives back a pair whose first
             // part is the new class's key.
             return store.InsertService(store.InsertClass(1, QStringLiteral("Хирургия"), 0).first,
                                        QStringLiteral("Перевязка"), QStringLiteral("A15.01.001"), 100, 1);
         },
         [&](int key) {
             dm->dataSet(QStringLiteral("cdsInd"))->Close();  // read afresh by the window
             auto fm = std::make_shared<TfmMedUsl>();
             // The window is opened by class, so the service's class is looked up first. The
             // service is the only one in that new class.
             EXPECT_TRUE(fm->SelectClass(db().scalar(QStringLiteral("SELECT REF_ID FROM INDUSL WHERE ID_INDICES = ?"), {key}).toInt()));
             triggerAction(fm.get(), QStringLiteral("acEditService"));
             // Three different tariffs tell whose value is where: 100 was read by the window, 200
             // is typed here, 150 is written by the other desk. After the refusal the table must
             // hold 150 and the panel 200.
             retype(fm->ServicePriceEdit(), QStringLiteral("200"));
             return fm;
         },
         [](QWidget *w) { triggerAction(w, QStringLiteral("acSaveService")); },
         [](QWidget *w) { return static_cast<TfmMedUsl *>(w)->ServicePriceEdit()->text(); }, QStringLiteral("200"),
         "UPDATE INDUSL SET TARIF = ? WHERE ID_INDICES = %1", 150, "DELETE FROM INDUSL WHERE ID_INDICES = %1",
         "SELECT TARIF FROM INDUSL WHERE ID_INDICES = %1", QStringLiteral("150"), kServiceChangedText,
         kServiceGoneText},
        {"services: a class's name",
         [&] {
             return TfmMedUslStore(db()).InsertClass(1, QStringLiteral("Терапия"), 0).first;
         },
         [&](int key) {
             auto fm = std::make_shared<TfmMedUsl>();
             EXPECT_TRUE(fm->SelectClass(key));
             triggerAction(fm.get(), QStringLiteral("acEditClass"));
             retype(fm->ClassNameEdit(), QStringLiteral("Терапия взрослых"));
             return fm;
         },
         [](QWidget *w) { triggerAction(w, QStringLiteral("acSaveClass")); },
         [](QWidget *w) { return static_cast<TfmMedUsl *>(w)->ClassNameEdit()->text(); },
         QStringLiteral("Терапия взрослых"), "UPDATE TREEUSL SET DISPLAY_NAME = ? WHERE ID_REF = %1",
         QStringLiteral("Терапия общая"),
         "EXECUTE PROCEDURE REF_DEL (%1)", "SELECT DISPLAY_NAME FROM TREEUSL WHERE ID_REF = %1",
         QStringLiteral("Терапия общая"), kSectionChangedText, kSectionGoneText},
        {"analyses: a diagnosis's code",
         [&] { return diagnosis(rubric(1, QStringLiteral("Болезни органов дыхания")), QStringLiteral("J45")); },
         [&](int key) {
             dm->dataSet(QStringLiteral("cdsIndices"))->Close();  // read afresh by the window
             auto fm = std::make_shared<TIndicesFM>();
             fm->show();
             selectRubric(*fm, db().scalar(QStringLiteral("SELECT REF_ID FROM INDICES WHERE ID_INDICES = ?"), {key}).toInt());
             // Command 1 edits the current diagnosis, while 2 deletes it in the delete test. The
             // seeded diagnosis is alone in its rubric, so selecting the rubric is enough to reach
             // it.
             fm->DiagnosisCommand(1);
             retype(fm->edKod, QStringLiteral("J45.0"));
             return fm;
         },
         [](QWidget *w) { static_cast<TIndicesFM *>(w)->SaveDiagnosis(); },
         [](QWidget *w) { return static_cast<TIndicesFM *>(w)->edKod->text(); }, QStringLiteral("J45.0"),
         // The unit is the other desk's too: the window neither shows nor writes it.
         "UPDATE INDICES SET KOD_ALT = 'J45.9', EIZ = ? WHERE ID_INDICES = %1", QStringLiteral("мл"),
         "DELETE FROM INDICES WHERE ID_INDICES = %1", "SELECT KOD_ALT || ' ' || EIZ FROM INDICES WHERE ID_INDICES = %1",
         QStringLiteral("J45.9 мл"), kDiagnosisChangedText, kDiagnosisGoneText},
        {"analyses: a rubric's name",
         [&] { return rubric(1, QStringLiteral("Болезни кожи")); },
         [&](int key) {
             auto fm = std::make_shared<TIndicesFM>();
             fm->show();
             selectRubric(*fm, key);
             // Command 2 opens the rename of the selected rubric; 1 adds one under it and 3
             // deletes it.
             fm->RubricCommand(2);
             retype(fm->edRubric, QStringLiteral("Болезни кожи и подкожной клетчатки"));
             return fm;
         },
         [](QWidget *w) { static_cast<TIndicesFM *>(w)->SaveRubric(); },
         [](QWidget *w) { return static_cast<TIndicesFM *>(w)->edRubric->text(); },
         QStringLiteral("Болезни кожи и подкожной клетчатки"),
         "UPDATE REFERENCE SET DISPLAY_NAME = ? WHERE ID_REF = %1", QStringLiteral("Кожные болезни"),
         "DELETE FROM REFERENCE WHERE ID_REF = %1", "SELECT DISPLAY_NAME FROM REFERENCE WHERE ID_REF = %1",
         QStringLiteral("Кожные болезни"), kSectionChangedText, kSectionGoneText},
        {"thesaurus: a section's name",
         [&] {
             ThesaurusStore store(db());
             return store.InsertSection(0, 0, QStringLiteral("Жалобы"), 0, 0, store.NewSectionCode()).first;
         },
         [&](int key) {
             auto fm = std::make_shared<TTezaurusFM>();
             EXPECT_TRUE(fm->SelectSection(key));
             triggerAction(fm.get(), QStringLiteral("acEditSection"));
             retype(fm->SectionNameEdit(), QStringLiteral("Жалобы при поступлении"));
             return fm;
         },
         [](QWidget *w) { triggerAction(w, QStringLiteral("acSaveSection")); },
         [](QWidget *w) { return static_cast<TTezaurusFM *>(w)->SectionNameEdit()->text(); },
         QStringLiteral("Жалобы при поступлении"),
         "UPDATE DH_TEZAURUS_TREE SET DISPLAY_NAME = ? WHERE ID_DH_TEZAURUS_TREE = %1", QStringLiteral("Жалобы больного"),
         "EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (%1)",
         "SELECT DISPLAY_NAME FROM DH_TEZAURUS_TREE WHERE ID_DH_TEZAURUS_TREE = %1", QStringLiteral("Жалобы больного"),
         kSectionChangedText, kSectionGoneText},
    };
    const auto run = [&](const BookEdit &b, bool deleted) {
        messages.clear();
        // Each run seeds a row of its own, since the run before it has changed or removed its row.
        const int key = b.seed();
        // The window must have read the row and hold the typed value before the other desk acts;
        // the other way round it would read the new values and there would be no conflict.
        const std::shared_ptr<QWidget> fm = b.openAndType(key);
        if (deleted)
            otherDesk(QString::fromLatin1(b.remove).arg(key));
        else
            otherDesk(QString::fromLatin1(b.change).arg(key), {b.changeValue});
        b.save(fm.get());
        const QString said = text(deleted ? b.goneText : b.changedText);
        // The whole list is compared, so a second message beside the refusal fails the test as a
        // missing one does.
        EXPECT_EQ(messages.texts(), QStringList{said});
        EXPECT_EQ(b.typed(fm.get()), b.typedValue);
        if (deleted) {
            EXPECT_TRUE(db().query(QString::fromLatin1(b.column).arg(key)).rows.isEmpty());
            // Gone stays gone: nothing is written anywhere else.
            messages.clear();
            // The repeated save guards against the row being inserted anew, or the refusal being
            // given only once.
            b.save(fm.get());
            EXPECT_EQ(messages.texts(), QStringList{said});
            EXPECT_TRUE(db().query(QString::fromLatin1(b.column).arg(key)).rows.isEmpty());
        } else {
            EXPECT_EQ(stored(db(), b.column, key), b.othersValue.toString());
            // Saved again over the row as the window now shows it.
            messages.clear();
            // The refused save must have left the window comparing with the other desk's row,
            // otherwise this one would be refused as well.
            b.save(fm.get());
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
            // Checked only as no longer the other desk's value: the diagnosis statement reads code
            // and unit joined, so the code in the panel would not equal it even after a good save.
            EXPECT_NE(stored(db(), b.column, key), b.othersValue.toString());
        }
    };
    for (const BookEdit &b : books) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(b.book) + (deleted ? ", deleted" : ", changed"));
            // An exception is turned into a failure of this one case, and the remaining books
            // still run.
            try {
                run(b, deleted);
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

// A rubric deleted after another desk deleted or added a rubric before it
// (the places moved), or changed it: by its key, only while it is as shown.
TEST_F(BookEditsTwoDesksTest, ARubricIsDeletedByItsKeyOnlyWhileItIsAsShown)
{
    struct Case
    {
        const char *what;
        // Gets the keys of "Первый" and "Второй" and turns them into places itself when it runs,
        // after the window has read the tree.
        std::function<void(int first, int second)> otherDesk;
        const char *said;   // nullptr: deleted as asked
        QStringList left;   // the rubrics after the delete of "Второй"
    } cases[] = {
        {"a rubric before it deleted",
         [&](int first, int) { otherDesk(QStringLiteral("EXECUTE PROCEDURE REFERENCE_DEL (%1)").arg(leftOf(first))); },
         nullptr, QStringList{QStringLiteral("Третий")}},
        {"a rubric added before it",
         [&](int first, int) { otherDesk(QStringLiteral("EXECUTE PROCEDURE REFERENCE_INS (%1, 'Новый', NULL)").arg(leftOf(first))); },
         nullptr, QStringList{QStringLiteral("Первый"), QStringLiteral("Новый"), QStringLiteral("Третий")}},
        {"renamed",
         [&](int, int second) {
             // A rename moves no places, so here the refusal can come only from comparing the
             // rubric's content with what was shown.
             otherDesk(QStringLiteral("UPDATE REFERENCE SET DISPLAY_NAME = 'Второй раздел' WHERE ID_REF = %1").arg(second));
         },
         kRubricDeleteChangedText,
         QStringList{QStringLiteral("Первый"), QStringLiteral("Второй раздел"), QStringLiteral("Третий")}},
        {"a diagnosis added to it",
         [&](int, int second) {
             // Written straight into the table, leaving the rubric's own row untouched: the delete
             // has to notice the new diagnosis too, or it would remove one the user never saw. The
             // fixed key 900 can be used again because INDICES is emptied after each case.
             otherDesk(QStringLiteral("INSERT INTO INDICES (ID_INDICES, REF_ID, DISPLAY_NAME, KOD_ALT) "
                                      "VALUES (900, %1, 'Новый', 'X')").arg(second));
         },
         kRubricDeleteChangedText, QStringList{QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий")}},
        {"a sub-rubric added to it",
         [&](int, int second) {
             // The new rubric lands inside the bounds of "Второй", so deleting that whole range
             // would take it along although the window does not show it.
             otherDesk(QStringLiteral("EXECUTE PROCEDURE REFERENCE_INS (%1, 'Вложенный', NULL)").arg(leftOf(second)));
         },
         kRubricDeleteChangedText,
         QStringList{QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Вложенный"), QStringLiteral("Третий")}},
        {"deleted",
         [&](int, int second) { otherDesk(QStringLiteral("EXECUTE PROCEDURE REFERENCE_DEL (%1)").arg(leftOf(second))); },
         kRubricDeleteGoneText, QStringList{QStringLiteral("Первый"), QStringLiteral("Третий")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Takes the tree back to the bare root. The rows are removed without the procedure that
        // closes the gaps, so the root's right bound is then set by hand to 2, the only value that
        // is whole for a single row.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM REFERENCE WHERE N_LEFT > 1"));
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE REFERENCE SET N_RIGHT = 2 WHERE N_LEFT = 1"));
        const int first = rubric(1, QStringLiteral("Первый"));
        // As siblings under the root the three take the bounds 2-3, 4-5 and 6-7. Once "Первый" is
        // deleted, "Второй" stands at 2 and "Третий" at 4, the very place the window read for
        // "Второй".
        const int second = rubric(1, QStringLiteral("Второй"));
        const int third = rubric(1, QStringLiteral("Третий"));
        const int shown = diagnosis(second, QStringLiteral("A00"));
        // Deleted by a place gone stale, "Третий" would go, with this one.
        diagnosis(third, QStringLiteral("C00"));
        dm->dataSet(QStringLiteral("cdsIndices"))->Close();  // read afresh by the window
        TIndicesFM fm;
        fm.show();
        selectRubric(fm, second);
        // Runs after the window has loaded its tree and selected "Второй", so its places and
        // content are now those of before.
        c.otherDesk(first, second);
        // The answer is queued beforehand because the question is asked inside the command itself.
        messages.queueAnswer(MessageButton::Yes);
        fm.RubricCommand(3);
        EXPECT_EQ(rubrics(), c.left);
        EXPECT_TRUE(nestedSetWhole());
        // The diagnosis of "Второй" shares its fate, so its count shows whether the delete reached
        // the rubric's contents and not only the tree.
        const int kept = db().scalar(QStringLiteral("SELECT COUNT(*) FROM INDICES WHERE ID_INDICES = ?"), {shown}).toInt();
        ASSERT_EQ(messages.texts().size(), c.said ? 2 : 1) << messages.texts().join(QLatin1Char('|')).toStdString();  // the question, and the refusal
        if (c.said) {
            EXPECT_EQ(messages.texts().last(), text(c.said));
            // A refusal leaves the diagnosis stored, except where the other desk had already
            // deleted the rubric and its diagnosis with it. The text is compared through
            // QByteArray, since two char pointers would compare as addresses.
            EXPECT_EQ(kept, QByteArray(c.what) == "deleted" ? 0 : 1);
        } else {
            EXPECT_EQ(kept, 0);
        }
        // The diagnosis under "Третий" must outlive every case, whichever way the places moved.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM INDICES WHERE KOD_ALT = 'C00'")).toInt(), 1);
        // Without this a second "C00" would be there in the next case and the count of 1 would
        // fail.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM INDICES"));
    }
}

// A rubric renamed after another desk deleted the one before it: the old
// place now holds the next rubric, which keeps its name.
TEST_F(BookEditsTwoDesksTest, ARubricIsRenamedByItsKeyAfterThePlacesMoved)
{
    const int first = rubric(1, QStringLiteral("Первый"));
    const int second = rubric(1, QStringLiteral("Второй"));
    rubric(1, QStringLiteral("Третий"));
    TIndicesFM fm;
    fm.show();
    // The window takes in "Второй" at place 4 here and must go on knowing it by its key.
    selectRubric(fm, second);
    fm.RubricCommand(2);
    retype(fm.edRubric, QStringLiteral("Второй раздел"));
    // "Второй" moves from 4 to 2 and "Третий" from 6 to 4, so a save by the remembered place 4
    // would rename "Третий".
    otherDesk(QStringLiteral("EXECUTE PROCEDURE REFERENCE_DEL (%1)").arg(leftOf(first)));
    fm.SaveRubric();
    // No message is expected: a shift of places caused by another rubric does not count as a
    // change of this one.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rubrics(), (QStringList{QStringLiteral("Второй раздел"), QStringLiteral("Третий")}));
}

// A new rubric under the one shown, after another desk deleted the rubric
// before it (its old place is the next one's now) or deleted it.
TEST_F(BookEditsTwoDesksTest, ANewRubricGoesUnderTheRubricShownOrIsRefusedWhenItIsGone)
{
    const struct
    {
        // "Первый" is deleted in both cases; this adds the deletion of the rubric that was to be
        // the parent.
        bool parentGone;
        QStringList tree;
    } cases[] = {
        {false, {QStringLiteral("Второй"), QStringLiteral("Вложенный"), QStringLiteral("Третий")}},
        {true, {QStringLiteral("Третий")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parentGone ? "parent deleted" : "places moved");
        messages.clear();
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM REFERENCE WHERE N_LEFT > 1"));
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE REFERENCE SET N_RIGHT = 2 WHERE N_LEFT = 1"));
        const int first = rubric(1, QStringLiteral("Первый"));
        const int second = rubric(1, QStringLiteral("Второй"));
        rubric(1, QStringLiteral("Третий"));
        TIndicesFM fm;
        fm.show();
        selectRubric(fm, second);
        // Command 1 opens the panel for a new rubric under the selected one, so the name is typed
        // without clearing anything first.
        fm.RubricCommand(1);
        typeText(fm.edRubric, QStringLiteral("Вложенный"));
        otherDesk(QStringLiteral("EXECUTE PROCEDURE REFERENCE_DEL (%1)").arg(leftOf(first)));
        // The place is asked for again after the first delete: "Второй" has moved from 4 to 2, and
        // 4 would now delete "Третий".
        if (c.parentGone)
            otherDesk(QStringLiteral("EXECUTE PROCEDURE REFERENCE_DEL (%1)").arg(leftOf(second)));
        fm.SaveRubric();
        EXPECT_EQ(rubrics(), c.tree);
        EXPECT_TRUE(nestedSetWhole());
        if (c.parentGone) {
            EXPECT_EQ(messages.texts(), QStringList{text(kRubricParentGoneText)});
            // Asked relative to the window, so the check is about the panel itself. It must stay
            // open with the typed name, so that a refused save loses nothing.
            EXPECT_TRUE(fm.pnRubric->isVisibleTo(&fm));
            EXPECT_EQ(fm.edRubric->text(), QStringLiteral("Вложенный"));
        } else {
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
            // The list of names cannot tell a child from a following sibling, so the bounds are
            // compared: the new rubric must lie strictly inside its parent, as 3-4 does inside
            // 2-5.
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM REFERENCE P JOIN REFERENCE C ON C.N_LEFT > P.N_LEFT "
                                                 "AND C.N_RIGHT < P.N_RIGHT WHERE P.ID_REF = ? AND C.DISPLAY_NAME = 'Вложенный'"),
                                  {second})
                          .toInt(),
                      1);
        }
    }
}

namespace {

// One book's delete as a desk makes it.
struct BookDelete
{
    const char *book;
    std::function<int()> seed;                                       // the row; its key
    std::function<std::shared_ptr<QWidget>(int key)> open;           // the window on the row
    // The question it asks is answered from the queue, so the caller has to queue the Yes before
    // calling it.
    std::function<void(QWidget *)> command;                          // the delete command, asked Yes
    // Carries its new values in the text, so unlike in BookEdit no parameter is bound.
    QString change;     // another desk's change, %1 the key
    const char *remove; // another desk's delete, %1 the key
    // Seeds make one row, so 1 means the delete was refused and 0 that the row is gone.
    const char *count;  // how many of the row are stored, %1 the key
    // Compared only when the other desk changed the row; for a row already deleted there, no
    // message beyond the question is expected.
    const char *refusal;
};

} // namespace

// A book's row deleted after another desk changed it (or hung a row on it)
// stays as the other desk left it, with the book's word; one the other desk
// deleted already is nothing to do.
TEST_F(BookEditsTwoDesksTest, ARowChangedOnAnotherDeskIsNotDeleted)
{
    // Makes a class holding one service and returns the service's key. The class cases pass it
    // through classOf, so their class has a service in it from the start and an added one is a
    // change to its contents.
    const auto serviceIn = [&](const QString &className) {
        TfmMedUslStore store(db());
        return store.InsertService(store.InsertClass(1, className, 0).first, QStringLiteral("Перевязка"),
                                   QStringLiteral("A15.01.001"), 100, 1);
    };
    const auto servicesWindow = [&](int classKey) {
        // The dataset belongs to the data module and outlives the windows, so without closing it a
        // window could show the services read for an earlier case.
        dm->dataSet(QStringLiteral("cdsInd"))->Close();  // read afresh by the window
        auto fm = std::make_shared<TfmMedUsl>();
        EXPECT_TRUE(fm->SelectClass(classKey));
        return fm;
    };
    const auto classOf = [&](int service) {
        return db().scalar(QStringLiteral("SELECT REF_ID FROM INDUSL WHERE ID_INDICES = ?"), {service}).toInt();
    };
    const auto thesaurusSection = [&](const QString &name) {
        ThesaurusStore store(db());
        return store.InsertSection(0, 0, name, 0, 0, store.NewSectionCode()).first;
    };
    // The thesaurus window with a section chosen.
    const auto thesaurusAt = [](int key) {
        // Shared by both thesaurus cases, which differ only in whether the section itself is
        // renamed or a value is hung on it.
        auto fm = std::make_shared<TTezaurusFM>();
        EXPECT_TRUE(fm->SelectSection(key));
        return fm;
    };
    const BookDelete books[] = {
        {"services: a service", [&] { return serviceIn(QStringLiteral("Хирургия")); },
         [&](int key) { return servicesWindow(classOf(key)); },
         [](QWidget *w) { triggerAction(w, QStringLiteral("acDelService")); },
         QStringLiteral("UPDATE INDUSL SET TARIF = 150 WHERE ID_INDICES = %1"),
         "DELETE FROM INDUSL WHERE ID_INDICES = %1", "SELECT COUNT(*) FROM INDUSL WHERE ID_INDICES = %1", kServiceDeleteChangedText},
        {"services: a class renamed", [&] { return classOf(serviceIn(QStringLiteral("Терапия"))); },
         [&](int key) { return servicesWindow(key); },
         [](QWidget *w) { triggerAction(w, QStringLiteral("acDelClass")); },
         QStringLiteral("UPDATE TREEUSL SET DISPLAY_NAME = 'Терапия общая' WHERE ID_REF = %1"),
         "EXECUTE PROCEDURE REF_DEL (%1)", "SELECT COUNT(*) FROM TREEUSL WHERE ID_REF = %1", kSectionDeleteChangedText},
        {"services: a service added to a class", [&] { return classOf(serviceIn(QStringLiteral("Неврология"))); },
         [&](int key) { return servicesWindow(key); },
         [](QWidget *w) { triggerAction(w, QStringLiteral("acDelClass")); },
         QStringLiteral("EXECUTE PROCEDURE IND_INS (%1, 'Осмотр', 'B01', 10, 1)"),
         "EXECUTE PROCEDURE REF_DEL (%1)", "SELECT COUNT(*) FROM TREEUSL WHERE ID_REF = %1", kSectionDeleteChangedText},
        {"services: a class added under a class", [&] { return classOf(serviceIn(QStringLiteral("Кардиология"))); },
         [&](int key) { return servicesWindow(key); },
         [](QWidget *w) { triggerAction(w, QStringLiteral("acDelClass")); },
         QStringLiteral("EXECUTE PROCEDURE REF_INS (NULL, %1, 'Детская', 0)"),
         "EXECUTE PROCEDURE REF_DEL (%1)", "SELECT COUNT(*) FROM TREEUSL WHERE ID_REF = %1", kSectionDeleteChangedText},
        {"analyses: a diagnosis",
         [&] { return diagnosis(rubric(1, QStringLiteral("Болезни органов дыхания")), QStringLiteral("J45")); },
         [&](int key) {
             dm->dataSet(QStringLiteral("cdsIndices"))->Close();  // read afresh by the window
             auto fm = std::make_shared<TIndicesFM>();
             fm->show();
             // The diagnosis is reached through its rubric; being alone there, it is the one the
             // delete command acts on.
             selectRubric(*fm, db().scalar(QStringLiteral("SELECT REF_ID FROM INDICES WHERE ID_INDICES = ?"), {key}).toInt());
             return fm;
         },
         [](QWidget *w) { static_cast<TIndicesFM *>(w)->DiagnosisCommand(2); },
         QStringLiteral("UPDATE INDICES SET KOD_ALT = 'J45.9' WHERE ID_INDICES = %1"),
         "DELETE FROM INDICES WHERE ID_INDICES = %1", "SELECT COUNT(*) FROM INDICES WHERE ID_INDICES = %1", kDiagnosisDeleteChangedText},
        {"thesaurus: a section renamed", [&] { return thesaurusSection(QStringLiteral("Жалобы")); },
         thesaurusAt,
         [](QWidget *w) { triggerAction(w, QStringLiteral("acDelSection")); },
         QStringLiteral("UPDATE DH_TEZAURUS_TREE SET DISPLAY_NAME = 'Жалобы больного' WHERE ID_DH_TEZAURUS_TREE = %1"),
         "EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (%1)", "SELECT COUNT(*) FROM DH_TEZAURUS_TREE WHERE ID_DH_TEZAURUS_TREE = %1", kSectionDeleteChangedText},
        {"thesaurus: a value added to a section", [&] { return thesaurusSection(QStringLiteral("Анамнез")); },
         thesaurusAt,
         [](QWidget *w) { triggerAction(w, QStringLiteral("acDelSection")); },
         QStringLiteral("INSERT INTO DH_TEZAURUS_DATA (ID_DH_TEZAURUS_DATA, DH_TEZAURUS_TREE_ID, ELEM_DATA, NPP) "
                        "VALUES (GEN_ID(GEN_DH_TEZAURUS_DATA_ID, 1), %1, 'не курит', 10)"),
         "EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (%1)", "SELECT COUNT(*) FROM DH_TEZAURUS_TREE WHERE ID_DH_TEZAURUS_TREE = %1", kSectionDeleteChangedText},
    };
    for (const BookDelete &b : books) {
        for (const bool gone : {false, true}) {
            SCOPED_TRACE(std::string(b.book) + (gone ? ", deleted there" : ", changed there"));
            try {
                messages.clear();
                const int key = b.seed();
                // Opened before the other desk acts, so the command works from a row that is out
                // of date.
                const std::shared_ptr<QWidget> fm = b.open(key);
                if (gone)
                    otherDesk(QString::fromLatin1(b.remove).arg(key));
                else
                    otherDesk(b.change.arg(key));
                messages.queueAnswer(MessageButton::Yes);
                b.command(fm.get());
                const int stored = db().scalar(QString::fromLatin1(b.count).arg(key)).toInt();
                if (gone) {
                    EXPECT_EQ(stored, 0);
                    // Only the question has been shown. A row that is already gone satisfies the
                    // request, so it is not refused, unlike a rubric's delete, which reports the
                    // missing rubric.
                    EXPECT_EQ(messages.texts().size(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
                } else {
                    EXPECT_EQ(stored, 1);
                    // The question, and the refusal.
                    EXPECT_EQ(messages.texts().size(), 2) << messages.texts().join(QLatin1Char('|')).toStdString();
                    // value() gives an empty string when there is no second message, so a missing
                    // refusal shows as a failed comparison and not as an access past the end of
                    // the list.
                    EXPECT_EQ(messages.texts().value(1), text(b.refusal));
                }
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}
