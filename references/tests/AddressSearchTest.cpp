// The KLADR address dialog: texts after a choice, the prefix filter, the
// rows fetched once per run, the eight-case street filter, the street
// follow-up and the save button.
#include "references/TfmAddr.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "references/api/ReferenceLinks.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::ui::testkit;
using platform::db::ClientDataSet;

namespace {

// Drives the KLADR address dialog by focus, typing and Enter over a small set of regions,
// districts, localities and streets that SetUp stores afresh. Tests of the lower levels first take
// a region through chooseRegion, then move the focus down and check the texts, numbers and codes
// the dialog ends up with. The regions, localities and streets are datasets reached through static
// functions of TfmAddr, so dialogs share them, and a test that moves or filters them works on the
// same rows the dialog shows. The text forms are checked separately, without a dialog or database.
class AddressTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        // A code reads by position: two digits of region, three of district, three of city, three
        // of settlement, two more at the end. So 5000100200000 is region 50, district 001, city
        // 002, while 5000000100300 is settlement 003 of city 001 with no district.
        const std::pair<const char *, const char *> places[] = {
            {"7700000000000", "Москва|г"},       {"5000000000000", "Московская|обл"},
            {"5000100000000", "Балашихинский|р-н"}, {"5000000100000", "Балашиха|г"},
            {"5000100200000", "Купавна|г"},      {"5000000100300", "Никольское|п"},
            {"5000100000400", "Речицы|д"},       {"6100000000000", "Ростовская|обл"}};
        for (const auto &[code, what] : places) {
            const QStringList parts = QString::fromUtf8(what).split(QLatin1Char('|'));
            row(QStringLiteral("KLADR")).set(QStringLiteral("CODE"), QString::fromLatin1(code))
                .set(QStringLiteral("DISPLAY_NAME"), parts[0]).set(QStringLiteral("SOCR"), parts[1]).insert();
        }
        // The first 11 digits are the locality's, the next four the street's own number.
        // 50001002000000100 therefore lies in 50 001 002 000, which is "Купавна"; each of the four
        // streets belongs to a different locality, so a filter's result shows which level it used.
        const std::pair<const char *, const char *> streets[] = {
            {"50000001000000100", "Садовая"}, {"50000001003000100", "Советская"},
            {"50001002000000100", "Северная"}, {"50001000004000100", "Сосновая"}};
        for (const auto &[code, name] : streets)
            row(QStringLiteral("KLADRS")).set(QStringLiteral("CODE"), QString::fromLatin1(code))
                .set(QStringLiteral("DISPLAY_NAME"), QString::fromUtf8(name)).set(QStringLiteral("SOCR"), QStringLiteral("ул"))
                .insert();
    }
    void focus(QWidget *w)
    {
        // The events are processed at once so that whatever the dialog does on a focus change is
        // finished before the test goes on.
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    void type(QLineEdit *e, const QString &text)
    {
        focus(e);
        typeText(e, text);
    }
    QStringList streetNames()
    {
        // Walks the dialog's own shared dataset, so only rows passing its current filter are
        // returned, and the dataset is left at its end.
        QStringList out;
        ClientDataSet *s = TfmAddr::Streets();
        for (s->First(); !s->Eof(); s->Next())
            out << s->FieldByName(QStringLiteral("F_STREET_DNAME")).AsString();
        return out;
    }
    // A dialog shown and active, with the Moscow region chosen from the list.
    void chooseRegion(TfmAddr &fm, const QString &typed)
    {
        // The window has to be shown and active before a field can take the keyboard focus;
        // without it the typing below would not reach the region field as a user's does.
        fm.show();
        QApplication::setActiveWindow(&fm);
        QApplication::processEvents();
        type(fm.edRegion, typed);
        QTest::keyClick(fm.edRegion, Qt::Key_Return);
    }
};

