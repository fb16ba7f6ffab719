// The user's patient filters: a first empty filter, the combined condition
// of the ticked ones handed to the main window, the copies of the
// administrator's set, and the refusals of a filter without name or
// condition.
#include "core/testing/DatamodTest.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "patients/TfmFilters.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using platform::db::DataSetState;

class PatientFiltersTest : public ConnectedDatamodTest
{
protected:
    void TearDown() override
    {
        PatientFilterText.clear();
        ConnectedDatamodTest::TearDown();
    }
    // Keys above the generator's first values.
    void addFilter(int id, int user, const QString &name, const QString &condition, int on)
    {
        platform::db::testing::RowBuilder(main(), QStringLiteral("MYFILTERS"))
            .set(QStringLiteral("ID"), 1000 + id)
            .set(QStringLiteral("NAME"), name)
            .set(QStringLiteral("TEXT_F"), condition)
            .set(QStringLiteral("ONOFF"), on)
            .set(QStringLiteral("USERID"), user)
            .insert();
    }
    // The dialog shown for user 7, as the main window opens it.
    std::unique_ptr<TfmFilters> open()
    {
        if (!dm)
            start();
        CurrentUser.ID = 7;
        auto fm = std::make_unique<TfmFilters>();
        fm->show();
        QApplication::processEvents();
        return fm;
    }
    QStringList items(const TfmFilters &fm)
    {
        QStringList out;
        for (int i = 0; i < fm.clbF->count(); ++i)
            out << fm.clbF->item(i)->text() + (fm.clbF->item(i)->checkState() == Qt::Checked ? "+" : "");
        return out;
    }
    void tick(TfmFilters &fm, int index, bool on)
    {
        fm.clbF->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

TEST_F(PatientFiltersTest, AUserWithoutFiltersStartsANewOneAndItIsStoredOnlyWhenComplete)
{
    auto fm = open();
    platform::db::ClientDataSet *filters = dm->dataSet(QStringLiteral("cdsFilter"));
    EXPECT_EQ(filters->State(), DataSetState::Insert);
    EXPECT_EQ(fm->clbF->count(), 0);
    EXPECT_GT(fm->lbFields->count(), 10); // the patient list's fields, an aid for the conditions

    const struct
    {
        const char *name;
        const char *condition;
        const char *message;
    } refused[] = {{"", "DISTRICT_KOD = 3", "Не задано название фильтра"},
                   {"Участок", "  ", "Не задано выражение фильтра"}};
    for (const auto &c : refused) {
        messages.clear();
        fm->edName->setText(QString::fromUtf8(c.name));
        fm->edText->setText(QString::fromUtf8(c.condition));
        EXPECT_FALSE(fm->acSaveExecute());
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS")), 0);
    }
    messages.clear();
    fm->edName->setText(QStringLiteral("Участок 3"));
    fm->edText->setText(QStringLiteral("DISTRICT_KOD = 3"));
    EXPECT_TRUE(fm->acSaveExecute());
    EXPECT_EQ(items(*fm), QStringList{QStringLiteral("Участок 3")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS WHERE USERID = 7 AND ONOFF = 0 AND "
                                   "NAME = 'Участок 3' AND TEXT_F = 'DISTRICT_KOD = 3'")),
              1);
}

// Esc drops a filter being typed; with nothing typed, before or after
// "Отменить", it closes the dialog.
TEST_F(PatientFiltersTest, EscDropsAFilterBeingTypedAndOtherwiseCloses)
{
    platform::db::ClientDataSet *filters = nullptr;
    {
        auto fm = open();
        filters = dm->dataSet(QStringLiteral("cdsFilter"));
        ASSERT_EQ(filters->State(), DataSetState::Insert);
        QTest::keyClick(fm->edName, Qt::Key_Escape); // the empty first filter
        EXPECT_FALSE(fm->isVisible());
        EXPECT_EQ(fm->result(), QDialog::Rejected);
    }
    auto fm = open();
    platform::ui::testkit::typeText(fm->edName, QStringLiteral("Участок"));
    QTest::keyClick(fm->edName, Qt::Key_Escape);
    EXPECT_TRUE(fm->isVisible());
    EXPECT_NE(filters->State(), DataSetState::Insert);
    QTest::keyClick(fm->edName, Qt::Key_Escape);
    EXPECT_FALSE(fm->isVisible());

    fm = open();
    platform::ui::testkit::typeText(fm->edText, QStringLiteral("DISTRICT_KOD = 3"));
    QTest::mouseClick(fm->bCancel, Qt::LeftButton);
    EXPECT_TRUE(fm->isVisible());
    QTest::keyClick(fm->edText, Qt::Key_Escape);
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS")), 0);
}

TEST_F(PatientFiltersTest, TickedConditionsJoinInTheirOrderAndReachTheMainWindowsFilter)
{
    addFilter(1, 7, QStringLiteral("Участок"), QStringLiteral("DISTRICT_KOD = 3"), 0);
    addFilter(2, 7, QStringLiteral("Женщины"), QStringLiteral("GENDER = 'Женский'"), 1);
    addFilter(3, 8, QStringLiteral("Чужой"), QStringLiteral("IS_AG = 1"), 1);
    auto fm = open();
    EXPECT_EQ(items(*fm), (QStringList{"Участок", "Женщины+"}));
    EXPECT_EQ(fm->edFilter->text(), QStringLiteral("GENDER = 'Женский'"));

    tick(*fm, 0, true);
    EXPECT_EQ(fm->edFilter->text(), QStringLiteral("DISTRICT_KOD = 3 and GENDER = 'Женский'"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS WHERE ID = 1001 AND ONOFF = 1")), 1);
    fm->close();
    EXPECT_EQ(PatientFilterText, QStringLiteral("DISTRICT_KOD = 3 and GENDER = 'Женский'"));

    // Unticking the last ticked ones empties the condition.
    fm = open();
    tick(*fm, 1, false);
    tick(*fm, 0, false);
    EXPECT_TRUE(fm->edFilter->text().isEmpty());
    fm->close();
    EXPECT_TRUE(PatientFilterText.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS WHERE USERID = 7 AND ONOFF = 1")), 0);

    // The delete is stored at once.
    fm = open();
    fm->clbF->setCurrentRow(0);
    fm->clbFClick(0);
    fm->acDelExecute();
    EXPECT_EQ(items(*fm), QStringList{QStringLiteral("Женщины")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS WHERE ID = 1001")), 0);
}

// The fields under their captions, the values a field holds, and a
// condition on a value nobody holds asked about before it is stored.
TEST_F(PatientFiltersTest, FieldsUnderTheirCaptionsAndTheValuesTheyHold)
{
    for (const auto &[idp, gender] : {std::pair{1, "Женский"}, {2, "Женский"}, {3, "Мужской"}})
        platform::db::testing::RowBuilder(main(), QStringLiteral("PATIENT"))
            .set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Пациент"))
            .set(QStringLiteral("GENDER"), QString::fromUtf8(gender))
            .insert();
    auto fm = open();
    const QList<QListWidgetItem *> gender = fm->lbFields->findItems(QStringLiteral("Пол — GENDER"), Qt::MatchExactly);
    ASSERT_EQ(gender.size(), 1);
    // A field the card has no caption for keeps its name.
    EXPECT_EQ(fm->lbFields->findItems(QStringLiteral("CHAR3X3"), Qt::MatchExactly).size(), 1);

    fm->lbFields->setCurrentItem(gender[0]);
    QStringList values;
    for (int i = 0; i < fm->lbValues->count(); ++i)
        values << fm->lbValues->item(i)->text();
    EXPECT_EQ(values, (QStringList{"'Женский'", "'Мужской'"})); // the commonest first

    // Double clicks write the condition with the stored value.
    fm->edName->setText(QStringLiteral("Женщины"));
    emit fm->lbFields->itemDoubleClicked(gender[0]);
    fm->edText->insert(QStringLiteral("= "));
    emit fm->lbValues->itemDoubleClicked(fm->lbValues->item(0));
    EXPECT_EQ(fm->edText->text(), QStringLiteral("GENDER = 'Женский'"));

    // A value nobody holds: asked, with the values held; "Нет" stores nothing.
    messages.clear();
    fm->edText->setText(QStringLiteral("(GENDER = 'Ж') and (IS_AG = 0)"));
    messages.queueAnswer(platform::ui::MessageButton::No);
    EXPECT_FALSE(fm->acSaveExecute());
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Ни у одного пациента поле «Пол» не равно 'Ж'.\r"
                                         "Хранимые значения: 'Женский', 'Мужской'.\rСохранить фильтр?")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS")), 0);
    // "Да" keeps it as typed; a held value asks nothing.
    messages.clear();
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    EXPECT_TRUE(fm->acSaveExecute());
    EXPECT_EQ(messages.texts().size(), 1);
    fm->acAddExecute();
    messages.clear();
    fm->edName->setText(QStringLiteral("Мужчины"));
    fm->edText->setText(QStringLiteral("GENDER = 'Мужской'"));
    EXPECT_TRUE(fm->acSaveExecute());
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS WHERE USERID = 7")), 2);
}

TEST_F(PatientFiltersTest, CopyingTwiceGivesTheAdministratorsSetTwiceUnticked)
{
    addFilter(1, 0, QStringLiteral("АГ"), QStringLiteral("IS_AG = 1"), 1);
    addFilter(2, 0, QStringLiteral("Умершие"), QStringLiteral("IS_DEAD = 1"), 0);
    addFilter(3, 7, QStringLiteral("Свой"), QStringLiteral("DISTRICT_KOD = 1"), 0);
    auto fm = open();
    fm->acCopyExecute();
    fm->acCopyExecute();
    EXPECT_EQ(items(*fm), (QStringList{"Свой", "АГ", "Умершие", "АГ", "Умершие"}));
    EXPECT_TRUE(fm->edFilter->text().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS WHERE USERID = 7 AND ONOFF = 0")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ID) FROM MYFILTERS")), 7);
    // The administrator's own set is left as it was.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MYFILTERS WHERE USERID = 0 AND ONOFF = 1")), 1);
}

} // namespace
