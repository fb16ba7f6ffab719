// The drugs reference over a fresh database.
#include "references/TDrugsFM.h"
#include "references/TReferencesFM.h"
#include "references/tests/ReferencesFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using platform::db::ClientDataSet;
using platform::ui::MessageButton;
using platform::ui::testkit::findWidget;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Works the drugs window through its actions and exit handlers and compares the card, the messages
// and the DRUGS table. List and card share one window: acAddDrug or acEditDrug opens the card, and
// a successful save or acCancel leaves it, so a card still open after a refusal must be closed
// before the next addition. Rows are inserted before open(), and where an earlier window has
// already read the table, cdsDrugs is closed first so that it is read anew. drugs() queries the
// table directly, so it shows what was written and not what the dataset holds.
class DrugsBookTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        CurrentUser.REF_DRUG_EDIT = true;
    }
    // EditMode is set before show() so the window already comes up in that mode. The caller owns
    // the window, and it closes with the pointer's scope.
    std::unique_ptr<TDrugsFM> open(int editMode = 1)
    {
        auto fm = std::make_unique<TDrugsFM>();
        fm->EditMode = editMode;
        fm->show();
        return fm;
    }
    void addDrug(int id, int code, const QString &name, const QVariant &dateEnd = {}, const QString &group = {})
    {
        platform::db::testing::RowBuilder row(db(), QStringLiteral("DRUGS"));
        // FLAG_BK is 0 for these rows, while a drug saved from the card is expected to have 1. A
        // default dateEnd is a null value, so the drug has no exclusion date.
        row.set(QStringLiteral("ID_DRUGS"), id)
            .set(QStringLiteral("KOD_MINISTRY"), code)
            .set(QStringLiteral("DISPLAY_NAME"), name)
            .set(QStringLiteral("DATE_END"), dateEnd)
            .set(QStringLiteral("FLAG_BK"), 0);
        // Without a group the column is left out of the insert, which is not the same as storing
        // an empty string in it.
        if (!group.isEmpty())
            row.set(QStringLiteral("DRUG_GROUPS_NAME"), group);
        row.insert();
    }
    QStringList drugs()
    {
        QStringList out;
        // Each entry reads "code:name", such as "41:Аспирин". The order is by id, so expected
        // lists follow the order in which the rows were created.
        const auto rows = db().query(QStringLiteral("SELECT KOD_MINISTRY, DISPLAY_NAME FROM DRUGS ORDER BY ID_DRUGS"));
        for (int i = 0; i < rows.rows.size(); ++i)
            out << rows.value(i, QStringLiteral("KOD_MINISTRY")).toString() + QLatin1Char(':') +
                       rows.value(i, QStringLiteral("DISPLAY_NAME")).toString();
        return out;
    }
    static QLineEdit *edit(TDrugsFM *fm, const char *name)
    {
        return findWidget<QLineEdit>(fm, QString::fromLatin1(name));
    }
    // Fills the card's required fields.
    static void fillCard(TDrugsFM *fm, const QString &code, const QString &name)
    {
        // setText replaces earlier content, so the card can be refilled in a loop. The price is
        // not among the required fields; a card saved without one reads back as 0.
        edit(fm, "edKod")->setText(code);
        edit(fm, "edName")->setText(name);
        edit(fm, "edMnn")->setText(QStringLiteral("Paracetamolum"));
        edit(fm, "edLF")->setText(QStringLiteral("tabl."));
        edit(fm, "edDose")->setText(QStringLiteral("500 mg"));
    }
};