TEST(AddressTexts, RegionDistrictAndLocalityForms)
{
    // The type goes before the name for "г" and "Респ" but after it for "обл", with a dot in each
    // of these forms.
    EXPECT_EQ(TfmAddr::RegionText(QStringLiteral("г"), QStringLiteral("Москва")), QStringLiteral("г. Москва"));
    EXPECT_EQ(TfmAddr::RegionText(QStringLiteral("Респ"), QStringLiteral("Адыгея")), QStringLiteral("Респ. Адыгея"));
    EXPECT_EQ(TfmAddr::RegionText(QStringLiteral("обл"), QStringLiteral("Ростовская")),
              QStringLiteral("Ростовская обл."));
    // A district's type follows the name and gets no dot. For a locality the hyphenated "г-к" is
    // set off by a space, while "рп" takes a dot and no space.
    EXPECT_EQ(TfmAddr::DistrictText(QStringLiteral("р-н"), QStringLiteral("Азовский")), QStringLiteral("Азовский р-н"));
    EXPECT_EQ(TfmAddr::LocalityText(QStringLiteral("г-к"), QStringLiteral("Анапа")), QStringLiteral("г-к Анапа"));
    EXPECT_EQ(TfmAddr::LocalityText(QStringLiteral("рп"), QStringLiteral("Томилино")), QStringLiteral("рп.Томилино"));
}

// Typing lists the regions whose name begins with the text; the choice shows
// the region with its type; typed text alone does not enable "Сохранить";
// a second showing in the run reads nothing from the database.
TEST_F(AddressTest, RegionIsChosenFromTheNamesBeginningWithTheTextAndFetchedOncePerRun)
{
    {
        // The inner block destroys this dialog before the second one is made, so what the second
        // finds already loaded has outlived its window.
        TfmAddr fm;
        fm.show();
        QApplication::setActiveWindow(&fm);
        QApplication::processEvents();
        // Capitals are typed on purpose: both "Москва" and "Московская" must match regardless of
        // case, hence two rows.
        type(fm.edRegion, QStringLiteral("МОС"));
        EXPECT_TRUE(fm.dbgForRegionData->isVisible());
        EXPECT_EQ(fm.dbgForRegionData->model()->rowCount(), 2);
        EXPECT_FALSE(fm.bSave->isEnabled());
        QTest::keyClick(fm.edRegion, Qt::Key_Return);
        EXPECT_EQ(fm.edRegion->text(), QStringLiteral("г. Москва"));
        EXPECT_EQ(fm.RegionNumber, 77);
        EXPECT_TRUE(fm.bSave->isEnabled());
        EXPECT_FALSE(fm.dbgForRegionData->isVisible());
    }
    ClientDataSet *regions = TfmAddr::Regions();
    // "Мосальск" begins with the typed "мос" too, so a second fetch would show three rows where
    // the kept dataset shows two.
    row(QStringLiteral("KLADR")).set(QStringLiteral("CODE"), QStringLiteral("7800000000000"))
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Мосальск")).set(QStringLiteral("SOCR"), QStringLiteral("г"))
        .insert();
    TfmAddr again;
    again.show();
    QApplication::setActiveWindow(&again);
    QApplication::processEvents();
    EXPECT_EQ(TfmAddr::Regions(), regions);
    EXPECT_TRUE(again.edRegion->text().isEmpty());
    EXPECT_FALSE(again.bSave->isEnabled());
    type(again.edRegion, QStringLiteral("мос"));
    EXPECT_EQ(again.dbgForRegionData->model()->rowCount(), 2) << "the new region was not fetched";
}

TEST_F(AddressTest, StreetFilterFollowsTheChosenLevelsAndTheLocalityCode)
{
    TfmAddr fm;
    chooseRegion(fm, QStringLiteral("Московская"));
    ASSERT_EQ(fm.RegionNumber, 50);
    focus(fm.edStreet); // loads the region's districts, localities and streets
    struct Case
    {
        // The district number and the locality number, put straight into the dialog's fields; the
        // code tells whether that locality number is a city's or a settlement's.
        int d, n;
        QString code, index;
        QStringList names;
    };
    // City 001 alone gives only "Садовая", although settlement 003 inside it has "Советская".
    // Localities 2 and 4 carry district 001 in their code, so they expect the same index and
    // street whether or not the district was chosen.
    const QVector<Case> cases{
        {0, 0, "", "STREET_REG_IND", {"Северная", "Советская", "Сосновая", "Садовая"}},
        {1, 0, "", "STREET_REG_DIST_IND", {"Северная", "Сосновая"}},
        {0, 1, "5000000100000", "STREET_REG_CITY_IND", {"Садовая"}},
        {0, 3, "5000000100300", "STREET_REG_CITY_IND", {"Советская"}},
        {0, 2, "5000100200000", "STREET_REG_DIST_CITY_IND", {"Северная"}},
        {0, 4, "5000100000400", "STREET_REG_DIST_NPUNKT_IND", {"Сосновая"}},
        {1, 4, "5000100000400", "STREET_REG_DIST_NPUNKT_IND", {"Сосновая"}},
        {1, 2, "5000100200000", "STREET_REG_DIST_CITY_IND", {"Северная"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.n << " " << c.code.toStdString());
        fm.DistNumber = c.d;
        fm.NPunktNumber = c.n;
        fm.NPunktCode = c.code;
        // All four names begin with this letter, so the text narrows nothing and the levels alone
        // decide the rows. It is set after the levels because the filter is checked as the text
        // change leaves it.
        fm.edStreet->setText(QStringLiteral("с"));
        EXPECT_EQ(TfmAddr::Streets()->IndexName(), c.index);
        // Both lists are sorted because the dataset's row order depends on the index in use, which
        // differs between cases.
        QStringList sorted = streetNames(), expected = c.names;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected);
        EXPECT_TRUE(fm.dbgStreets->isVisible());
        // Emptied so that the next case's identical text is a change again; a line edit does not
        // signal a text equal to the one it holds.
        fm.edStreet->clear();
    }
}

