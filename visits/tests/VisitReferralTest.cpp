// The visit page's referral, external cause, federal organisation, price,
// policy, appeal and emergency fields, headless over patient 1's visit 10.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "visits/VisitCommandRules.h"
#include "visits/VisitWidgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

using namespace visits::testing;

namespace {

// The next number is one more than the larger of the two tables' highest numbers. An absent number
// counts as nothing, and a number whose lookup failed is ignored even when a value came with it.
TEST(VisitCommandRulesTest, NextReferralNumber)
{
    const struct
    {
        std::optional<qint64> visits;
        bool visitsFailed;
        std::optional<qint64> services;
        bool servicesFailed;
        // Expected result. With visits at 41 and services at 57 it is 58. With 41 from a failed
        // lookup and no services it is 1, and with 90 beside a failed 3 it is 91.
        qint64 next;
    } cases[] = {{41, false, 57, false, 58}, {{}, false, {}, false, 1}, {41, false, {}, false, 42},
                 {{}, false, 57, false, 58}, {41, true, {}, false, 1},  {{}, false, {}, true, 1},
                 {90, false, 3, true, 91}};
    for (const auto &c : cases)
        EXPECT_EQ(visits::NextReferralNumber(c.visits, c.visitsFailed, c.services, c.servicesFailed), c.next);
}

// The code loses its surrounding blanks and its closing dot before it is compared or looked up, so
// a lone dot becomes an empty code, meaning no cause given.
TEST(VisitCommandRulesTest, ExternalCauseCodeAndRange)
{
    EXPECT_EQ(visits::ExternalCauseCode(QStringLiteral(" X59. ")), QStringLiteral("X59"));
    EXPECT_EQ(visits::ExternalCauseCode(QStringLiteral(".")), QString());
    const struct
    {
        // The accepted codes run from V01 to Y89.9. Y90 is the first case past the upper end,
        // while T14.0 and Z99.9 lie on either side of the letters V to Y.
        const char *code;
        bool in;
    } cases[] = {{"W19", true}, {"Y89.9", true}, {"V01", true}, {"T14.0", false}, {"Z99.9", false}, {"Y90", false}};
    for (const auto &c : cases)
        EXPECT_EQ(visits::ExternalCauseInRange(QString::fromLatin1(c.code)), c.in) << c.code;
}

// Runs the editor window over the base fixture's data module. A test first calls prepare, which
// fills the database and opens the window on visit 10, then drives the widgets and reads the
// outcome from the widgets, the visit dataset and the recorded messages.
class VisitReferralTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;
    // The day given to rows that must fall in the current year's referral series.
    const QDate thisYear = QDate(QDate::currentDate().year(), 1, 15);

    // A test may end with the visit still in edit, so the edit is cancelled first. The window goes
    // next, while the data module it works on still exists, and the base clean-up comes last.
    void TearDown() override
    {
        if (dm && dm->cdsVisit->Active() && dm->cdsVisit->State() != platform::db::DataSetState::Browse)
            dm->cdsVisit->Cancel();
        w.reset();
        VisitEditorTest::TearDown();
    }

    // The order matters: the rows, including those added by the callback, must be stored before
    // the patient is opened and the editor reads them. Rows a test inserts later are seen only by
    // code that queries the database again.
    void prepare(const std::function<void()> &more = {})
    {
        addBooks();
        addVisit(10, 1, QDate(2024, 3, 5));
        if (more)
            more();
        openPatient();
        w = showEditor();
        goToVisit(10);
    }

    ClientDataSet &visit() { return *dm->cdsVisit; }

    // Stores another visit under handle 9, apart from visit 10's handle 1. In these tests only
    // direction 1 counts towards the next number.
    void referral(int idv, const QString &number, int dir, const QDate &date)
    {
        addVisit(idv, 9, date, [&](VisitRow &v) {
            v.set(QStringLiteral("NAPR_NUM"), number).set(QStringLiteral("NAPRDIR"), dir);
        });
    }
    // Stores a referral number on a service instead of a visit. The flag works the other way round
    // here: a row with P_DIRECT 0 counts and one with 1 does not.
    void serviceReferral(int ids, const QString &number, int direct)
    {
        row(QStringLiteral("SERVICES")).set(QStringLiteral("IDS"), ids).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DATEN"), thisYear).set(QStringLiteral("NAPR_NUM"), number)
            .set(QStringLiteral("P_DIRECT"), direct).insert();
    }

