// The patient's privileges list.
#include "core/Registry.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "references/InitialValuePickers.h"
#include "references/TfmHasLg.h"
#include "references/api/ReferenceLinks.h"
#include "references/tests/ReferencesFixture.h"

#include <QLineEdit>

namespace {

// Checks which privilege codes TfmHasLg gathers for a patient, first through its static functions
// with fixed dates, then as a dialog over a test database. The database tests insert PATIENT and
// DISPENSARY rows and make cdsPatient stand on the patient before the dialog is built, because its
// constructor is told no patient. The last test reaches the same list through the Registry, once
// as a picker and once as a link that returns the codes.
TEST(PrivilegesRulesTest, UnderThreeStartsTheDayAfterThreeYearsBack)
{
    const QDate today(2026, 6, 15);
    const struct { QDate birthday; bool under; } cases[] = {
        {QDate(2023, 6, 15), false}, {QDate(2023, 6, 16), true}, {QDate(2023, 6, 14), false}, {QDate(), false},
    };
    // With today at 15.06.2026 the limit is 15.06.2023: a birthday on that day or earlier gives no
    // 923, one on the 16th does. A null birthday gives none either.
    for (const auto &c : cases)
        EXPECT_EQ(TfmHasLg::PrivilegeCodes(0, 0, {}, c.birthday, today).contains(923), c.under)
            << c.birthday.toString(Qt::ISODate).toStdString();
    // 2025 has no 29 February, so the date falls back to the 28th.
    EXPECT_EQ(TfmHasLg::ThreeYearsAgo(QDate(2028, 2, 29)), QDate(2025, 2, 28));
}

TEST(PrivilegesRulesTest, OnlyDispensaryCodesAreDeduplicated)
{
    // The two leading fives both stay. From the list, "5" is already present, the second "7"
    // repeats the first, and "ab" is no number, so only one 7 is added.
    EXPECT_EQ(TfmHasLg::PrivilegeCodes(5, 5, {QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("7"),
                                              QStringLiteral("ab")},
                                       QDate(1990, 1, 1), QDate(2026, 1, 1)),
              (QList<int>{5, 5, 7}));
}

class PrivilegesListTest : public ReferencesDbTest
{
protected:
    void patient(int idp, const QVariant &privilege, const QDate &birthday)
    {
        platform::db::testing::RowBuilder(db(), QStringLiteral("PATIENT"))
            .set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("PRIVILEGE_KOD"), privilege)
            .set(QStringLiteral("BIRTHDAY"), birthday)
            .insert();
    }
    void dispensary(int id, int idp, const QString &w1)
    {
        platform::db::testing::RowBuilder(db(), QStringLiteral("DISPENSARY"))
            .set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp).set(QStringLiteral("W1"), w1).insert();
    }
    // Reopening lets the dataset see rows inserted since it was opened. A failed ASSERT here
    // leaves only this helper, not the calling test.
    void current(int idp)
    {
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
    }
};

TEST_F(PrivilegesListTest, ListsThePatientsCodesWithNamesAndPicksOne)
{
    addElement(QStringLiteral("LGOTA"), 1, 10, QStringLiteral("Инвалид"));
    dm->dataSet(QStringLiteral("cdsLgota"))->Close();
    dm->dataSet(QStringLiteral("cdsLgota"))->Open();
    patient(1, 10, QDate::currentDate().addYears(-3).addDays(1));
    dispensary(1, 1, QStringLiteral("10"));
    dispensary(2, 1, QStringLiteral("20"));
    // Belongs to patient 2, so 30 must stay out of the list of patient 1.
    dispensary(3, 2, QStringLiteral("30"));
    current(1);
    QLineEdit ledKodlg;
    TfmHasLg fm(&ledKodlg);
    EXPECT_EQ(fm.Codes(), (QList<int>{10, 20, 923}));
    EXPECT_TRUE(fm.GridVisible());
    ASSERT_TRUE(fm.LocateCode(10));
    EXPECT_EQ(fm.DataSet()->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Инвалид"));
    EXPECT_FALSE(fm.LocateCode(30));
    ASSERT_TRUE(fm.LocateCode(20));
    fm.PickCurrent();
    EXPECT_EQ(ledKodlg.text(), QStringLiteral("20"));
    EXPECT_EQ(fm.result(), QDialog::Accepted);
}

TEST_F(PrivilegesListTest, APatientWithoutPrivilegesSeesTheNoticeAndNoGrid)
{
    patient(1, QVariant(), QDate::currentDate().addYears(-3));
    current(1);
    TfmHasLg fm;
    EXPECT_TRUE(fm.Codes().isEmpty());
    EXPECT_FALSE(fm.GridVisible());
    // Asks isHidden because the dialog is never shown, and isVisible would then be false for every
    // child.
    EXPECT_FALSE(fm.findChild<QWidget *>(QStringLiteral("lbNone"))->isHidden());
}

TEST_F(PrivilegesListTest, ThePrescriptionsReachTheListAsPickerAndAsCodes)
{
    patient(1, 10, QDate(1990, 1, 1));
    dispensary(1, 1, QStringLiteral("20"));
    current(1);
    Registry r;
    RegisterBookPickers(r);
    ASSERT_TRUE(r.HasPicker(QStringLiteral("DRUG_KOD")));
    const auto codes = r.Link(links::PatientPrivilegeCodes);
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes(), (QList<int>{10, 20}));
    // Has to be set up before Pick, which does not return until its modal dialog is closed.
    platform::ui::testkit::whenModal<TfmHasLg>([](TfmHasLg *fm) {
        fm->LocateCode(20);
        fm->PickCurrent();
    });
    const auto picked = r.Pick(QStringLiteral("HAS_LG"), nullptr);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->code, QStringLiteral("20"));
}

} // namespace
