// A connected data module with the laboratory's books: the laboratory
// (department 3), a group (2), a payment kind (4), a researcher (doctor 7
// "Петрова Анна Ивановна"), an ICD code, a man and a woman, and the
// analysis "ОАК" (code 10, tariff 120.55, output form "АН1") with a
// numeric and a text parameter. The current user holds LAB_ANAL_EDIT
// unless a test takes it away.
#pragma once

#include "core/Registry.h"
#include "platform/db/testing/ByHand.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QDate>

// Seeds the laboratory's tables, starts the data module over them and gives derived tests helpers
// for more rows. SetUp runs in a fixed order: base setup, rows, start(), then the global state.
// The helpers write straight to the tables, so a dataset that is already open needs reopening to
// show their rows. CurrentUser, CallerModeCode and the link registry outlive a test, which is why
// both SetUp and TearDown reset them.
class AnalysesFixture : public ConnectedDatamodTest
{
protected:
    // The gender update in SetUp spells this key as a literal 1, so the two change together.
    static constexpr int kIvan = 1;
    static constexpr int kAnna = 2;
    // This is the analysis's KOD, not its ID (101). ANALYSPAR and ANALSELF refer to it through
    // KOD_AN, and several tests write the 10 directly in their SQL.
    static constexpr int kOak = 10;

    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        core::testing::PatientRow(main(), kIvan).name(QStringLiteral("Иванов"), QStringLiteral("Иван"),
                                                      QStringLiteral("Петрович")).insert();
        platform::db::testing::byHand(main(), QStringLiteral("UPDATE PATIENT SET GENDER = 'Мужской' WHERE IDP = 1"));
        core::testing::PatientRow(main(), kAnna).name(QStringLiteral("Сидорова"), QStringLiteral("Анна")).insert();
        book(QStringLiteral("DEPARTMENT"), 1, 3, QStringLiteral("Клиническая лаборатория"));
        book(QStringLiteral("ANAL_GROUPS"), 1, 2, QStringLiteral("Биохимия"));
        book(QStringLiteral("PAYMENT_KIND"), 1, 4, QStringLiteral("ОМС"));
        // The doctor below refers to this row by its KOD through speciality(4); the payment kind 4
        // above belongs to another book.
        row(QStringLiteral("PROFESSION")).set("ID", 1).set("KOD", 4).set("NAME", QStringLiteral("Лаборант"))
            .set("IS_PAYED_BY_OMS", 1).insert();
        // The doctor's key is 20 and the code 7; result() stores the code in SPEC.
        core::testing::DoctorRow(main(), 20)
            .code(7)
            .name(QStringLiteral("Петрова"), QStringLiteral("Анна"), QStringLiteral("Ивановна"))
            .speciality(4)
            .department(3)
            .insert();
        row(QStringLiteral("INDICES"))
            .set("ID_INDICES", 1).set("REF_ID", 1).set("KOD_ALT", QStringLiteral("I10"))
            .set("DISPLAY_NAME", QStringLiteral("Эссенциальная гипертензия")).insert();
        analysis(101, kOak, QStringLiteral("ОАК"), 3, 2, 120.55, QStringLiteral("АН1"));
        parameter(201, kOak, 10, QStringLiteral("Гемоглобин"), QStringLiteral("N1"), 1, "120", "160", "", "");
        // The invalid DZ is stored as null, which makes this a text parameter, hence a C column.
        parameter(202, kOak, 20, QStringLiteral("Цвет"), QStringLiteral("C1"), QVariant(), "", "", "", "");
        start();
        // A failed ASSERT leaves only this function, so a derived SetUp has to test
        // HasFatalFailure() before it goes on.
        ASSERT_TRUE(dm->IsConnected());
        CurrentUser.LAB_ANAL_EDIT = true;
        CallerModeCode = 0;
        registry().Clear();
    }
    void TearDown() override
    {
        CurrentUser = TUserInfo();
        CallerModeCode = 0;
        registry().Clear();
        ConnectedDatamodTest::TearDown();
    }

    // ID and KOD differ on purpose in the rows above: the laboratory has ID 1 and KOD 3, so a
    // lookup by the wrong column finds nothing for 3.
    void book(const QString &table, int id, int code, const QString &name)
    {
        row(table).set("ID", id).set("KOD", code).set("NAME", name).insert();
    }
    // Laboratory and group are variants so that an invalid one is stored as null, which is not the
    // same as code 0.
    void analysis(int id, int code, const QString &name, const QVariant &lab, const QVariant &group,
                  double tariff = 0, const QString &outForm = {})
    {
        row(QStringLiteral("ANALYSIS")).set("ID", id).set("KOD", code).set("NAME", name).set("LAB", lab)
            .set("GR", group).set("TARIF", tariff).set("OUTFORM", outForm).insert();
    }
    // The id serves as both IDPAN and KOD_PAN, so it must be unused in either role.
    void parameter(int id, int analysisCode, int npp, const QString &name, const QString &column, const QVariant &dz,
                   const char *l1, const char *u1, const char *l2, const char *u2)
    {
        // An empty limit becomes null, meaning no limit, rather than an empty text. The pointer is
        // read at once, so pass "" and not null.
        const auto norm = [](const char *n) { return *n ? QVariant(QString::fromLatin1(n)) : QVariant(); };
        row(QStringLiteral("ANALYSPAR")).set("IDPAN", id).set("KOD_AN", analysisCode).set("KOD_PAN", id)
            .set("NPP", npp).set("NAME", name).set("NAMEFIELD", column).set("DZ", dz).set("SELECTY", 0)
            .set("EDIZM", QStringLiteral("г/л")).set("NORM1N", norm(l1)).set("NORM1V", norm(u1))
            .set("NORM2N", norm(l2)).set("NORM2V", norm(u2)).insert();
    }
    // A stored result of the patient for "ОАК".
    void result(int id, int idp, const QDate &date, const QVariant &n1, const QString &c1 = {},
                const QDate &input = {})
    {
        // Keys far above what the key procedure hands out.
        row(QStringLiteral("ANALSELF")).set("ID", 9000 + id).set("KOD_AN", kOak).set("IDP", idp).set("DATEA", date)
            .set("INPUTDATE", input.isValid() ? input : date).set("N1", n1).set("C1", c1).set("PAYMENT", 4)
            .set("SPEC", 7).set("COST", 120.55).insert();
    }
    // Reopening reads patients inserted since the last opening; Locate then makes the chosen one
    // current.
    void choosePatient(int idp)
    {
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
    }
    // The result is dereferenced at once, so the name must be one the data module knows.
    platform::db::ClientDataSet &ds(const char *name) { return *dm->dataSet(QString::fromLatin1(name)); }
};