    // The other clinic typed into a new visit.
    void typeOtherClinic(const QString &text)
    {
        // Visit 10 is already stored, so the new-visit state is set by hand. The referral number
        // is expected to be given in that state.
        w->NewVisitPending = true;
        // Several calls in one test share the same edit, so it is started only when none is open.
        if (visit().State() == platform::db::DataSetState::Browse)
            visit().Edit();
        w->edDBAnotherLPU->setText(text);
        w->edDBAnotherLPUChange();
    }
};

// Of the visits only 41 qualifies: the others fail on text, direction or year. Of the services 57
// qualifies and 70 does not, so the number is 57 + 1 = 58.
TEST_F(VisitReferralTest, NewVisitNumbersItsReferralAfterBothTables)
{
    prepare([&] {
        referral(20, QStringLiteral("41"), 1, thisYear);
        referral(21, QStringLiteral("12А"), 1, thisYear);        // typed by hand: ignored
        referral(22, QStringLiteral("99"), 0, thisYear);         // another direction
        referral(23, QStringLiteral("500"), 1, thisYear.addYears(-1));
        serviceReferral(1, QStringLiteral("57"), 0);
        serviceReferral(2, QStringLiteral("70"), 1);
    });
    // A new visit of this year: the series of the visit's own year.
    visit().Edit();
    // prepare dated the visit 5 March 2024, so the date has to move to the current year before the
    // clinic is typed, because the number is worked out at that moment.
    visit().FieldByName(QStringLiteral("F_DATE_VISIT")).SetAsDate(thisYear);
    typeOtherClinic(QStringLiteral("12"));
    EXPECT_EQ(w->ReferralNumber, 58);
    EXPECT_EQ(w->edNapr->text(), QStringLiteral("58"));
    EXPECT_EQ(visit().FieldByName(QStringLiteral("NAPR_NUM")).AsString(), QStringLiteral("58"));
    EXPECT_TRUE(w->edNapr->isVisible());
    EXPECT_TRUE(w->edOtdel->isVisible());

    // Only the visits' number, then none at all.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SERVICES"));
    // With no services left the visits' 41 decides, giving 42. The 58 given a moment ago exists
    // only in the unsaved edit and does not raise the result.
    typeOtherClinic(QStringLiteral("123"));
    EXPECT_EQ(w->ReferralNumber, 42);
    // Visit 10 is kept because it is the one being edited. Its stored row has no referral number,
    // so the series starts again at 1.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM VISITS WHERE IDV <> 10"));
    typeOtherClinic(QStringLiteral("1234"));
    EXPECT_EQ(w->ReferralNumber, 1);
}

