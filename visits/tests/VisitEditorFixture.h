// A connected data module with one patient, the reference books the visit
// editor names its codes from, and helpers that make the patient current
// and show the editor headless.
#pragma once

#include "core/TDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "visits/TVisitsFM.h"

#include <QApplication>
#include <QDate>

#include <memory>

namespace visits::testing {

using core::testing::DiagnosisRow;
using core::testing::DoctorRow;
using core::testing::PatientRow;
using core::testing::VisitRow;
using platform::db::ClientDataSet;

class VisitEditorTest : public core::testing::DatamodTest
{
protected:
    void TearDown() override
    {
        Datamod = nullptr;
        core::testing::DatamodTest::TearDown();
    }

    // Patient 1 "Петров Иван Иванович", doctor 1 (code 101, therapist) and
    // one named code in each book: purpose, place, payment, result and
    // trauma 1, insurers 0 and 5, ICD-10 S06.0 and I10.
    void addBooks()
    {
        PatientRow(rows(), 1).name(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Иванович"))
            .birthday(QDate(1970, 5, 1)).insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия")).insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 11)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        DoctorRow(rows(), 1).code(101).name(QStringLiteral("Иванова"), QStringLiteral("Анна"), QStringLiteral("Петровна"))
            .speciality(11).department(5).insert();
        const std::pair<const char *, const char *> books[] = {
            {"VISIT_PURPOSES", "Лечебная"}, {"VISIT_PLACE_SERVICE", "Поликлиника"}, {"PAYMENT_KIND", "ОМС"},
            {"RESULTS", "Выздоровление"},   {"TRAUMA", "Бытовая"}};
        for (const auto &[table, name] : books)
            row(QString::fromLatin1(table)).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name)).insert();
        row(QStringLiteral("INSURANCE")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 0)
            .set(QStringLiteral("NAME"), QStringLiteral("Без СМО")).insert();
        row(QStringLiteral("INSURANCE")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 5)
            .set(QStringLiteral("NAME"), QStringLiteral("Согаз")).insert();
        int id = 1;
        for (const auto &[code, name] : {std::pair<const char *, const char *>{"S06.0", "Сотрясение головного мозга"},
                                         {"I10", "Гипертензия"}})
            row(QStringLiteral("INDICES")).set(QStringLiteral("ID_INDICES"), id++).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("DISPLAY_NAME"), QString::fromUtf8(name))
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code)).insert();
    }

    // A visit of patient 1 by doctor 1; `more` sets further columns.
    void addVisit(int idv, int handle, const QDate &date,
                  const std::function<void(VisitRow &)> &more = {})
    {
        VisitRow v(rows(), idv, 1);
        v.handle(handle).date(date).doctor(1);
        if (more)
            more(v);
        v.insert();
    }

    // Connects as ADMIN and makes patient 1 current with its visits.
    void openPatient()
    {
        if (!dm) {
            start();
            ASSERT_TRUE(dm->IsConnected());
        }
        ClientDataSet *patient = dm->cdsPatient;
        patient->Close();
        patient->Open();
        ASSERT_TRUE(patient->Locate(QStringLiteral("IDP"), 1));
        dm->cdsPatientAfterScroll(*patient);
    }

    // The editor shown (not modally) on the modes given.
    std::unique_ptr<TVisitsFM> showEditor(int existingMode = 1, int kind = 0)
    {
        auto editor = std::make_unique<TVisitsFM>();
        editor->ExistingMode = existingMode;
        editor->VisitKind = kind;
        editor->show();
        QApplication::processEvents();
        return editor;
    }

    // The editor closed at a test's end: a visit left in editing is dropped
    // first, so the next test starts from stored rows.
    void closeEditor(std::unique_ptr<TVisitsFM> &editor)
    {
        if (editor && dm->cdsVisit->Active() && dm->cdsVisit->State() != platform::db::DataSetState::Browse)
            dm->cdsVisit->Cancel();
        editor.reset();
    }

    // A write of another workstation, on a connection of its own.
    void otherDesk(const QString &sql)
    {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql);
    }

    // Moves the visit list to a visit, as a click in the list does.
    void goToVisit(int idv)
    {
        ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), idv));
    }
};

} // namespace visits::testing
