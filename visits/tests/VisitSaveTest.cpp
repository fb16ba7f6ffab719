// The visit editor's save headless, against the database: the coupon rules
// that stop it before anything is written, the hospital mark kept when a
// later rule stops it, the pregnancy page's group, the next visit of an open
// case, the death mark, the hypertension register upkeep, a failed insert,
// and the medical-examination pattern.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/routines/VisitRoutines.h"
#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"
#include "platform/db/Value.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "visits/VisitSaveRules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

using namespace visits::testing;
using platform::db::DataSetState;
using platform::ui::MessageButton;

namespace {

const QDate kDay = QDate::currentDate().addDays(-3);

class VisitSaveTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
        rows().setGenerator(QStringLiteral("GEN_VISIT_ID"), 100);
        rows().setGenerator(QStringLiteral("GEN_DIS_ID"), 500);
    }
    void TearDown() override
    {
        closeEditor(w);
        HospitalLpuCode = 0;
        VisitEditorTest::TearDown();
    }

    // A visit that passes the validation, with diagnoses I10 (main) and J45.
    void addCase(int idv, int handle, int result, const std::function<void(VisitRow &)> &more = {},
                 const QDate &date = kDay)
    {
        addVisit(idv, handle, date, [&](VisitRow &v) {
            v.set(QStringLiteral("RESULT"), result).set(QStringLiteral("PURPOSE"), 1);
            v.set(QStringLiteral("WHERE_SERV_KOD"), 1).set(QStringLiteral("PAYMENT"), 1).set(QStringLiteral("LISTVN"), 0);
            if (more)
                more(v);
        });
        DiagnosisRow(rows(), idv * 10, idv, 1, QStringLiteral("I10")).mainInVisit(1).insert();
        DiagnosisRow(rows(), idv * 10 + 1, idv, 1, QStringLiteral("J45")).mainInVisit(0).insert();
    }
    void open(int existingMode = 1, int kind = 0)
    {
        openPatient();
        w = showEditor(existingMode, kind);
        w->activateWindow();
        QApplication::processEvents();
    }
    void setVisit(const char *field, const QVariant &value)
    {
        ClientDataSet *v = dm->cdsVisit;
        if (v->State() == DataSetState::Browse)
            v->Edit();
        v->FieldByName(QString::fromLatin1(field)).SetValue(value);
    }
    QVariant stored(const char *column, int idv)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VISITS WHERE IDV = ?").arg(QString::fromLatin1(column)), {idv});
    }
    QVariant patientColumn(const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QString::fromLatin1(column)));
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &r : messages.records())
            t << r.text;
        return t;
    }
    bool focused(QWidget *widget) const
    {
        QWidget *f = QApplication::focusWidget();
        return f && (f == widget || widget->isAncestorOf(f));
    }
    // The doctor shown as the doctor field's check leaves him.
    void showDoctor()
    {
        w->edKodDoctor->setText(QStringLiteral("101"));
        w->edKodDoctor->setProperty("Tag", 1);
        w->laDoctorFamily->setProperty("Tag", 11);
    }
    // A new ordinary visit with a hypertension diagnosis and its register
    // row pending with the code given, left for the next visit of the case.
    void fillHypertensionCoupon(const QString &registerCode)
    {
        fillCoupon(0, {{"VISIT_IS_AG", 1}, {"HIGH_BLOOD_PRESSURE", 150}, {"LOW_BLOOD_PRESSURE", 90}});
        w->PrepareAGRegisterVisit(101, true, QDate::currentDate().addDays(90), QStringLiteral("I10"));
        w->medKodMKB->setText(registerCode);
        w->AgRegisterNewPatient = w->AgRegisterVisitPending = 1;
    }
    // A new ordinary visit with the result given, the visit's other columns
    // given and a hypertension diagnosis.
    void fillCoupon(int result, std::initializer_list<std::pair<const char *, QVariant>> more = {})
    {
        open(0);
        showDoctor();
        setVisit("F_PURPOSE", 1);
        setVisit("F_WHERE_SERV_KOD", 1);
        setVisit("F_PAYMENT", 1);
        setVisit("F_RESULT_KOD", result);
        setVisit("F_LIST_VN_ID", 0);
        for (const auto &[field, value] : more)
            setVisit(field, value);
        w->cbObr->setCurrentIndex(0);
        addDiagnosis(QStringLiteral("I10"));
    }
    // A diagnosis as the diagnosis editor writes it for the current visit.
    void addDiagnosis(const QString &code)
    {
        ClientDataSet *d = dm->cdsDiseases;
        const int visitId = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
        d->Append();
        d->FieldByName(QStringLiteral("F_VISIT_ID")).SetAsInteger(visitId);
        d->FieldByName(QStringLiteral("F_CASE_KOD")).SetAsInteger(1);
        d->FieldByName(QStringLiteral("F_MKB_KOD")).SetAsString(code);
        QString message;
        VisitRoutines(*dm).InsertDisease(visitId, 1, message, code);
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
        d->Post();
        w->edMainMKB->setText(d->RecordCount() == 1 ? code : w->edMainMKB->text());
    }
};