TEST_F(VisitReferralTest, OtherClinicMustBeANumberAndClearingHidesTheReferral)
{
    prepare();
    typeOtherClinic(QStringLiteral("1a"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не цифра!")});
    messages.clear();

    // A valid clinic comes first, so that there is a referral number and a department for the
    // clearing to remove.
    typeOtherClinic(QStringLiteral("7"));
    w->edOtdel->setText(QStringLiteral("3"));
    // The department is put into both the widget and the dataset field, as the checks below expect
    // clearing to empty each of them.
    visit().FieldByName(QStringLiteral("OTDEL")).SetAsInteger(3);
    typeOtherClinic(QString());
    EXPECT_FALSE(w->edNapr->isVisible());
    EXPECT_FALSE(w->edOtdel->isVisible());
    EXPECT_TRUE(w->edOtdel->text().isEmpty());
    EXPECT_TRUE(w->edNapr->text().isEmpty());
    // The fields must become null, not 0 or an empty text, so that no leftover referral is stored
    // with the visit.
    EXPECT_TRUE(visit().FieldByName(QStringLiteral("OTDEL")).IsNull());
    EXPECT_TRUE(visit().FieldByName(QStringLiteral("NAPR_NUM")).IsNull());
}

// Each exit handler returns whether the code was accepted. A found code puts its name in the
// field's tooltip, and a missing one reports a message.
TEST_F(VisitReferralTest, ProfileAndFederalOrganisationAreLookedUp)
{
    prepare([&] {
        row(QStringLiteral("PROFILK")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Кардиология")).insert();
        row(QStringLiteral("MOFED")).set(QStringLiteral("KOD"), QStringLiteral("770001"))
            .set(QStringLiteral("NAMEK"), QStringLiteral("ГКБ 1")).set(QStringLiteral("NAMEP"), QStringLiteral("ГКБ 1"))
            .insert();
    });
    // The profile has ID 1 but KOD 3, so finding it by 3 shows that the lookup goes by KOD.
    w->edOtdel->setText(QStringLiteral("3"));
    EXPECT_TRUE(w->edOtdelExit());
    EXPECT_EQ(w->edOtdel->toolTip(), QStringLiteral("Кардиология"));
    // The tooltip still holds the name found for 3, and the failed lookup has to remove it, or the
    // wrong name would stay beside code 4.
    w->edOtdel->setText(QStringLiteral("4"));
    EXPECT_FALSE(w->edOtdelExit());
    EXPECT_TRUE(w->edOtdel->toolTip().isEmpty());
    w->edLPUfed->setText(QStringLiteral("770001"));
    EXPECT_TRUE(w->edLPUfedExit());
    EXPECT_EQ(w->edLPUfed->toolTip(), QStringLiteral("ГКБ 1"));
    w->edLPUfed->setText(QStringLiteral("770002"));
    EXPECT_FALSE(w->edLPUfedExit());
    w->edNapr->clear();
    EXPECT_FALSE(w->edNaprExit());
    // One message for each of the three refusals, in the order they happened; the two successful
    // lookups added none.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Такой код отсутствует в справочнике"),
                                             QStringLiteral("Код MO не найден в справочнике"),
                                             QStringLiteral("Не задан номер направления")}));
    messages.clear();
}

// Purposes 1 and 2 both bring a message but differ in what happens to the mark: purpose 1 sets it
// back to index 0, purpose 2 leaves it as chosen.
TEST_F(VisitReferralTest, EmergencyMarkOnlyForPurposeFour)
{
    prepare();
    visit().Edit();
    w->edDBVisitPurpose->setText(QStringLiteral("1"));
    w->rgExtr->setCurrentIndex(1);
    w->rgExtrClick();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Для цели в \"неотложной форме\" отметка экстренной помощи не ставится!")});
    EXPECT_EQ(w->rgExtr->currentIndex(), 0);
    messages.clear();

    w->edDBVisitPurpose->setText(QStringLiteral("2"));
    // The mark is chosen again because the refusal for purpose 1 has just reset it.
    w->rgExtr->setCurrentIndex(1);
    w->rgExtrClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Экстренная помощь ставится только для цели \"4\"!")});
    EXPECT_EQ(w->rgExtr->currentIndex(), 1);
    messages.clear();

    // The mark is still at index 1 from the step before, so this click checks a set mark with
    // purpose 4.
    w->edDBVisitPurpose->setText(QStringLiteral("4"));
    w->rgExtrClick();
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The range is enforced on codes found in the book. Q99 is outside it but absent from the book, so
// it only brings the not-found message and the exit is accepted.
TEST_F(VisitReferralTest, ExternalCauseRange)
{
    prepare([&] {
        int id = 60;
        for (const char *code : {"W19", "Y89.9", "T14.0", "Z99.9", "X59"})
            row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), id++).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Причина ") + QString::fromLatin1(code))
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code)).insert();
    });
    const struct
    {
        const char *text;
        bool accepted;
        // Null means that no message is expected.
        const char *message;
        // The cause's name expected beside the field. It is shown even for a refused code such as
        // T14.0, and is emptied for an unknown or empty one.
        const char *label;
    } cases[] = {{"W19", true, nullptr, "Причина W19"},
                 {"Y89.9", true, nullptr, "Причина Y89.9"},
                 {"X59.", true, nullptr, "Причина X59"},
                 {"T14.0", false, "Недопустимый код МКБ", "Причина T14.0"},
                 {"Z99.9", false, "Недопустимый код МКБ", "Причина Z99.9"},
                 {"Q99", true, "Такой код отсутствует в справочнике", ""},
                 {".", true, nullptr, ""}};
    for (const auto &c : cases) {
        // The same window serves all cases, so each one also shows that the label of the case
        // before is replaced.
        w->edMKB->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(w->edMKBExit(), c.accepted) << c.text;
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.text;
        EXPECT_EQ(w->laPrich->text(), QString::fromUtf8(c.label)) << c.text;
        messages.clear();
    }
}

