/*
 * Checks how the TfmIssl dialog moves eighteen dates between its fields and the visit's
 * DOCTOR_INFO text, where slots follow one another at ten characters apiece. A test first sets the
 * database rows and the purpose and doctor members, then calls open(), which rereads the datasets
 * and builds the form anew. Saving leaves the text in the visit dataset's pending edit, so saved()
 * reads it there and a test cancels the edit to get back to the stored row.
 * RememberedInvestigations is shared between forms and outlives them, which lets one opening hand
 * its dates to the next.
 */
#include "outpatient/TfmIssl.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "visits/api/VisitEditorLinks.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using core::testing::PatientRow;
using core::testing::VisitRow;
using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

const QDate kVisitDay(2024, 3, 5);
const QDate kFluo(2023, 11, 20);
// The empty date field's ten characters.
const QString kEmpty = QStringLiteral("  .  .    ");

// Gives ten characters, exactly one slot: day(7) is "07.02.2024". February keeps these dates
// distinct from the March visit date and from kFluo, so a failed comparison shows which source a
// slot took.
QString day(int d)
{
    return QDate(2024, 2, d).toString(QStringLiteral("dd.MM.yyyy"));
}

// Slot k holds 2024-02-k.
QString numberedText()
{
    QString text;
    // Eighteen slots give 180 characters, and slot k starts at offset 10 * (k - 1), so slot 3
    // starts at 20.
    for (int k = 1; k <= TfmIssl::kSlots; ++k)
        text += day(k);
    return text;
}

class IsslTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before the rows are used.
        if (HasFatalFailure())
            return;
        // Both are globals; a value left by an earlier test would, for one, enable bSet in a form
        // that should have nothing to put in.
        RememberedInvestigations.clear();
        KsgOperationScheme.clear();
        patient(QStringLiteral("Женский"), QDate(1979, 1, 10), QDate());
        VisitRow(rows(), 10, 1).handle(10).date(kVisitDay).insert();
        start();
        // The lambda captures this and reads purpose and doctor when it is called, so a test
        // changes the members and reopens the form without setting the link again. Other controls
        // answer with an empty string.
        registry().SetLink(links::VisitEditorText, [this](const QString &control, bool) {
            if (control == QLatin1String("edDBVisitPurpose"))
                return purpose;
            if (control == QLatin1String("edKodDoctor"))
                return doctor;
            if (control == QLatin1String("dteDBVisitDate"))
                return kVisitDay.toString(QStringLiteral("dd.MM.yyyy"));
            return QString();
        });
    }
    void TearDown() override
    {
        // The form was built on *dm, so it is destroyed before the base class tears down.
        w.reset();
        RememberedInvestigations.clear();
        KsgOperationScheme.clear();
        DatamodTest::TearDown();
    }

    // Inserts patient 1 on the first call and updates the row afterwards, so a test can change sex
    // and age between openings. An invalid fluo date is stored as NULL.
    void patient(const QString &gender, const QDate &birthday, const QDate &fluo)
    {
        if (count(QStringLiteral("select count(*) from PATIENT where IDP = 1")) == 0)
            PatientRow(rows(), 1).name(QStringLiteral("Сидорова"), QStringLiteral("Анна")).insert();
        platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set GENDER = ?, BIRTHDAY = ?, DATE_FLUO = ? where IDP = 1"),
                       {gender, birthday, fluo.isValid() ? QVariant(fluo) : QVariant()});
    }
    // Writes to the table, not through cdsVisit; the form sees the new text after the next open().
    void storeInfo(const QVariant &info)
    {
        platform::db::testing::byHand(rows(), QStringLiteral("update VISITS set DOCTOR_INFO = ? where IDV = 10"), {info});
    }

    TfmIssl &open()
    {
        // The old form goes before the datasets it was built on are closed and moved.
        w.reset();
        ClientDataSet *p = dm->cdsPatient;
        // Closing first makes the dataset read the row again, with whatever patient() has written
        // since the last opening.
        p->Close();
        p->Open();
        EXPECT_TRUE(p->Locate(QStringLiteral("IDP"), 1));
        dm->ReopenVisits(1, QString());
        EXPECT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
        w = std::make_unique<TfmIssl>(*dm);
        // Shown with show() rather than exec(), so control returns to the test, which clicks the
        // buttons itself and then reads result().
        w->show();
        return *w;
    }
    QString slotText(int k) { return w->slot(k)->isNull() ? QString() : w->slot(k)->date().toString(QStringLiteral("dd.MM.yyyy")); }
    // Reads the dataset's current row, so it includes a saved text that has not been posted yet.
    QVariant saved() { return dm->cdsVisit->FieldValue(QStringLiteral("DOCTOR_INFO")); }

    // These defaults trigger no special case: purpose "1" leaves the fields enabled and doctor
    // "3401" leaves stored dates as they are.
    QString purpose = QStringLiteral("1");
    QString doctor = QStringLiteral("3401");
    std::unique_ptr<TfmIssl> w;
};