TEST_F(DrugsBookTest, FieldExitsMakeNumbersPositiveAndRefuseText)
{
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAddDrug"));
    // The price is parsed by the current locale, so the typed text has to use its separator:
    // "-12,5" or "-12.5", depending on where the test runs.
    const QString dot = QLocale().decimalPoint();
    // A null message means the value is accepted. A leading minus is dropped (-5 becomes 5) and
    // zero is allowed, while refused text stays in the field as typed for the user to correct.
    const struct { const char *field; QString typed; QString after; const char *message; } cases[] = {
        {"edKod", QStringLiteral("-5"), QStringLiteral("5"), nullptr},
        {"edKod", QStringLiteral("0"), QStringLiteral("0"), nullptr},
        {"edKod", QStringLiteral("5x"), QStringLiteral("5x"), "Код должен быть числом"},
        {"edPrice", QStringLiteral("-12") + dot + QStringLiteral("5"), QStringLiteral("12") + dot + QStringLiteral("5"), nullptr},
        {"edPrice", QStringLiteral("0"), QStringLiteral("0"), nullptr},
        {"edPrice", QStringLiteral("дорого"), QStringLiteral("дорого"), "Цена должна быть числом"},
    };
    for (const auto &c : cases) {
        messages.clear();
        edit(fm.get(), c.field)->setText(c.typed);
        // setText moves no focus, so the exit handlers are called directly; their result says
        // whether the value was accepted.
        const bool accepted = QLatin1String(c.field) == QLatin1String("edKod") ? fm->edKodExit() : fm->edPriceExit();
        EXPECT_EQ(accepted, c.message == nullptr) << c.typed.toStdString();
        EXPECT_EQ(edit(fm.get(), c.field)->text(), c.after) << c.typed.toStdString();
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    }
}

TEST_F(DrugsBookTest, AddingProposesTheNextCodeAndSavesTheCard)
{
    {
        auto fm = open();
        triggerAction(fm.get(), QStringLiteral("acAddDrug"));
        EXPECT_EQ(edit(fm.get(), "edKod")->text(), QString()) << "an empty book proposes no code";
        triggerAction(fm.get(), QStringLiteral("acCancel"));
    }
    addDrug(1, 41, QStringLiteral("Аспирин"));
    // The first window read the table while it was empty. Closing the dataset lets the next window
    // see the new row, from which 42 is proposed as 41 + 1.
    dm->dataSet(QStringLiteral("cdsDrugs"))->Close();
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAddDrug"));
    EXPECT_EQ(edit(fm.get(), "edKod")->text(), QStringLiteral("42"));
    // The name is left empty so that leaving the MNN field has something to fill: it puts the MNN
    // into both the name and the trade name.
    fillCard(fm.get(), QStringLiteral("42"), QString());
    fm->edMnnExit();
    EXPECT_EQ(edit(fm.get(), "edName")->text(), QStringLiteral("Paracetamolum"));
    EXPECT_EQ(edit(fm.get(), "edTrade")->text(), QStringLiteral("Paracetamolum"));
    findWidget<QPushButton>(fm.get(), QStringLiteral("btnSave"))->click();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_FALSE(fm->CardShown());
    EXPECT_EQ(drugs(), (QStringList{QStringLiteral("41:Аспирин"), QStringLiteral("42:Paracetamolum")}));
    // The group and the price were never entered and read back as 0, while FLAG_BK is set to 1
    // without the user doing anything.
    const auto row = db().query(QStringLiteral("SELECT FLAG_BK, DRUG_GROUPS_KOD, REF_PRICE FROM DRUGS WHERE KOD_MINISTRY = 42"));
    EXPECT_EQ(row.value(0, QStringLiteral("FLAG_BK")).toInt(), 1);
    EXPECT_EQ(row.value(0, QStringLiteral("DRUG_GROUPS_KOD")).toInt(), 0);
    EXPECT_EQ(row.value(0, QStringLiteral("REF_PRICE")).toDouble(), 0.0);
}

TEST_F(DrugsBookTest, MissingCardFieldsStopTheSaveWithTheCardOpen)
{
    auto fm = open();
    const struct { const char *cleared; const char *message; } cases[] = {
        {"edKod", "Не проставлен код лекарства"},
        {"edMnn", "Не введено МНН"},
        {"edLF", "Нет лекарственной формы"},
        {"edDose", "Не указана дозировка"},
    };
    triggerAction(fm.get(), QStringLiteral("acAddDrug"));
    for (const auto &c : cases) {
        messages.clear();
        // Every round refills the whole card and then blanks one field, so a single field is
        // missing each time and one message is expected. Two spaces are used because blanks alone
        // must count as empty.
        fillCard(fm.get(), QStringLiteral("7"), QStringLiteral("Парацетамол"));
        edit(fm.get(), c.cleared)->setText(QStringLiteral("  "));
        fm->acSaveExecute();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(fm->CardShown());
    }
    EXPECT_TRUE(drugs().isEmpty());
    triggerAction(fm.get(), QStringLiteral("acCancel"));
    EXPECT_EQ(fm->DataSet()->RecordCount(), 0) << "cancelling the addition drops its row";
}