TEST_F(VisitSaveTest, CouponRulesStopTheSaveBeforeAnythingIsWritten)
{
    // The purpose field keeps the focus the first refusal gave it; leaving it
    // checks the purpose typed next against the book.
    row(QStringLiteral("VISIT_PURPOSES")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 2)
        .set(QStringLiteral("NAME"), QStringLiteral("Профилактическая")).insert();
    addCase(10, 1, 1);
    open();
    setVisit("F_PURPOSE", 15);
    w->dteDBVisitDate->setValue(QDate(2018, 1, 1));
    w->acSaveExecute();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Цели 15 и 16 с 1 января 2018г не применяются")});
    EXPECT_TRUE(focused(w->edDBVisitPurpose));
    EXPECT_EQ(stored("PURPOSE", 10).toInt(), 1);
    EXPECT_TRUE(w->isVisible());
    messages.clear();

    // The emergency mark of a therapist goes back to "амбулат".
    setVisit("F_PURPOSE", 2);
    w->dteDBVisitDate->setValue(kDay);
    setVisit("EXTR_HELP", 1);
    w->rgExtr->refresh(dm->cdsVisit);
    w->acSaveExecute();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Отметка экстренной помощи ставится только для стоматологов и гинекологов!")});
    EXPECT_EQ(w->rgExtr->currentText(), QStringLiteral("амбулат"));
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("EXTR_HELP")).AsInteger(), 0);
    EXPECT_EQ(stored("PURPOSE", 10).toInt(), 1);
}

// The list's other visits of the coupon's day count, the coupon itself and
// the visits of other days do not.
TEST_F(VisitSaveTest, SecondVisitToTheSameDoctorOnOneDayIsRefused)
{
    addCase(10, 1, 1);
    addCase(11, 2, 1, {}, kDay.addDays(-1));
    fillCoupon(1);
    const int idv = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    w->dteDBVisitDate->setValue(kDay);
    w->CheckSameDayVisits = true;
    w->acSaveExecute();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Два посещения к одному специалисту в один день не допускаются!")});
    EXPECT_TRUE(stored("IDV", idv).isNull());
    EXPECT_TRUE(w->isVisible());
    messages.clear();

    w->dteDBVisitDate->setValue(kDay.addDays(1));
    w->CheckSameDayVisits = true;
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored("DATE_VISIT", idv).toDate(), kDay.addDays(1));
    EXPECT_FALSE(w->isVisible());
}

// Another desk stored a visit to that doctor on that day after the list
// was read: the insert is refused with its box, and the diagnosis already
// stored for the coupon goes with it; the other visit's stay.
TEST_F(VisitSaveTest, VisitRefusedAtTheInsertLeavesNoDiagnosisBehind)
{
    fillCoupon(1);
    const int idv = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    w->dteDBVisitDate->setValue(kDay);
    const auto diagnoses = [this](int visit) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = ?"), {visit}).toInt();
    };
    ASSERT_EQ(diagnoses(idv), 1);
    addCase(11, 2, 1);
    w->acSaveExecute();
    ASSERT_EQ(texts().size(), 1) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts().first().contains(VisitRoutines::OneVisitADayText())) << texts().first().toStdString();
    EXPECT_TRUE(stored("IDV", idv).isNull());
    EXPECT_EQ(diagnoses(idv), 0);
    EXPECT_EQ(diagnoses(11), 2);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(VisitSaveTest, PolicyNumberWithoutSeriesIsSavedWithZeros)
{
    addCase(10, 1, 1, [](VisitRow &v) { v.set(QStringLiteral("CARE_GENDER"), QStringLiteral("Старый")); });
    open();
    setVisit("F_POLUS_NUMBER", QStringLiteral("123456"));
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored("POLSERIA", 10).toString(), QStringLiteral("000000"));
    EXPECT_EQ(stored("POLNUM", 10).toString(), QStringLiteral("123456"));
    // A result other than 0 closes an ordinary visit's editor.
    EXPECT_FALSE(w->isVisible());
}