TEST_F(IsslTest, VisitWithoutDatesSavesEighteenEmptySlots)
{
    patient(QStringLiteral("Женский"), QDate(1979, 1, 10), kFluo);
    for (const QString &p : {QStringLiteral("1"), QStringLiteral("15")}) {
        SCOPED_TRACE(p.toStdString());
        purpose = p;
        open();
        EXPECT_FALSE(w->bSet->isEnabled());
        w->bSave->click();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        // Save fills the field and leaves the row in Edit; posting is not the dialog's job.
        EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Edit);
        const QString text = saved().toString();
        ASSERT_EQ(text.size(), 180);
        // The fluorography date goes into slot 10 unless the purpose is "15".
        const QString slot10 = p == QLatin1String("15") ? kEmpty : kFluo.toString(QStringLiteral("dd.MM.yyyy"));
        // For purpose "1" this is 90 characters of empty slots, the ten of 20.11.2023 and 80 more
        // of empty slots, 180 in all.
        EXPECT_EQ(text, kEmpty.repeated(9) + slot10 + kEmpty.repeated(8));
        // Drops the pending text so that the second purpose also starts from a visit without
        // dates.
        dm->cdsVisit->Cancel();
    }
}

TEST_F(IsslTest, SlotsKeepTheirPositions)
{
    storeInfo(numberedText());
    open();
    for (int k = 1; k <= TfmIssl::kSlots; ++k)
        EXPECT_EQ(slotText(k), day(k)) << k;
    // The hidden panel's dates pass through unchanged.
    EXPECT_TRUE(w->pnlBlood->isHidden());
    w->bSave->click();
    const QString text = saved().toString();
    EXPECT_EQ(text, numberedText());
    for (int k = 1; k <= TfmIssl::kSlots; ++k)
        EXPECT_EQ(text.mid(10 * (k - 1), 10), day(k)) << k;

    // A shorter stored text leaves the slots beyond its end empty.
    dm->cdsVisit->Cancel();
    // 25 characters hold slots 1 and 2 and the fragment "03.02" of slot 3. An incomplete date must
    // read as empty, so the loop below starts at 3.
    storeInfo(numberedText().left(25));
    open();
    EXPECT_EQ(slotText(2), day(2));
    for (int k = 3; k <= TfmIssl::kSlots; ++k)
        EXPECT_TRUE(w->slot(k)->isNull()) << k;
}

