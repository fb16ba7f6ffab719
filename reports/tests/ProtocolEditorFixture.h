// The examination-protocol editor over a fresh main database: patient 1
// with a visit of today by doctor 1 (speciality 11), and helpers for
// templates, stored protocols and a call.
#pragma once

#include "core/qelCommon.h"
#include "core/Registry.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "reports/ProtocolRoutines.h"
#include "reports/TfmEHealth.h"
#include "reports/tests/ReportsFixture.h"

#include <QApplication>

#include <memory>

namespace reports::testing {

// Prepares the database rows, the user and the global settings that the editor reads, and opens
// the editor on them. SetUp inserts the rows, openVisit() moves the shared data sets onto the
// patient and visit, and openEditor() then builds the window, which takes its record from those
// data sets. The order matters: the data sets must stand on their rows before the editor is
// constructed. The editor is owned here and destroyed in TearDown before the data module.
class ProtocolTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rows would be inserted into a database that did not come up.
        if (HasFatalFailure())
            return;
        SetProgramFolder(home.path());
        start();
        // With this right closing may ask whether to save. Many tests switch it off as their last
        // step, so that dropping the editor raises no question.
        CurrentUser.REPORTS_EDIT = true;
        ShowPrintSetup = false;
        CurrentUser.ID = 3;
        CurrentUser.Login = QStringLiteral("doctor");
        CurrentUser.FIO = QStringLiteral("Иванова А.П.");
        CurrentUser.TEZAURUS_EDIT = true;
        ProtocolMode = 0;
        PrintTarget.clear();
        core::testing::PatientRow(rows(), 1)
            .name(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Ильич"))
            .birthday(QDate(1970, 5, 1))
            .set(QStringLiteral("DOCUMENT_NAME"), QStringLiteral("паспорт"))
            .set(QStringLiteral("DOCUMENT_SERIA_NAME"), QStringLiteral("12"))
            .set(QStringLiteral("DOCUMENT_NUMBER"), 345)
            .insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 11)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        // Code 900 is the speciality under which CallCardTest stores its call card template.
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 900)
            .set(QStringLiteral("NAME"), QStringLiteral("Врач СМП")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        core::testing::DoctorRow(rows(), 1).code(101).name(QStringLiteral("Иванова")).speciality(11).insert();
        core::testing::VisitRow(rows(), 10, 1).handle(1).date(QDate::currentDate()).doctor(1).insert();
    }
    void TearDown() override
    {
        // The editor goes first because it works on the data sets that the base TearDown takes
        // away. The registry is cleared so that links set by one test do not reach the next.
        editor.reset();
        registry().Clear();
        DatamodTest::TearDown();
    }

    // Patient 1 current and its visits of today in cdsVisit, on visit 10.
    void openVisit()
    {
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
        auto *visits = dm->cdsVisit;
        visits->Close();
        // An active filter could hide visit 10 from the Locate below.
        visits->SetFiltered(false);
        // The parameters go by position and are set while the data set is closed, so that Open
        // reads with them.
        visits->Params()[0].SetAsInteger(1);
        visits->Params()[1].SetAsDate(QDate::currentDate().addYears(-5));
        visits->Open();
        ASSERT_TRUE(visits->Locate(QStringLiteral("F_ID"), 10));
    }
    // The editor shown (not modally) on `call`.
    TfmEHealth &openEditor(const links::ProtocolEditorCall &call)
    {
        // The new editor is constructed before the assignment destroys the previous one, so for a
        // moment both exist. A test that checks what an editor gives back resets `editor` first.
        editor = std::make_unique<TfmEHealth>(call);
        editor->show();
        QApplication::processEvents();
        return *editor;
    }
    TfmEHealth &openVisitEditor()
    {
        openVisit();
        links::ProtocolEditorCall call;
        call.mode = ProtocolVisit;
        call.speciality = 11;
        // Looks in the hash when the editor asks, not when it opens, so a test may add texts
        // afterwards. An unknown control gives an empty text.
        call.visitText = [this](const QString &c) { return visitTexts.value(c); };
        return openEditor(call);
    }
    // A workbook block whose sheet 1 has `text` at (row, col).
    static QByteArray blockWith(int row, int col, const QString &text)
    {
        platform::sheet::Workbook b;
        NewProtocolWorkbook(b);
        b.SetTextRC(row, col, text);
        return b.WriteToBlob();
    }
    void addTemplate(int id, const QString &name, const QVariant &speciality, const QByteArray &blob = {})
    {
        auto r = row(QStringLiteral("DH_PATTERNS"));
        r.set(QStringLiteral("ID_DH_PATTERNS"), id).set(QStringLiteral("DISPLAY_NAME"), name);
        // An invalid speciality or an empty block leaves its column out of the insert, which is
        // how a test gets a template without contents.
        if (speciality.isValid())
            r.set(QStringLiteral("KOD_PROFESSION"), speciality);
        if (!blob.isEmpty())
            r.set(QStringLiteral("PATTERN_BLOB"), blob);
        r.insert();
        // Moves the generator well past the small ids used by the tests, so that a template the
        // program adds cannot take one of them.
        rows().execute(QStringLiteral("SET GENERATOR GEN_DH_PATTERNS_ID TO 1000"));
    }
    platform::db::ClientDataSet &templates() { return *dm->dataSet(QStringLiteral("FcdsDHPaterns")); }

    QHash<QString, QString> visitTexts;
    std::unique_ptr<TfmEHealth> editor;
};

} // namespace reports::testing