// The hospital mark goes with the visit's save: a save the referral rule
// stops or another desk's change refuses leaves the patient unmarked; the
// save that goes in marks him.
TEST_F(VisitSaveTest, OurHospitalMarksThePatientOnlyWithTheVisitSaved)
{
    row(QStringLiteral("PAYMENT_KIND")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 2)
        .set(QStringLiteral("NAME"), QStringLiteral("ДМС")).insert();
    addCase(10, 1, 1);
    open();
    HospitalLpuCode = 77;
    setVisit("F_RESULT_KOD", 10);
    setVisit("F_ANOTHER_HOSP_KOD", 77);
    setVisit("NAPRDIR", 2);
    w->LoadVisitControls();
    w->acSaveExecute();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("С таким результатом должно быть \"направлен\"")});
    messages.clear();
    EXPECT_EQ(patientColumn("IS_STAC").toInt(), 0);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_STAC")).AsInteger(), 0);
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("NAPRDIR")).AsInteger(), 1);
    EXPECT_TRUE(focused(w->rgNapr));
    EXPECT_EQ(stored("RESULT", 10).toInt(), 1);

    otherDesk(QStringLiteral("UPDATE VISITS SET PAYMENT = 2 WHERE IDV = 10"));
    messages.queueAnswer(MessageButton::No);
    w->acSaveExecute();
    EXPECT_EQ(texts(), QStringList{visits::save::ChangedElsewhereQuestion()});
    messages.clear();
    EXPECT_EQ(patientColumn("IS_STAC").toInt(), 0);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_STAC")).AsInteger(), 0);

    otherDesk(QStringLiteral("UPDATE VISITS SET PAYMENT = 1 WHERE IDV = 10"));
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored("RESULT", 10).toInt(), 10);
    EXPECT_EQ(patientColumn("IS_STAC").toInt(), 1);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_STAC")).AsInteger(), 1);
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
}

TEST_F(VisitSaveTest, ResultZeroWritesTheVisitAndPreparesTheNextOfTheCase)
{
    for (const int purpose : {1, 5}) {
        SCOPED_TRACE(purpose);
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM VISITS"));
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM DISEASES"));
        rows().setGenerator(QStringLiteral("GEN_VISIT_ID"), 100);
        open(0);
        ASSERT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
        showDoctor();
        setVisit("F_PURPOSE", purpose);
        setVisit("F_WHERE_SERV_KOD", purpose == 5 ? 2 : 1);
        setVisit("F_PAYMENT", 1);
        setVisit("F_RESULT_KOD", 0);
        setVisit("F_LIST_VN_ID", 0);
        w->cbObr->setCurrentIndex(0);
        addDiagnosis(QStringLiteral("I10"));
        addDiagnosis(QStringLiteral("J45"));
        w->acSaveExecute();
        EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
        messages.clear();
        EXPECT_EQ(stored("DOCTOR", 101).toInt(), 1);
        EXPECT_EQ(stored("DATE_VISIT", 101).toDate(), QDate::currentDate());
        // The next visit of the same case, written with the same diagnoses.
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 102);
        EXPECT_EQ(stored("HANDLE_ID", 102), stored("HANDLE_ID", 101));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE VISIT_ID = 102")), 2);
        EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger(), 1);
        EXPECT_EQ(w->edKodDoctor->text(), QStringLiteral("101"));
        EXPECT_TRUE(focused(purpose == 5 ? static_cast<QWidget *>(w->edKodDoctor) : w->dteDBVisitDate));
        dm->cdsVisit->Cancel();
        w.reset();
        dm->cdsVisit->Close();
    }
}