TEST_F(DrugsBookTest, SameNameIsRefusedWithTheSameCodeOrNoCode)
{
    addDrug(1, 5, QStringLiteral("Аспирин"));
    auto fm = open();
    // With the same name, an equal code is refused and so is an empty one; a different code (6
    // beside 5) makes it another drug. The accepted case comes last, so the refusals are judged
    // against the seeded row alone.
    const struct { const char *code; bool refused; } cases[] = {{"5", true}, {"", true}, {"6", false}};
    for (const auto &c : cases) {
        messages.clear();
        triggerAction(fm.get(), QStringLiteral("acAddDrug"));
        fillCard(fm.get(), QString::fromLatin1(c.code), QStringLiteral("Аспирин"));
        fm->acSaveExecute();
        if (c.refused) {
            EXPECT_EQ(messages.texts(),
                      QStringList{QStringLiteral("Лекарство с такими названием и кодом уже есть в справочнике")})
                << c.code;
            // The refused save has left the card open, so it is cancelled before the next round
            // adds again.
            triggerAction(fm.get(), QStringLiteral("acCancel"));
        } else {
            EXPECT_EQ(messages.texts(), QStringList()) << c.code;
        }
    }
    EXPECT_EQ(drugs(), (QStringList{QStringLiteral("5:Аспирин"), QStringLiteral("6:Аспирин")}));
}

TEST_F(DrugsBookTest, AFailedSaveKeepsTheCardAndTheNextSaveAddsOneRow)
{
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAddDrug"));
    fillCard(fm.get(), QStringLiteral("7"), QStringLiteral("Парацетамол"));
    // The price passes the check for required fields and fails only when it is converted to a
    // number, that is, after the save has begun. The exit handler that would have caught it is not
    // called here.
    edit(fm.get(), "edPrice")->setText(QStringLiteral("дёшево"));
    fm->acSaveExecute();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка 2 при сохранении лекарства:\rEConvertError  ")));
    EXPECT_TRUE(fm->CardShown());
    // The unfinished row is dropped while the card stays open. The second save therefore has to
    // add its row afresh, and the count of one at the end shows that no leftover was kept beside
    // it.
    EXPECT_EQ(fm->DataSet()->RecordCount(), 0);
    messages.clear();
    edit(fm.get(), "edPrice")->setText(QStringLiteral("10"));
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(drugs(), QStringList{QStringLiteral("7:Парацетамол")});
    EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
}

TEST_F(DrugsBookTest, ChangingWritesTheRowBack)
{
    addDrug(1, 5, QStringLiteral("Аспирин"));
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acEditDrug"));
    EXPECT_EQ(edit(fm.get(), "edKod")->text(), QStringLiteral("5"));
    // Code and name change together, so a single row "9:Аспирин С" afterwards proves that the old
    // row was updated and not joined by a second one.
    fillCard(fm.get(), QStringLiteral("9"), QStringLiteral("Аспирин С"));
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(drugs(), QStringList{QStringLiteral("9:Аспирин С")});
}