// A street picked from the whole region's list names its district and its
// locality; Enter in the street field chooses it.
TEST_F(AddressTest, StreetFromTheWholeRegionFillsDistrictAndLocality)
{
    TfmAddr fm;
    chooseRegion(fm, QStringLiteral("Московская"));
    focus(fm.edStreet);
    typeText(fm.edStreet, QStringLiteral("сев"));
    ASSERT_TRUE(fm.dbgStreets->isVisible());
    QTest::keyClick(fm.edStreet, Qt::Key_Return);
    EXPECT_FALSE(fm.dbgStreets->isVisible());
    EXPECT_EQ(fm.edStreet->text(), QStringLiteral("ул.Северная"));
    // The code holds all that the checks below expect: 50, then district 001, then city 002, whose
    // own 13-digit code is 5000100200000.
    EXPECT_EQ(fm.StreetCode, QStringLiteral("50001002000000100"));
    EXPECT_EQ(fm.edDist->text(), QStringLiteral("Балашихинский р-н"));
    EXPECT_EQ(fm.DistNumber, 1);
    EXPECT_EQ(fm.edNPunkt->text(), QStringLiteral("г.Купавна"));
    EXPECT_EQ(fm.NPunktCode, QStringLiteral("5000100200000"));
    EXPECT_EQ(fm.NPunktNumber, 2);

    const AddressChoice choice = fm.Choice();
    EXPECT_EQ(choice.regionNumber, 50);
    EXPECT_EQ(choice.localities, TfmAddr::Localities());
    // Erasing the locality drops its number and, by our choice, its code.
    focus(fm.edNPunkt);
    fm.edNPunkt->clear();
    EXPECT_EQ(fm.NPunktNumber, 0);
    EXPECT_TRUE(fm.NPunktCode.isEmpty());
}

TEST_F(AddressTest, LocalityChosenInADistrictGivesItsNumberCodeAndText)
{
    TfmAddr fm;
    chooseRegion(fm, QStringLiteral("Московская"));
    // Choosing a level moves the focus to the next one, from region to district, then locality,
    // then street; the test checks this hand-over after each choice.
    ASSERT_TRUE(fm.edDist->hasFocus());
    focus(fm.edDist);
    typeText(fm.edDist, QStringLiteral("бал"));
    QTest::keyClick(fm.edDist, Qt::Key_Return);
    EXPECT_EQ(fm.DistNumber, 1);
    ASSERT_TRUE(fm.edNPunkt->hasFocus());
    focus(fm.edNPunkt);
    // "Речицы" has zeros in the city digits and 004 in the settlement digits, so the expected
    // number 4 comes from the settlement part.
    typeText(fm.edNPunkt, QStringLiteral("реч"));
    QTest::keyClick(fm.edNPunkt, Qt::Key_Return);
    EXPECT_EQ(fm.edNPunkt->text(), QStringLiteral("д.Речицы"));
    EXPECT_EQ(fm.NPunktNumber, 4);
    EXPECT_EQ(fm.NPunktCode, QStringLiteral("5000100000400"));
    EXPECT_TRUE(fm.edStreet->hasFocus());
}

} // namespace