// Another workstation saved the visit since this editor read it: the save
// is refused, nothing is overwritten, and the doctor is asked whether to
// take the stored visit. "Да" shows it, and the coupon typed again over it
// is written; "Нет" keeps what was typed, and each save is refused (and the
// question asked) again.
TEST_F(VisitSaveTest, VisitChangedOnAnotherDeskIsOfferedToBeReadAgain)
{
    row(QStringLiteral("PAYMENT_KIND")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 2)
        .set(QStringLiteral("NAME"), QStringLiteral("ДМС")).insert();
    const QDate typed = kDay.addDays(-1);
    for (const bool readAgain : {true, false}) {
        SCOPED_TRACE(readAgain ? "Да" : "Нет");
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM VISITS"));
        addCase(10, 1, 1);
        open();
        otherDesk(QStringLiteral("UPDATE VISITS SET PAYMENT = 2 WHERE IDV = 10"));
        w->dteDBVisitDate->setValue(typed);
        messages.queueAnswer(readAgain ? MessageButton::Yes : MessageButton::No);
        w->acSaveExecute();
        EXPECT_EQ(texts(), QStringList{visits::save::ChangedElsewhereQuestion()});
        messages.clear();
        EXPECT_EQ(stored("DATE_VISIT", 10).toDate(), kDay);
        EXPECT_EQ(stored("PAYMENT", 10).toInt(), 2);
        EXPECT_FALSE(db().inTransaction());
        EXPECT_TRUE(w->isVisible());
        if (readAgain) {
            EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Browse);
            EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_PAYMENT")).AsInteger(), 2);
            EXPECT_EQ(w->laPaymentKind->text(), QStringLiteral("ДМС"));
            EXPECT_EQ(w->dteDBVisitDate->value().toDate(), kDay);
            w->dteDBVisitDate->setValue(typed);
            w->acSaveExecute();
            EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(stored("DATE_VISIT", 10).toDate(), typed);
            EXPECT_EQ(stored("PAYMENT", 10).toInt(), 2);
        } else {
            EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Edit);
            EXPECT_EQ(w->dteDBVisitDate->value().toDate(), typed);
            messages.queueAnswer(MessageButton::No);
            w->acSaveExecute();
            EXPECT_EQ(texts(), QStringList{visits::save::ChangedElsewhereQuestion()});
            messages.clear();
            EXPECT_EQ(stored("DATE_VISIT", 10).toDate(), kDay);
        }
        closeEditor(w);
        dm->cdsVisit->Close();
    }
}

// A visit deleted on another desk is said to be so, with nothing offered
// and nothing stored.
TEST_F(VisitSaveTest, VisitDeletedOnAnotherDeskIsSaidToBeGone)
{
    addCase(10, 1, 1);
    open();
    otherDesk(QStringLiteral("DELETE FROM VISITS WHERE IDV = 10"));
    w->dteDBVisitDate->setValue(kDay.addDays(-1));
    w->acSaveExecute();
    EXPECT_EQ(texts(), QStringList{visits::save::DeletedElsewhereText()});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 0);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Edit);
}

// Another desk's save still holding the patient's rules or the visit's own
// row past the lock wait is no change of the visit: "try again" alone (no
// server text, nothing offered), and the same coupon is written once that
// desk has ended.
TEST_F(VisitSaveTest, SaveWaitingPastTheLockTimeoutSaysToTryAgain)
{
    const struct
    {
        const char *held;
        std::function<void(platform::db::Connection &)> otherDesk;
    } cases[] = {
        {"the patient's rules", [](platform::db::Connection &c) { routines::LockPatientRules(c, 1); }},
        // A column the editor does not write: its save goes in after.
        {"the visit's row",
         [](platform::db::Connection &c) {
             platform::db::testing::byHand(c, QStringLiteral("UPDATE VISITS SET USER_MD = 'other' WHERE IDV = 10"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        if (w) {
            closeEditor(w);
            dm->cdsVisit->Close();
        }
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM DISEASES"));
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM VISITS"));
        addCase(10, 1, 1);
        open();
        platform::db::ConnectionParams quick = db().params();
        quick.lockTimeoutSeconds = 2;
        db().setParams(quick);
        core::testing::OtherDesk other(mainDb->params());
        other.midSave(c.otherDesk);
        const QDate typed = kDay.addDays(-1);
        w->dteDBVisitDate->setValue(typed);
        w->acSaveExecute();
        EXPECT_EQ(texts(), QStringList{QStringLiteral("Ошибка при изменении посещения в БД\n")
                                       + QString::fromUtf8(platform::db::kLockWaitText)});
        messages.clear();
        EXPECT_EQ(stored("DATE_VISIT", 10).toDate(), kDay);
        other.commitSoon();
        other.finish();
        w->acSaveExecute();
        EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(stored("DATE_VISIT", 10).toDate(), typed);
        messages.clear();
    }
}

// The next visit of a case is stored without its doctor and with a bed
// profile its list row does not show: its save is not taken for another
// workstation's change.
TEST_F(VisitSaveTest, NextVisitOfTheCaseIsSavedOverItsOwnInsert)
{
    addCase(10, 1, 0, [](VisitRow &v) { v.set(QStringLiteral("OTDEL"), 3); });
    open();
    w->acSaveExecute();
    ASSERT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 101);
    EXPECT_EQ(stored("DOCTOR", 101).toInt(), 0);

    w->dteDBVisitDate->setValue(kDay.addDays(1));
    setVisit("F_RESULT_KOD", 1);
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored("RESULT", 101).toInt(), 1);
    EXPECT_EQ(stored("DOCTOR", 101).toInt(), 1);
    // The bed profile it was stored with is not erased by its save.
    EXPECT_EQ(stored("OTDEL", 101).toInt(), 3);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(VisitSaveTest, HypertensionDiagnosisOfAnOrdinaryVisitWritesItsRegisterRowAndMarksThePatient)
{
    // As the diagnosis editor leaves a hypertension dispensary diagnosis.
    fillHypertensionCoupon(QStringLiteral("I10."));
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT KOD_MKB FROM VISITS_AG WHERE IDV = 101")).toString(), QStringLiteral("I10"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DOCTOR_ID FROM VISITS_AG WHERE IDV = 101")).toInt(), 1);
    // The next visit of the case clears the flags; the visit written keeps
    // its mark all the same.
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 102);
    EXPECT_EQ(patientColumn("IS_AG").toInt(), 1);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_AG")).AsInteger(), 1);
    // The mark's date is stored with it and the row as read follows.
    EXPECT_EQ(patientColumn("DATE_INPUT").toDate(), QDate::currentDate());
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("DATE_INPUT")).AsDate(), QDate::currentDate());
    EXPECT_EQ(w->AgRegisterVisitPending, 0);
}

