// A connected data module with patients and their calls, and the calls
// window shown headless over the current patient.
#pragma once

#include "ambulance/TSMPCallsFM.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace ambulance::testing {

using platform::db::testing::RowBuilder;

// Holds one data module connection and at most one calls window for a test. Rows go straight into
// the database through the add methods; open() then connects on first use, moves the patient set
// to the wanted patient and builds a fresh window over it. A reference returned by open() is good
// only until the next open() or closeWindow(), since both destroy the window held in w. Stored
// calls are read back by SQL, past the window's own data set.
class CallsTest : public core::testing::DatamodTest
{
protected:
    void TearDown() override
    {
        // The window works over the data module's sets, so it goes before the base class tears
        // down.
        closeWindow();
        DatamodTest::TearDown();
    }

    void addPatient(int idp, const QString &last, const std::function<void(RowBuilder &)> &more = {})
    {
        RowBuilder r(rows(), QStringLiteral("PATIENT"));
        r.set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("LAST_NAME"), last)
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Иван"))
            .set(QStringLiteral("MIDDLE_NAME"), QStringLiteral("Ильич"));
        // Runs after the default columns and before the insert, so a test can add columns to the
        // same row.
        if (more)
            more(r);
        r.insert();
    }
    // A stored call; the keys the window takes start above the stored ones.
    void addCall(int id, int idp, const QDate &date, int number, const std::function<void(RowBuilder &)> &more = {},
                 const QTime &time = QTime(10, 0))
    {
        RowBuilder r(rows(), QStringLiteral("SMP_CALLS"));
        r.set(QStringLiteral("ID_SMP_CALLS"), id)
            .set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("CALL_DATE"), date)
            .set(QStringLiteral("CALL_TIME"), time)
            .set(QStringLiteral("CALL_NUMBER"), number);
        if (more)
            more(r);
        r.insert();
        // Every stored call sets the generator back to 1000, so add calls before the window saves
        // one, with ids not above 1000; otherwise keys could repeat.
        rows().execute(QStringLiteral("SET GENERATOR GEN_SMP_CALLS_ID TO 1000"));
    }
    void addCode(int id, const QString &code, const QString &name)
    {
        RowBuilder(rows(), QStringLiteral("INDICES"))
            .set(QStringLiteral("ID_INDICES"), id)
            .set(QStringLiteral("REF_ID"), 1)
            .set(QStringLiteral("KOD_ALT"), code)
            .set(QStringLiteral("DISPLAY_NAME"), name)
            .insert();
    }
    void connectOnce()
    {
        // Does nothing once connected, so a test may call it early to prepare the data module
        // before open().
        if (!dm) {
            start();
            CurrentUser.SMP_EDIT = true;
        }
    }
    // The window shown and active over patient `idp`.
    TSMPCallsFM &open(int idp, bool allCalls = false)
    {
        connectOnce();
        closeWindow();
        // Reopened so that patients inserted since the last read can be located.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        EXPECT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
        // The book of codes is read when the window opens.
        if (auto *indices = dm->dataSet(QStringLiteral("cdsIndices")))
            indices->Close();
        w = std::make_unique<TSMPCallsFM>();
        w->AllCalls = allCalls;
        w->show();
        w->activateWindow();
        // EXPECT, because ASSERT cannot be used in a function that returns a value. Focus checks
        // need the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return *w;
    }
    void closeWindow()
    {
        if (!w)
            return;
        // A window still adding or editing refuses to close, so the edit is cancelled first.
        if (w->Mode != SmpBrowsing)
            w->acCancelExecute();
        w->close();
        w.reset();
    }
    platform::db::ClientDataSet &calls() { return *dm->FcdsSMPCalls; }

    static bool focused(QWidget *widget) { return QApplication::focusWidget() == widget; }
    static void choose(QComboBox *box, const QString &text)
    {
        // A text missing from the list gives -1 and clears the choice.
        box->setCurrentIndex(box->findText(text));
    }
    static void key(QWidget *widget, int k)
    {
        QTest::keyClick(widget, Qt::Key(k));
    }
    // A new call that passes every check, at `number`.
    void fillNewCall(const QString &number = {})
    {
        // Without a number the one proposed by the window stays; the call date is left to the
        // window as well.
        if (!number.isEmpty())
            w->edCallNumber->setText(number);
        w->dteCallTime->setText(QStringLiteral("10:00"));
        choose(w->cxStaffSpec, QStringLiteral("Общепрофильная"));
        choose(w->cxResult, QStringLiteral("Помощь на месте"));
    }
    QVariant stored(int id, const char *column)
    {
        // A column name cannot be a bound parameter, so it is put into the text; the id is bound.
        return scalar(QStringLiteral("select %1 from SMP_CALLS where ID_SMP_CALLS = ?").arg(QString::fromLatin1(column)),
                      {id});
    }

    std::unique_ptr<TSMPCallsFM> w;
};

} // namespace ambulance::testing