TEST_F(DrugsBookTest, ExclusionAndGroupFiltersIncludingAnApostrophe)
{
    addDrug(1, 1, QStringLiteral("Аспирин"), {}, QStringLiteral("Анальгетики"));
    addDrug(2, 2, QStringLiteral("Витамин А"), {}, QStringLiteral("Витамины 'А'"));
    addDrug(3, 3, QStringLiteral("Старый"), QDate::currentDate().addDays(-10), QStringLiteral("Витамины 'А'"));
    addDrug(4, 4, QStringLiteral("Будущий"), QDate::currentDate().addDays(10));
    auto fm = open();
    ClientDataSet *ds = fm->DataSet();
    // Старый ended ten days ago and Будущий ends ten days from now; both are hidden, because
    // having a date is enough.
    EXPECT_EQ(ds->RecordCount(), 2) << "drugs with any exclusion date are hidden";
    triggerAction(fm.get(), QStringLiteral("acExclusionFilter"));
    EXPECT_EQ(ds->RecordCount(), 4);
    // The drugs above carry only the group's name, not its code, so the filter has to match by
    // name. The apostrophes in it must survive being placed in the filter expression.
    platform::db::testing::RowBuilder(db(), QStringLiteral("DRUG_GROUPS"))
        .set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3).set(QStringLiteral("NAME"), QStringLiteral("Витамины 'А'"))
        .insert();
    whenModal<TReferencesFM>([](TReferencesFM *picker) {
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Группы лекарств"));
        ASSERT_TRUE(picker->DataSet()->Locate(QStringLiteral("F_KOD"), 3));
        picker->acSelectExecute();
    });
    triggerAction(fm.get(), QStringLiteral("acGroupDrugsFilter"));
    // Витамин А and Старый are left: the excluded drug still counts, since the exclusion filter
    // was switched off just before.
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_TRUE(findWidget<QCheckBox>(fm.get(), QStringLiteral("cbFilter"))->isChecked());
    // Unticking removes the group filter only. Four rows and not two show that the excluded drugs
    // remain visible.
    findWidget<QCheckBox>(fm.get(), QStringLiteral("cbFilter"))->click();
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(DrugsBookTest, DeletionIsRefusedForPrescribedDrugsAndAsksOtherwise)
{
    addDrug(1, 5, QStringLiteral("Аспирин"));
    addDrug(2, 6, QStringLiteral("Бисопролол"));
    addDrug(3, 7, QStringLiteral("Цитрамон"));
    platform::db::testing::RowBuilder(db(), QStringLiteral("PATIENT")).set(QStringLiteral("IDP"), 1).insert();
    // The drugs have ids 1 to 3 and codes 5 to 7, so both usages are found by code. That holds for
    // AG_DRUGS as well, although its column is called DRUG_ID.
    platform::db::testing::RowBuilder(db(), QStringLiteral("RECEPTS"))
        .set(QStringLiteral("ID_RECEPTS"), 1).set(QStringLiteral("PATIENT_ID"), 1).set(QStringLiteral("DRUG_KOD"), 5).insert();
    platform::db::testing::RowBuilder(db(), QStringLiteral("AG_DRUGS"))
        .set(QStringLiteral("ID_AG_DRUGS"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("DRUG_ID"), 6)
        .set(QStringLiteral("DRUG_FROM_DOCTOR"), 0).insert();
    auto fm = open();
    const struct { int code; const char *message; } cases[] = {
        {5, "Это лекарство присутствует в льготных рецептах.\r\rУдаление невозможно."},
        {6, "Это лекарство присутствует в лекарствах гипертоников.\r\rУдаление невозможно."},
        {7, "Вы действительно хотите удалить \"Цитрамон\" ?"},
    };
    for (const auto &c : cases) {
        messages.clear();
        // Only the unused drug leads to a question, so an answer is queued for it alone; the other
        // two are refused without asking.
        if (c.code == 7)
            messages.queueAnswer(MessageButton::Yes);
        ASSERT_TRUE(fm->DataSet()->Locate(QStringLiteral("KOD_MINISTRY"), c.code));
        fm->acDelDrugExecute();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_EQ(drugs(), (QStringList{QStringLiteral("5:Аспирин"), QStringLiteral("6:Бисопролол")}));
}

// Needs no database, as the rule depends on two dates. For 10 March, a drug excluded on the 9th is
// painted, one excluded on the 10th is not yet, and one without a date is not. The list's filter
// is stricter and hides a drug as soon as it has a date.
TEST(DrugsPaintTest, ExclusionColoursStartTheDayAfterTheDate)
{
    const QDate today(2026, 3, 10);
    EXPECT_FALSE(TDrugsFM::PaintedExcluded(today, today));
    EXPECT_TRUE(TDrugsFM::PaintedExcluded(today.addDays(-1), today));
    EXPECT_FALSE(TDrugsFM::PaintedExcluded(QDate(), today));
}

} // namespace