// The visit row, its register row and the patient's marks go together: a
// register row or a mark the database refuses leaves none of them written,
// the patient row showing the marks as stored and the coupon as typed;
// saved again once the database takes them, all are written.
TEST_F(VisitSaveTest, RefusedRegisterRowOrMarkLeavesNoneOfTheVisitsRows)
{
    const struct
    {
        const char *refused;
        const char *refusedCode;  // the register row's code the first save writes
        bool strokeToo;           // a stroke mark after the hypertension one
        QString box;
    } cases[] = {
        {"the register row", "I11", false, QStringLiteral("Ошибка при сохранении регистровой записи посещения")},
        {"the stroke mark", "I10", true, QStringLiteral("Ошибка БД при назначении больного мозговым инсультом")},
    };
    rows().execute(QStringLiteral("ALTER TABLE VISITS_AG ADD CONSTRAINT CK_AG_CODE CHECK (KOD_MKB <> 'I11')"));
    rows().execute(QStringLiteral("ALTER TABLE PATIENT ADD CONSTRAINT CK_NO_MI CHECK (COALESCE(IS_MI, 0) = 0)"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refused);
        closeEditor(w);
        for (const char *table : {"VISITS", "VISITS_AG", "DISEASES"})
            platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 0 WHERE IDP = 1"));
        rows().setGenerator(QStringLiteral("GEN_VISIT_ID"), 100);
        fillHypertensionCoupon(QString::fromLatin1(c.refusedCode));
        w->MiRegisterVisitPending = c.strokeToo ? 1 : 0;
        w->acSaveExecute();
        ASSERT_EQ(texts().size(), 1) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texts()[0].startsWith(c.box)) << texts()[0].toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE IDV = 101")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS_AG")), 0);
        EXPECT_EQ(patientColumn("IS_AG").toInt(), 0);
        EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_AG")).AsInteger(), 0);
        EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
        EXPECT_FALSE(db().inTransaction());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Insert);
        EXPECT_EQ(w->AgRegisterVisitPending, 1);

        messages.clear();
        w->medKodMKB->setText(QStringLiteral("I10"));
        w->MiRegisterVisitPending = 0;
        w->acSaveExecute();
        EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE IDV = 101")), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT KOD_MKB FROM VISITS_AG WHERE IDV = 101")).toString(),
                  QStringLiteral("I10"));
        EXPECT_EQ(patientColumn("IS_AG").toInt(), 1);
        messages.clear();
    }
}