TEST_F(VisitReferralTest, PriceAndPolicyByDoubleClickAppealKindByChoice)
{
    prepare([&] {
        // The policy columns are written before the patient is opened, since the double click
        // further down copies them into the visit.
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET COMPANY_KOD = 5, POLICY_SERIA = 'ЕП', POLICY_NUM = '7777', "
                                      "VPOLICY = 'Новый ОМС', POLICE_DATE_BEGIN = '2021-06-01' WHERE IDP = 1"));
    });
    // No tariff exists yet, so the price becomes 0. The null check shows that this zero is really
    // stored and not just an empty field read as a number.
    QTest::mouseDClick(w->edCost, Qt::LeftButton);
    EXPECT_EQ(visit().FieldByName(QStringLiteral("COST")).AsFloat(), 0.0);
    EXPECT_FALSE(visit().FieldByName(QStringLiteral("COST")).IsNull());
    // Dated before the visit's 5 March 2024. It is added after the first click, so the second one
    // must query the tariffs again to find 350.5.
    row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), 1).set(QStringLiteral("OTD"), 99).set(QStringLiteral("WID"), 4)
        .set(QStringLiteral("SPEC"), 11).set(QStringLiteral("DATEP"), QDate(2024, 1, 1)).set(QStringLiteral("MTR"), 350.5)
        .insert();
    QTest::mouseDClick(w->edCost, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(visit().FieldByName(QStringLiteral("COST")).AsFloat(), 350.5);

    QTest::mouseDClick(w->edDBPoliceNumber, Qt::LeftButton);
    EXPECT_EQ(visit().FieldByName(QStringLiteral("F_INSUR_COMPANY_KOD")).AsInteger(), 5);
    EXPECT_EQ(visit().FieldByName(QStringLiteral("F_POLUS_SERIA")).AsString(), QStringLiteral("ЕП"));
    EXPECT_EQ(visit().FieldByName(QStringLiteral("F_POLUS_NUMBER")).AsString(), QStringLiteral("7777"));
    EXPECT_EQ(visit().FieldByName(QStringLiteral("F_CARE_GENDER")).AsString(), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(visit().FieldByName(QStringLiteral("DATE_POL")).AsDate(), QDate(2021, 6, 1));
    // The date widget has to follow the field, otherwise the page would go on showing the old
    // policy date.
    EXPECT_EQ(w->dteDatPol->value().toDate(), QDate(2021, 6, 1));

    w->cbObr->setCurrentIndex(1);
    w->cbObrChange();
    EXPECT_EQ(visit().FieldByName(QStringLiteral("F_LIST_VN_ID")).AsInteger(), 1);
    // Delete removes the choice, and the field then holds -1, the index of an empty combo box, not
    // null.
    w->cbObrKeyDown(Qt::Key_Delete);
    EXPECT_EQ(w->cbObr->currentIndex(), -1);
    EXPECT_EQ(visit().FieldByName(QStringLiteral("F_LIST_VN_ID")).AsInteger(), -1);
}

} // namespace
