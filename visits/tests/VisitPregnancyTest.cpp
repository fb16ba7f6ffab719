// The pregnancy page of the visit editor: the record a pregnancy visit gets
// (blank first, then carried forward), the overall estimate, the criteria
// lists with "Установить НОРМА", Delete and the Enter order.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>

using namespace visits::testing;

namespace {

const char *const kCriteria[] = {"FETUS_DEVEL_DELAY", "DOPPLER_MPK", "KTG", "PLAC_THICK_ERROR", "NEAR_FETUS_WATER",
                                 "INFECT_AGENT_PRESENCE", "ANTI_REZUS_ANTIBODIES", "BILIRUBIN_INCREASE",
                                 "COMMON_PROTEIN_GL", "GLUCOSE_GL", "GEMOGLOBIN_GL", "SIST_BLOOD_PRESS",
                                 "DIAST_BLOOD_PRESS", "PROTEINURIA_GL", "TROMBOCIT_AMOUNT", "RFMK", "ACTV"};

class VisitPregnancyTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    void TearDown() override
    {
        w.reset();
        VisitEditorTest::TearDown();
    }

    // Pregnancy visits 10 and 11, the card's score 5.
    void prepare()
    {
        addBooks();
        for (int idv : {10, 11})
            addVisit(idv, 1, QDate(2024, 3, idv - 9), [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_PREG"), 1); });
        row(QStringLiteral("PAT_RREGNANCY")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("SUM_BAL"), 5).insert();
    }

    QVariant stored(int id, const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VISITS_PREG WHERE ID_VISITS_PREG = ?").arg(QString::fromLatin1(column)),
                      {id});
    }

    void press(QWidget *target, int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(VisitPregnancyTest, FirstRecordIsBlankTheNextCarriesItForward)
{
    prepare();
    openPatient();
    w = showEditor(1, 2);
    // The editor opens on visit 11, the patient's first pregnancy record.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS_PREG")), 1);
    EXPECT_EQ(stored(11, "PATIENT_ID").toInt(), 1);
    EXPECT_EQ(stored(11, "USER_ID").toInt(), CurrentUser.ID);
    EXPECT_EQ(stored(11, "DATE_INPUT").toDate(), QDate::currentDate());
    for (const char *c : {"WEEKS_IN_PREG", "EMBRYO_HEIGHT", "COMPLICATION", "FETUS_DEVEL_DELAY", "ACTV"})
        EXPECT_FALSE(stored(11, c).isValid()) << c;

    // Filled in and saved by another hand, a day earlier.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS_PREG SET WEEKS_IN_PREG = 20, EMBRYO_HEIGHT = 350, COMPLICATION = 3, "
                                  "GROUP_RISK = 2, PREG_ESTIMATION = 8, USER_ID = 77, DATE_INPUT = '2024-01-01'"));
    for (int i = 0; i < int(std::size(kCriteria)); ++i)
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE VISITS_PREG SET %1 = ?").arg(QString::fromLatin1(kCriteria[i])),
                       {QStringLiteral("т%1").arg(i)});
    dm->FcdsVisitPREG->Close();
    dm->FcdsVisitPREG->Open();

    goToVisit(10);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS_PREG")), 2);
    for (const char *c : {"WEEKS_IN_PREG", "EMBRYO_HEIGHT", "COMPLICATION", "GROUP_RISK", "PREG_ESTIMATION"})
        EXPECT_EQ(stored(10, c), stored(11, c)) << c;
    for (int i = 0; i < int(std::size(kCriteria)); ++i)
        EXPECT_EQ(stored(10, kCriteria[i]).toString(), QStringLiteral("т%1").arg(i)) << kCriteria[i];
    EXPECT_EQ(stored(10, "PATIENT_ID").toInt(), 1);
    EXPECT_EQ(stored(10, "USER_ID").toInt(), CurrentUser.ID);
    EXPECT_EQ(stored(10, "DATE_INPUT").toDate(), QDate::currentDate());
}

TEST_F(VisitPregnancyTest, EstimateIsComplicationPlusTheCardScore)
{
    prepare();
    openPatient();
    w = showEditor(1, 2);
    EXPECT_EQ(w->PregBaseScore, 5);
    ClientDataSet &preg = *dm->FcdsVisitPREG;
    // Typed as a user types (the field only shows the record until the
    // visit's save joins).
    w->edDBComplication->setReadOnly(false);
    QTest::keyClicks(w->edDBComplication, QStringLiteral("3"));
    EXPECT_EQ(preg.FieldByName(QStringLiteral("PREG_ESTIMATION")).AsInteger(), 8);
    EXPECT_EQ(w->edDBEstimationPREG->text(), QStringLiteral("8"));
    QTest::keyClick(w->edDBComplication, Qt::Key_Backspace);
    EXPECT_EQ(preg.FieldByName(QStringLiteral("PREG_ESTIMATION")).AsInteger(), 5);
    // A text that is no number leaves the estimate as it was.
    QTest::keyClicks(w->edDBComplication, QStringLiteral("x"));
    EXPECT_EQ(messages.texts().size(), 1);
    messages.clear();
    EXPECT_EQ(preg.FieldByName(QStringLiteral("PREG_ESTIMATION")).AsInteger(), 5);
}

TEST_F(VisitPregnancyTest, CriteriaListsNormaDeleteAndEnterOrder)
{
    prepare();
    openPatient();
    w = showEditor(1, 2);
    ASSERT_EQ(w->PregnancyOrder.size(), 17);
    EXPECT_EQ(w->PregnancyCombos.value(QStringLiteral("cbGemoglobin"))->itemText(3), QStringLiteral("79 м менее"));
    EXPECT_EQ(w->PregnancyCombos.value(QStringLiteral("cbAntiBodies"))->itemText(1), QStringLiteral("Rh-, нет"));
    EXPECT_EQ(w->PregnancyCombos.value(QStringLiteral("cbRFMK"))->count(), 3);
    ClientDataSet &preg = *dm->FcdsVisitPREG;
    ASSERT_EQ(preg.State(), platform::db::DataSetState::Browse);

    w->bPregNorma2->click();
    for (QComboBox *combo : std::as_const(w->PregnancyOrder))
        EXPECT_EQ(combo->currentIndex(), 1) << combo->objectName().toStdString();
    EXPECT_EQ(w->PregnancyCombos.value(QStringLiteral("cbSistPressure"))->currentText(), QStringLiteral("81-124"));
    EXPECT_EQ(preg.State(), platform::db::DataSetState::Edit);

    QComboBox *ktg = w->PregnancyCombos.value(QStringLiteral("cbKTG"));
    press(ktg, Qt::Key_Delete);
    EXPECT_EQ(ktg->currentText(), QStringLiteral("Нет данных"));

    // Enter: along the general page, to the analyses page at its end, and
    // after the last list to the save button when it can be pressed.
    // (The lists only show the record until the visit's save joins.)
    for (QComboBox *combo : std::as_const(w->PregnancyOrder))
        combo->setEnabled(true);
    w->activateWindow();
    QComboBox *infect = w->PregnancyCombos.value(QStringLiteral("cbInfectAgent"));
    infect->setFocus();
    press(infect, Qt::Key_Return);
    EXPECT_EQ(w->pgcPreg->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w->PregnancyCombos.value(QStringLiteral("cbBillIncrease")));
    press(ktg, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->PregnancyCombos.value(QStringLiteral("cbPlacThickError")));
    QComboBox *last = w->PregnancyCombos.value(QStringLiteral("cbACTV"));
    last->setFocus();
    press(last, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), last);
    preg.Cancel();
    dm->cdsVisit->Cancel();
}

} // namespace