TEST_F(VisitSaveTest, DeathResultMarksThePatientAndAnotherResultTakesTheMarkAway)
{
    addCase(10, 1, 1);
    open();
    setVisit("F_RESULT_KOD", 5);
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(patientColumn("IS_DEAD").toInt(), 1);
    EXPECT_EQ(patientColumn("DATE_DELETE").toDate(), kDay);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("DATE_DELETE")).AsDate(), kDay);
    EXPECT_FALSE(w->isVisible());
    w.reset();

    w = showEditor();
    setVisit("F_RESULT_KOD", 1);
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(patientColumn("IS_DEAD").toInt(), 0);
    EXPECT_FALSE(patientColumn("DATE_DELETE").isValid());
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_DEAD")).AsInteger(), 0);
    EXPECT_EQ(dm->cdsPatient->ChangeCount(), 0);
}

TEST_F(VisitSaveTest, FailedInsertOfTheOnlyVisitEmptiesTheControls)
{
    rows().execute(QStringLiteral("ALTER TABLE VISITS ADD CONSTRAINT CK_NO_VISITS CHECK (IDV < 0)"));
    fillCoupon(1);
    w->acSaveExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при добавлении посещения в БД")));
    EXPECT_TRUE(dm->cdsVisit->IsEmpty());
    EXPECT_TRUE(w->edKodDoctor->text().isEmpty());
    EXPECT_TRUE(w->dteDBVisitDate->isNull());
    EXPECT_TRUE(w->edMainMKB->text().isEmpty());
    EXPECT_TRUE(w->isVisible());
}

class HypertensionSaveTest : public VisitSaveTest
{
protected:
    // Visit 9 of an old observation of I11 and visit 10 of I10, both with
    // their register rows last seen on the same day; the open dispensary
    // row of I10; the patient marked.
    void addObservation()
    {
        const QDate last = kDay.addDays(-10);
        addCase(9, 1, 21, [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_AG"), 1); }, kDay.addDays(-1));
        addCase(10, 2, 21, [](VisitRow &v) {
            v.set(QStringLiteral("VISIT_IS_AG"), 1).set(QStringLiteral("HIGH_BLOOD_PRESSURE"), 150);
            v.set(QStringLiteral("LOW_BLOOD_PRESSURE"), 90);
        });
        for (const auto &[idv, code] : {std::pair<int, const char *>{9, "I11"}, {10, "I10"}})
            row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), idv).set(QStringLiteral("PATIENT_ID"), 1)
                .set(QStringLiteral("DATE_VISIT"), kDay.addDays(idv - 10))
                .set(QStringLiteral("KOD_MKB"), QString::fromLatin1(code))
                .set(QStringLiteral("BEGIN_DISP_DATE"), kDay.addDays(-40))
                .set(QStringLiteral("LAST_VISIT_DATE"), last).insert();
        row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1)
            .set(QStringLiteral("MKB"), QStringLiteral("I10")).set(QStringLiteral("DATE_BEGIN"), kDay.addDays(-40))
            .set(QStringLiteral("DATE_NEXT"), kDay.addDays(30)).insert();
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET IS_AG = 1 WHERE IDP = 1"));
    }
    QVariant dispensary(const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM DISPENSARY WHERE ID = 1").arg(QString::fromLatin1(column)));
    }
    QVariant register9(const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VISITS_AG WHERE IDV = 9").arg(QString::fromLatin1(column)));
    }
};

TEST_F(HypertensionSaveTest, EndedObservationClosesTheDispensaryRowAndTakesTheMarkAway)
{
    addObservation();
    open(1, 1);
    ASSERT_EQ(w->VisitKind, 1);
    ASSERT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 10);
    dm->cdsVisit->Edit();
    w->dteNextVisit->setNull();
    w->dteDispEnd->setValue(kDay);
    w->cbDBDispEndReason->setCurrentIndex(2);
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dispensary("DATE_END").toDate(), kDay);
    EXPECT_EQ(dispensary("DATE_LAST").toDate(), kDay);
    EXPECT_EQ(dispensary("REASON_END").toInt(), 2);
    EXPECT_FALSE(dispensary("DATE_NEXT").isValid());
    EXPECT_EQ(dispensary("KODVR").toInt(), 101);
    EXPECT_EQ(scalar(QStringLiteral("SELECT END_DISP_DATE FROM VISITS_AG WHERE IDV = 10")).toDate(), kDay);
    EXPECT_EQ(patientColumn("IS_AG").toInt(), 0);
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IS_AG")).AsInteger(), 0);
    // A hypertension visit keeps its editor open.
    EXPECT_TRUE(w->isVisible());
}

