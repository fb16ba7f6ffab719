// The data module on fresh databases and a small report workbook: the head
// ends on row 101, so body row k is row 101 + k.
#pragma once

#include "core/Registry.h"
#include "statforms/api/StatFormLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QVariantMap>

namespace statforms::testing {

// Sets up a connected data module and a workbook whose head is already numbered, and offers short
// helpers to insert test rows and read cells back. A test inserts its rows first, then runs a fill
// or a dialog, then checks `book`. The dialogs reach the same workbook through `view`, so what
// they write is what cell() and number() read. Reference books that were open before the inserts
// have to be closed with reopenBooks() to show the new rows.
class StatFormsTest : public core::testing::DatamodTest
{
protected:
    // Also given to the fills as the last head row, so changing it moves the rows they write and
    // the rows body() looks at together.
    static constexpr int kHead = 101;

    void SetUp() override
    {
        DatamodTest::SetUp();
        // A failed ASSERT in the base only leaves the base's own SetUp. Without this check the
        // lines below would go on with a module that may not be there.
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        // The head's last row marks the table's columns.
        for (int c = 2; c <= 14; ++c)
            book.SetTextRC(kHead, c, QString::number(c));
    }
    void TearDown() override
    {
        // Tests put lambdas that capture the test object into the registry, so they have to go
        // before that object does.
        registry().Clear();
        DatamodTest::TearDown();
    }

    // Counts from 1: body(1) is row 102, and body(0) would be the head itself.
    int body(int k) const { return kHead + k; }
    QString cell(int row, int col) const { return book.TextRC(row, col); }
    double number(int row, int col) const { return book.NumberRC(row, col); }
    // Carries a pointer to the member `view`, so the context must not be used after the test
    // object is gone.
    links::ReportTableContext table(const QString &code) { return {&view, code, kHead}; }

    // The books the fills read, read afresh (the module opened some at start).
    void reopenBooks()
    {
        // Only closes the sets. Whoever reads next opens them again, and a name the module does
        // not know is skipped by the null test.
        for (const char *name : {"cdsDoctor", "cdsDistricts", "cdsIndices", "cdsDrugs", "cdsOtdel", "cdsNPunkt",
                                 "cdsStreets", "cdsProfession"})
            if (platform::db::ClientDataSet *ds = dm->dataSet(QString::fromLatin1(name)))
                ds->Close();
    }
    // A patient "<last> Иван Петрович" born 06.05.1950 unless `more` says otherwise.
    void patient(int idp, const QString &last, const QVariantMap &more = {})
    {
        QVariantMap values{{QStringLiteral("LAST_NAME"), last},
                           {QStringLiteral("FIRST_NAME"), QStringLiteral("Иван")},
                           {QStringLiteral("MIDDLE_NAME"), QStringLiteral("Петрович")},
                           {QStringLiteral("BIRTHDAY"), QDate(1950, 5, 6)}};
        // Inserting one map into another replaces the values of equal keys, so the caller wins
        // over the defaults: a FIRST_NAME in `more` takes the place of "Иван".
        values.insert(more);
        core::testing::PatientRow p(rows(), idp);
        for (auto it = values.begin(); it != values.end(); ++it)
            p.set(it.key(), it.value());
        p.insert();
    }
    void visit(int idv, int idp, const QDate &date, const QVariantMap &more = {})
    {
        core::testing::VisitRow v(rows(), idv, idp);
        v.date(date);
        for (auto it = more.begin(); it != more.end(); ++it)
            v.set(it.key(), it.value());
        v.insert();
    }
    void diagnosis(int idd, int idv, int idp, const QString &code, const QVariantMap &more = {})
    {
        core::testing::DiagnosisRow d(rows(), idd, idv, idp, code);
        for (auto it = more.begin(); it != more.end(); ++it)
            d.set(it.key(), it.value());
        d.insert();
    }
    // The one date goes into both RECEPT_DATE and INPUTDATE, so a row is inside or outside a
    // period whichever of them is asked. The series "АБ" and the privilege code 10 are fixed here,
    // and the expected cells of LR4 rest on them.
    void prescription(int id, int idp, const QDate &date, const QString &mkb, int number,
                      const QVariantMap &more = {})
    {
        auto r = row(QStringLiteral("RECEPTS"));
        r.set(QStringLiteral("ID_RECEPTS"), id)
            .set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("RECEPT_DATE"), date)
            .set(QStringLiteral("INPUTDATE"), date)
            .set(QStringLiteral("MKB_KOD"), mkb)
            .set(QStringLiteral("RECEPT_NUMBER"), number)
            .set(QStringLiteral("RECEPT_SERIA"), QStringLiteral("АБ"))
            .set(QStringLiteral("KODLG"), 10);
        for (auto it = more.begin(); it != more.end(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    // Diagnoses carry only a code. The name a report shows comes from the row whose KOD_ALT equals
    // it, so a test that expects a name has to call this first.
    void icd(int id, const QString &code, const QString &name)
    {
        row(QStringLiteral("INDICES"))
            .set(QStringLiteral("ID_INDICES"), id)
            .set(QStringLiteral("REF_ID"), 0)
            .set(QStringLiteral("KOD_ALT"), code)
            .set(QStringLiteral("DISPLAY_NAME"), name)
            .insert();
    }
    // A doctor of department 1 with the speciality, both in their books.
    void doctor(int id, const QString &last, int speciality, const QVariantMap &more = {})
    {
        // Looked up first because a test may call this for several doctors: the department, with
        // its fixed ID 1, must be inserted once only.
        if (count(QStringLiteral("select count(*) from DEPARTMENT where KOD = 1")) == 0)
            row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
                .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
        // The speciality serves as both ID and code, and the name is the same for all of them, so
        // tests tell specialities apart by code.
        if (count(QStringLiteral("select count(*) from PROFESSION where KOD = %1").arg(speciality)) == 0)
            row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), speciality)
                .set(QStringLiteral("KOD"), speciality).set(QStringLiteral("NAME"), QStringLiteral("Терапевт"))
                .set(QStringLiteral("IS_PAYED_BY_OMS"), 0).insert();
        core::testing::DoctorRow d(rows(), id);
        d.name(last, QStringLiteral("Анна"), QStringLiteral("Сергеевна")).speciality(speciality).department(1);
        for (auto it = more.begin(); it != more.end(); ++it)
            d.set(it.key(), it.value());
        d.insert();
    }

    platform::sheet::Workbook book;
    // Stands after `book` because it takes its address: members are built in this order and
    // destroyed in reverse, so the workbook outlives its view.
    platform::sheet::SheetView view{&book};
};

} // namespace statforms::testing
