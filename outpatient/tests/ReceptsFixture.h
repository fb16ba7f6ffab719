// A connected data module with a patient, the references a prescription is
// checked against, and the prescriptions window shown headless over him.
#pragma once

#include "core/TDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "outpatient/TReceptsFM.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace outpatient::testing {

using platform::db::testing::RowBuilder;

// Serves as the window's Today and as the input date of stored rows, so results do not depend on
// the day the tests run.
inline const QDate kToday(2024, 5, 15);

// SetUp() seeds the tables but does not start the data module; the first open() does that through
// connectOnce(). A test can thus add its own drugs, patients and prescriptions beforehand. The
// codes seeded here are repeated in addRecept() and fillNew(), so changing one means changing it
// in all three places.
class ReceptsTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp() does not stop this one by itself.
        if (HasFatalFailure())
            return;
        // The privilege codes lie on both sides of 900 and on it: 7, 900 and 901. Patients get 7
        // by default.
        row(QStringLiteral("LGOTA")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 7)
            .set(QStringLiteral("NAME"), QStringLiteral("Инвалиды")).insert();
        row(QStringLiteral("LGOTA")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 900)
            .set(QStringLiteral("NAME"), QStringLiteral("Регион")).insert();
        row(QStringLiteral("LGOTA")).set(QStringLiteral("ID"), 3).set(QStringLiteral("KOD"), 901)
            .set(QStringLiteral("NAME"), QStringLiteral("Регион 2")).insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        // Prescriptions refer to the doctor by KODLG "123", not by KOD 11.
        row(QStringLiteral("DOCTORS"))
            .set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 11).set(QStringLiteral("KODLG"), QStringLiteral("123"))
            .set(QStringLiteral("LAST_NAME"), QStringLiteral("Петров")).set(QStringLiteral("FIRST_NAME"), QStringLiteral("Павел"))
            .set(QStringLiteral("MIDDLE_NAME"), QStringLiteral("Сергеевич"))
            .set(QStringLiteral("KOD_DEPARTMENT"), 1).set(QStringLiteral("KOD_PROFESSION"), 1).insert();
        addDrug(1, 12345, QStringLiteral("Метформин"), QStringLiteral("Метформин"));
        row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), 1).set(QStringLiteral("REF_ID"), 1)
            .set(QStringLiteral("KOD_ALT"), QStringLiteral("E11")).set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Диабет"))
            .insert();
        addPatient(1, QStringLiteral("Иванов"));
        addPatient(2, QStringLiteral("Сидоров"));
    }
    void TearDown() override
    {
        // The window was built on *dm and must be gone before the base class tears the module
        // down.
        closeWindow();
        DatamodTest::TearDown();
    }

    void addDrug(int id, int kod, const QString &name, const QString &russian)
    {
        // The Latin name and the dose are the same for every drug added, so tell drugs apart by
        // code, display name or Russian name.
        row(QStringLiteral("DRUGS"))
            .set(QStringLiteral("ID_DRUGS"), id).set(QStringLiteral("KOD_MINISTRY"), kod)
            .set(QStringLiteral("DISPLAY_NAME"), name).set(QStringLiteral("MNN_NAME_RUSSIAN"), russian)
            .set(QStringLiteral("MNN_NAME_LATIN"), QStringLiteral("Metforminum"))
            .set(QStringLiteral("DOSE_NAME_LATIN"), QStringLiteral("Tab. 500 mg"))
            .set(QStringLiteral("FLAG_BK"), 0)
            .insert();
    }
    void addPatient(int idp, const QString &last)
    {
        // Patients differ by key and last name only; the first and middle names, the birthday and
        // privilege 7 are shared.
        row(QStringLiteral("PATIENT"))
            .set(QStringLiteral("IDP"), idp).set(QStringLiteral("LAST_NAME"), last)
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Иван")).set(QStringLiteral("MIDDLE_NAME"), QStringLiteral("Петрович"))
            .set(QStringLiteral("BIRTHDAY"), QDate(1950, 2, 3)).set(QStringLiteral("PRIVILEGE_KOD"), 7)
            .insert();
    }
    // A stored prescription of patient `idp`.
    void addRecept(int id, int idp, const QDate &issued, int number, const QString &series = QStringLiteral("6005"),
                   const std::function<void(RowBuilder &)> &more = {})
    {
        RowBuilder r = row(QStringLiteral("RECEPTS"));
        r.set(QStringLiteral("ID_RECEPTS"), id).set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("RECEPT_DATE"), issued).set(QStringLiteral("INPUTDATE"), kToday)
            .set(QStringLiteral("RECEPT_SERIA"), series).set(QStringLiteral("RECEPT_NUMBER"), number)
            .set(QStringLiteral("DRUG_KOD"), 12345).set(QStringLiteral("KODVR"), QStringLiteral("123"))
            .set(QStringLiteral("KODLG"), 7).set(QStringLiteral("MKB_KOD"), QStringLiteral("E11"))
            .set(QStringLiteral("QUANTITY"), 3).set(QStringLiteral("SROK"), 1).set(QStringLiteral("HAVE_PR"), 0)
            .set(QStringLiteral("PROC_LG"), 100);
        // Runs after the defaults and before the insert, so a test can set further columns. The
        // check matters because calling an empty std::function throws.
        if (more)
            more(r);
        r.insert();
        // Moves the key generator past the ids given by hand, so rows saved by the window get keys
        // above 1000. Keep manual ids at 1000 or below, and add stored rows before the window
        // saves new ones, since each call sets the generator back.
        rows().execute(QStringLiteral("SET GENERATOR GEN_ID_RECEPTS TO 1000"));
    }

    // The data module connected, the own clinic with a prescription series.
    void connectOnce()
    {
        // Repeated open() calls in a test share one data module and one prepared clinic.
        if (dm)
            return;
        start();
        // Read after start(), which is when the current clinic becomes known.
        ownClinic = CurrentLpuCode;
        // The clinic the data module made current at start-up.
        platform::db::testing::byHand(rows(), QStringLiteral("update OUR_HOSPITALS set SER_R = '6005', SHORT_NAME = '1027000000001', "
                                      "ADDRESS_ON_LAWL = 'ул. Ленина, 1' where KOD_HOSPITAL = ?"),
                       {ownClinic});
        // Rereads the clinic so that the data set holds the series, name and address just written
        // to the table.
        reopenOwnClinic();
    }
    void reopenOwnClinic()
    {
        dm->cdsOurHospitals->Close();
        dm->cdsOurHospitals->Open();
        // Opening the data set again does not keep its position, so the own clinic has to be found
        // anew.
        EXPECT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), ownClinic));
    }
    // The window shown and active over patient `idp`, as the opener leaves it.
    TReceptsFM &open(int idp, bool right = true, int mode = 1)
    {
        // The order matters. The old window closes before the patient and prescription data sets
        // move, and the edit right and the registry mode are in place before the new window is
        // built.
        connectOnce();
        CurrentUser.RECEPTS_LG_EDIT = right;
        closeWindow();
        RegistryMode = mode;
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        EXPECT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
        platform::db::ClientDataSet &r = recepts();
        r.Close();
        // The parameter is set while the data set is closed, so that Open() fetches this patient's
        // prescriptions.
        r.Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = idp;
        r.Open();
        w = std::make_unique<TReceptsFM>(*dm);
        // Replaces the window's date before it is shown, so that work with it starts from kToday.
        w->Today = kToday;
        w->show();
        w->activateWindow();
        // Activation is asynchronous, and a window that is not yet active does not hold the
        // keyboard focus that key and focus tests rely on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }
    void closeWindow()
    {
        // There may be no window yet, on the first open() or in a test that never opened one.
        if (!w)
            return;
        // An edit under way is cancelled first, so the window is not closed in the middle of it.
        if (w->Mode != TReceptsFM::Viewing)
            w->bCancelClick();
        w->close();
        w.reset();
    }
    platform::db::ClientDataSet &recepts() { return *dm->dataSet(QStringLiteral("cdsRecepts")); }

    // A new prescription that passes every check, issued on `issued`.
    void fillNew(const QDate &issued = kToday, const QString &number = QStringLiteral("77"))
    {
        // The drug, doctor, privilege and diagnosis codes match rows from SetUp(); to make one
        // check fail, call this and then overwrite that field. The series and quantity are not
        // touched here. setText() does not emit textEdited, so handlers of that signal will not
        // run.
        w->ledNumber->setText(number);
        w->ledDrugKod->setText(QStringLiteral("12345"));
        w->dteReceptDate->setValue(issued);
        w->ledKodvr->setText(QStringLiteral("123"));
        w->ledKodlg->setText(QStringLiteral("7"));
        w->medKodMKB->setText(QStringLiteral("E11"));
    }
    QVariant stored(int number, const char *column)
    {
        // The row is found by number alone, so numbers must be unique within a test, across
        // patients as well. The number is bound, while the column name is pasted in and must be a
        // plain identifier.
        return scalar(QStringLiteral("select %1 from RECEPTS where RECEPT_NUMBER = ?").arg(QString::fromLatin1(column)),
                      {number});
    }

    std::unique_ptr<TReceptsFM> w;
    // Stays 0 until connectOnce() has run; reopenOwnClinic() relies on it.
    int ownClinic = 0;
};

} // namespace outpatient::testing