TEST_F(IsslTest, DoctorCode33TakesTheVisitDate)
{
    storeInfo(numberedText());
    const QString visitDay = kVisitDay.toString(QStringLiteral("dd.MM.yyyy"));
    doctor = QStringLiteral("3301");
    // The second opening follows a save and must give the same result.
    for (int opening = 0; opening < 2; ++opening) {
        open();
        for (int k = 1; k <= TfmIssl::kSlots; ++k) {
            // Slots 1, 2 and 7 to 11 show 05.03.2024 in place of the stored date; slot 3 still
            // shows 03.02.2024.
            const bool takes = k == 1 || k == 2 || (k >= 7 && k <= 11);
            EXPECT_EQ(slotText(k), takes ? visitDay : day(k)) << k;
        }
        w->bSave->click();
    }
    doctor = QStringLiteral("3401");
    // With the edit cancelled and another doctor, the stored dates return: the replacement had not
    // reached the table.
    dm->cdsVisit->Cancel();
    open();
    EXPECT_EQ(slotText(1), day(1));
    EXPECT_EQ(slotText(8), day(8));
}

TEST_F(IsslTest, PurposeTenFollowsSexAndAge)
{
    storeInfo(numberedText());
    purpose = QStringLiteral("10");
    // On the visit day the birthdays give 45 and 39 full years, one age on either side of the
    // limit.
    const struct Case
    {
        const char *name;
        const char *gender;
        QDate birthday;
        bool slot7, slot8, slot17;  // enabled
        // Whether the stored date survives opening. Disabled does not mean cleared: at 39 both
        // fields are disabled yet keep their dates, while at 45 the field belonging to the other
        // sex is emptied.
        bool keeps7, keeps8;
    } cases[] = {
        {"woman of 45", "Женский", QDate(1979, 1, 10), true, false, true, true, false},
        {"man of 45", "Мужской", QDate(1979, 1, 10), false, true, false, false, true},
        {"woman of 39", "Женский", QDate(1984, 6, 1), false, false, true, true, true},
        {"man of 39", "Мужской", QDate(1984, 6, 1), false, false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        patient(QString::fromUtf8(c.gender), c.birthday, QDate());
        open();
        EXPECT_EQ(w->slot(7)->isEnabled(), c.slot7);
        EXPECT_EQ(w->slot(8)->isEnabled(), c.slot8);
        EXPECT_EQ(w->slot(17)->isEnabled(), c.slot17);
        EXPECT_EQ(slotText(7), c.keeps7 ? day(7) : QString());
        EXPECT_EQ(slotText(8), c.keeps8 ? day(8) : QString());
    }
    // Another purpose leaves every field enabled; only "16" shows slot 18.
    for (const QString &p : {QStringLiteral("1"), QStringLiteral("16")}) {
        purpose = p;
        open();
        EXPECT_TRUE(w->slot(7)->isEnabled() && w->slot(8)->isEnabled());
        EXPECT_EQ(!w->slot(18)->isHidden(), p == QLatin1String("16"));
        EXPECT_EQ(!w->slotLabel(18)->isHidden(), p == QLatin1String("16"));
    }
    EXPECT_EQ(w->slotLabel(1)->text(), QStringLiteral("Дата осмотра врачом"));
}

TEST_F(IsslTest, RememberAndPutIn)
{
    storeInfo(numberedText());
    open();
    EXPECT_FALSE(w->bSet->isEnabled());
    w->bMem->click();
    EXPECT_EQ(RememberedInvestigations, numberedText());
    EXPECT_TRUE(w->bSet->isEnabled());
    // The case cost and the hospital registry set the operation scheme.
    KsgOperationScheme = QStringLiteral("rb3");

    // Only slot 17 is filled, with a date that numberedText() lacks, so the result shows whether
    // putting in replaced it. For the man its field is disabled and 28.02.2024 stays.
    const QString other = kEmpty.repeated(16) + QStringLiteral("28.02.2024") + kEmpty;
    storeInfo(other);
    const struct Case
    {
        const char *name;
        const char *purpose;
        const char *gender;
        QDate birthday;
        QString slot7, slot8, slot17;
    } cases[] = {
        // Over 39 with slot 8's field enabled: slot 8 remembered, 7 empty.
        {"man of 45", "10", "Мужской", QDate(1979, 1, 10), QString(), day(8), QStringLiteral("28.02.2024")},
        {"woman of 45", "10", "Женский", QDate(1979, 1, 10), day(7), QString(), day(17)},
        {"woman of 39", "10", "Женский", QDate(1984, 6, 1), QString(), QString(), day(17)},
        // Both fields enabled: slot 8 wins.
        {"woman of 45, other purpose", "1", "Женский", QDate(1979, 1, 10), QString(), day(8), day(17)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        purpose = QString::fromLatin1(c.purpose);
        patient(QString::fromUtf8(c.gender), c.birthday, kFluo);
        open();
        // This form is new; the button is enabled because the remembered text outlived the form
        // that stored it.
        ASSERT_TRUE(w->bSet->isEnabled());
        w->bSet->click();
        // Slots 7, 8 and 17 depend on the case. Slot 10 is left out because it keeps the patient's
        // fluorography date instead of the remembered 10.02.2024.
        for (const int k : {1, 2, 3, 4, 5, 6, 9, 11, 12, 13, 14, 15, 16, 18})
            EXPECT_EQ(slotText(k), day(k)) << k;
        EXPECT_EQ(slotText(10), kFluo.toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(slotText(7), c.slot7);
        EXPECT_EQ(slotText(8), c.slot8);
        EXPECT_EQ(slotText(17), c.slot17);
    }
}

TEST_F(IsslTest, EnterSkipsDisabledAndHiddenFields)
{
    patient(QStringLiteral("Мужской"), QDate(1979, 1, 10), QDate());
    // Asks the form, not the application, for its focus widget, so the answer does not depend on
    // the window being active.
    const auto enterFrom = [this](QWidget *from) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        return w->focusWidget();
    };
    purpose = QStringLiteral("10");
    open();
    EXPECT_EQ(enterFrom(w->slot(1)), w->slot(2));
    // Slots 3 to 6 are passed over, and below, slot 7 is skipped because it is disabled for a man
    // under purpose "10".
    EXPECT_EQ(enterFrom(w->slot(2)), w->slot(9));
    EXPECT_EQ(enterFrom(w->slot(11)), w->slot(8));
    EXPECT_EQ(enterFrom(w->slot(8)), w->bSave);
    purpose = QStringLiteral("16");
    open();
    EXPECT_EQ(enterFrom(w->slot(11)), w->slot(7));
    EXPECT_EQ(enterFrom(w->slot(7)), w->slot(8));
    EXPECT_EQ(enterFrom(w->slot(8)), w->slot(18));
    EXPECT_EQ(enterFrom(w->slot(18)), w->bSave);
    // Enter moves the focus to bSave but must not press it, which would have made the result
    // Accepted.
    EXPECT_EQ(w->result(), 0);
}

TEST_F(IsslTest, LeavingSlotOneFillsTheHiddenDates)
{
    open();
    w->slot(1)->setValue(QDate(2024, 3, 1));
    w->dBloodExit();
    for (int k = 1; k <= TfmIssl::kSlots; ++k) {
        // Slots 3 to 6 and 12 to 16 take 01.03.2024 from slot 1; the remaining slots stay empty.
        const bool copied = k == 1 || (k >= 3 && k <= 6) || (k >= 12 && k <= 16);
        EXPECT_EQ(slotText(k), copied ? QStringLiteral("01.03.2024") : QString()) << k;
    }
    // An empty slot 1 changes nothing.
    w->slot(1)->setNull();
    w->dBloodExit();
    EXPECT_EQ(slotText(3), QStringLiteral("01.03.2024"));
}

TEST_F(IsslTest, EscapeWritesNothing)
{
    storeInfo(numberedText());
    open();
    w->slot(2)->setValue(QDate(2024, 3, 1));
    // Remembering goes to the global and must not put the visit into Edit, which the Browse check
    // below would catch.
    w->bMem->click();
    QTest::keyClick(w->slot(2), Qt::Key_Escape);
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Browse);
    EXPECT_EQ(saved().toString(), numberedText());
}

} // namespace