// "Да" after another desk changed the visit and its register row reads
// both again: the next save compares the register row with what is stored
// and goes in.
TEST_F(HypertensionSaveTest, VisitReadAgainReadsItsRegisterRowToo)
{
    addObservation();
    open(1, 1);
    ASSERT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 10);
    otherDesk(QStringLiteral("UPDATE VISITS SET HIGH_BLOOD_PRESSURE = 160 WHERE IDV = 10"));
    otherDesk(QStringLiteral("UPDATE VISITS_AG SET NEXT_VISIT_DATE = DATEADD(50 DAY TO CURRENT_DATE) WHERE IDV = 10"));
    const auto typeAndSave = [this] {
        dm->cdsVisit->Edit();
        w->dteNextVisit->setValue(kDay.addDays(30));
        w->acSaveExecute();
    };
    messages.queueAnswer(MessageButton::Yes);
    typeAndSave();
    EXPECT_EQ(texts(), QStringList{visits::save::ChangedElsewhereQuestion()});
    messages.clear();
    typeAndSave();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT NEXT_VISIT_DATE FROM VISITS_AG WHERE IDV = 10")).toDate(), kDay.addDays(30));
    EXPECT_EQ(stored("HIGH_BLOOD_PRESSURE", 10).toInt(), 160);
}

TEST_F(HypertensionSaveTest, OldCodesRegisterRowIsClosedInTheDatabaseAtOnce)
{
    addObservation();
    open(1, 1);
    dm->cdsVisit->Edit();
    w->dteNextVisit->setValue(kDay.addDays(30));
    w->CloseAgRowPending = true;
    w->CloseAgRowMkb = QStringLiteral("I11");
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(register9("END_DISP_REASON").toString(), QStringLiteral("Иное"));
    EXPECT_EQ(register9("END_DISP_DATE").toDate(), kDay);
    EXPECT_FALSE(w->CloseAgRowPending);
    // The observation of I10 goes on: its dispensary row is brought up to date.
    EXPECT_FALSE(dispensary("DATE_END").isValid());
    EXPECT_EQ(dispensary("DATE_INPUT").toDate(), QDate::currentDate());
    EXPECT_EQ(patientColumn("IS_AG").toInt(), 1);
    // A cancel afterwards keeps the closed row.
    w->acCancelExecute();
    EXPECT_EQ(register9("END_DISP_REASON").toString(), QStringLiteral("Иное"));
}

TEST_F(VisitSaveTest, PregnancyPageNeedsItsGradesAndGivesThePatientTheRiskGroup)
{
    for (int idv : {10, 11})
        addCase(idv, 1, 21, [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_PREG"), 1); });
    row(QStringLiteral("PAT_RREGNANCY")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("SUM_BAL"), 2).insert();
    open(1, 2);
    ClientDataSet *preg = dm->FcdsVisitPREG;
    ASSERT_TRUE(preg->Active() && !preg->IsEmpty());
    dm->cdsVisit->Edit();
    preg->Edit();
    preg->FieldByName(QStringLiteral("WEEKS_IN_PREG")).SetAsInteger(20);
    preg->FieldByName(QStringLiteral("EMBRYO_HEIGHT")).SetAsInteger(300);
    preg->FieldByName(QStringLiteral("COMPLICATION")).SetAsInteger(5);
    preg->FieldByName(QStringLiteral("GROUP_RISK")).SetAsInteger(1);
    preg->FieldByName(QStringLiteral("PREG_ESTIMATION")).SetAsInteger(7);
    const QStringList general = {"cbFetusDevelDelay", "cbDopplerMPK", "cbKTG", "cbPlacThickError",
                                 "cbWater", "cbAntiBodies", "cbInfectAgent"};
    for (QComboBox *c : std::as_const(w->PregnancyCombos))
        c->setCurrentIndex(general.contains(c->objectName()) ? 0 : 1);
    w->pgcPreg->setCurrentIndex(1);
    w->acSaveExecute();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Не заданы общие характеристики")});
    EXPECT_EQ(w->pgcPreg->currentIndex(), 0);
    messages.clear();

    // Four on "Нет данных" and three without a choice pass.
    for (int i = 4; i < 7; ++i)
        w->PregnancyCombos.value(general[i])->setCurrentIndex(-1);
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    const int id = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    const auto column = [&](const char *c) {
        return scalar(QStringLiteral("SELECT %1 FROM VISITS_PREG WHERE ID_VISITS_PREG = ?").arg(QString::fromLatin1(c)),
                      {id});
    };
    EXPECT_FALSE(column("FETUS_DEVEL_DELAY").isValid());
    EXPECT_EQ(column("BILIRUBIN_INCREASE").toString(), QString());
    EXPECT_TRUE(column("BILIRUBIN_INCREASE").isValid());
    // All grades empty with the estimate 7: group 2, and the patient takes it.
    EXPECT_EQ(column("GROUP_RISK").toInt(), 2);
    EXPECT_EQ(patientColumn("HEAVY_METALS").value<platform::db::Numeric>().toDouble(), 2.0);
}

TEST_F(VisitSaveTest, RememberedCaseFillsThePatternStore)
{
    addCase(9, 1, 0);
    addCase(10, 1, 1);
    row(QStringLiteral("SERVICES")).set(QStringLiteral("IDS"), 1).set(QStringLiteral("PATIENT_ID"), 1)
        .set(QStringLiteral("IDV"), 10).set(QStringLiteral("KOD"), QStringLiteral("A01.01.001")).insert();
    open();
    w->acPasteToPatternExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Создан новый шаблон медосмотра"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Информация"));
    EXPECT_EQ(dm->PatternPatientId, 1);
    EXPECT_EQ(dm->PatternVisitId, 10);
    EXPECT_EQ(dm->PatternHandleId, 1);
    EXPECT_EQ(dm->PatternVisits->RecordCount(), 2);
    dm->PatternDiseases->CancelRange();
    EXPECT_EQ(dm->PatternDiseases->RecordCount(), 4);
    dm->PatternServices->CancelRange();
    EXPECT_EQ(dm->PatternServices->RecordCount(), 1);
    // The editor is back on the visit it showed.
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 10);
}

// The pregnancy record is written in the visit's transaction: refused by
// the database, it takes the visit's change back with it, the editor says
// so and stays in edit with what was typed.
TEST_F(VisitSaveTest, ARefusedPregnancyRecordLeavesTheVisitAsStored)
{
    for (int idv : {10, 11})
        addCase(idv, 1, 21, [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_PREG"), 1); });
    row(QStringLiteral("PAT_RREGNANCY")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("SUM_BAL"), 2).insert();
    row(QStringLiteral("VISIT_PURPOSES")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 2)
        .set(QStringLiteral("NAME"), QStringLiteral("Профилактическая")).insert();
    rows().execute(QStringLiteral("CREATE EXCEPTION TEST_PREG_REFUSED 'Запись о беременности не принята'"));
    rows().execute(QStringLiteral("CREATE TRIGGER TEST_PREG_REFUSE FOR VISITS_PREG BEFORE INSERT OR UPDATE AS "
                                  "BEGIN EXCEPTION TEST_PREG_REFUSED; END"));
    open(1, 2);
    ClientDataSet *preg = dm->FcdsVisitPREG;
    ASSERT_TRUE(preg->Active() && !preg->IsEmpty());
    const int id = dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    setVisit("F_PURPOSE", 2);
    preg->Edit();
    preg->FieldByName(QStringLiteral("WEEKS_IN_PREG")).SetAsInteger(20);
    preg->FieldByName(QStringLiteral("EMBRYO_HEIGHT")).SetAsInteger(300);
    preg->FieldByName(QStringLiteral("COMPLICATION")).SetAsInteger(5);
    preg->FieldByName(QStringLiteral("GROUP_RISK")).SetAsInteger(1);
    preg->FieldByName(QStringLiteral("PREG_ESTIMATION")).SetAsInteger(7);
    // The grades as the page's own test lets them through.
    const QStringList general = {"cbFetusDevelDelay", "cbDopplerMPK", "cbKTG", "cbPlacThickError"};
    const QStringList unset = {"cbWater", "cbAntiBodies", "cbInfectAgent"};
    for (QComboBox *c : std::as_const(w->PregnancyCombos))
        c->setCurrentIndex(general.contains(c->objectName()) ? 0 : unset.contains(c->objectName()) ? -1 : 1);
    w->acSaveExecute();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts().first().startsWith(QStringLiteral("Ошибка при сохранении регистровой записи посещения")))
        << texts().first().toStdString();
    EXPECT_TRUE(texts().first().contains(QStringLiteral("Запись о беременности не принята")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PURPOSE FROM VISITS WHERE IDV = ?"), {id}).toInt(), 1);
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Edit);
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_PURPOSE")).AsInteger(), 2);
    EXPECT_FALSE(db().inTransaction());
}

} // namespace
