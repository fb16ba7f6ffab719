// A connected data module with the pregnancy card's books filled: two
// patients (Анна, 30 years and a day old; Мария, without a birth date), a
// doctor, two ICD-10 codes, two outcomes and two hospitals. openCard opens
// cdsPreg and cdsPatientConstParams for a patient the way the opener does,
// with or without the right VISITS_PREG_EDIT.
#pragma once

#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/testing/DatamodTest.h"
#include "dispensary/PregnancyCardRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QDate>

#include <memory>

// Fills the database with reference rows and two patients before a test connects, then opens a
// patient's card on demand. SetUp writes the rows; addCard, if a test needs a stored card, comes
// before openCard, which starts the data module on its first call and builds the routines object.
// After that a test compares two views: card, params and cardValue show the open datasets, while
// stored and storedParam query the tables themselves. TearDown resets the global user that
// openCard changed.
class PregnancyFixture : public ConnectedDatamodTest
{
protected:
    static constexpr int kAnna = 1;
    static constexpr int kMaria = 2;

    void SetUp() override
    {
        ConnectedDatamodTest::SetUp();
        core::testing::PatientRow(main(), kAnna)
            .name(QStringLiteral("Петрова"), QStringLiteral("Анна"))
            .birthday(yearsAgo(30))
            .insert();
        core::testing::PatientRow(main(), kMaria).name(QStringLiteral("Сидорова"), QStringLiteral("Мария")).insert();
        row(QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Акушер-гинеколог"))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
            .insert();
        addBook(QStringLiteral("DEPARTMENT"), 1, 3, QStringLiteral("Женская консультация"));
        // Speciality 4 and department 3 are the KOD values of the rows inserted above, not their
        // ID, which is 1 in both.
        core::testing::DoctorRow(main(), 10)
            .code(7)
            .name(QStringLiteral("Иванова"), QStringLiteral("Мария"), QStringLiteral("Петровна"))
            .speciality(4)
            .department(3)
            .insert();
        addIcd(1, QStringLiteral("O26.1"), QStringLiteral("Недостаточное увеличение массы тела"));
        addIcd(2, QStringLiteral("I10"), QStringLiteral("Эссенциальная гипертензия"));
        addBook(QStringLiteral("PREGNANCY"), 1, 1, QStringLiteral("Роды в срок"));
        addBook(QStringLiteral("PREGNANCY"), 2, 2, QStringLiteral("Аборт"));
        // ID and KOD differ here (1 and 5, 2 and 6), so a value read back from a card shows which
        // of the two it holds.
        addBook(QStringLiteral("HOSPITAL"), 1, 5, QStringLiteral("Роддом №1"));
        addBook(QStringLiteral("HOSPITAL"), 2, 6, QStringLiteral("Детская больница"));
    }
    void TearDown() override
    {
        // CurrentUser is global and outlives the fixture, so the right given by one test would
        // otherwise reach the next.
        CurrentUser = TUserInfo();
        ConnectedDatamodTest::TearDown();
    }

    // The extra day matters where age is days divided by 365.25: someone can still count 29 on the
    // 30th birthday. On 15 June 2024, yearsAgo(30) gives 14 June 1994, safely past the limit.
    static QDate yearsAgo(int years) { return QDate::currentDate().addYears(-years).addDays(-1); }

    void addIcd(int id, const QString &code, const QString &name)
    {
        row(QStringLiteral("INDICES"))
            .set(QStringLiteral("ID_INDICES"), id)
            .set(QStringLiteral("REF_ID"), id)
            .set(QStringLiteral("KOD_ALT"), code)
            .set(QStringLiteral("DISPLAY_NAME"), name)
            .insert();
    }
    void addBook(const QString &table, int id, int code, const QString &name)
    {
        row(table)
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .insert();
    }
    // A stored card of the patient; `more` sets further columns.
    void addCard(int idp, const std::function<void(platform::db::testing::RowBuilder &)> &more = {})
    {
        auto card = row(QStringLiteral("PAT_RREGNANCY"));
        // The card starts with a score of 5. The callback runs before the insert, so its columns
        // land in the same row.
        card.set(QStringLiteral("IDP"), idp).set(QStringLiteral("SUM_BAL"), 5);
        if (more)
            more(card);
        card.insert();
    }

    // Connects (first time), makes the patient current and opens both
    // datasets of the card for him.
    void openCard(int idp, bool right)
    {
        if (!dm) {
            start();
            ASSERT_TRUE(dm->IsConnected());
        }
        CurrentUser.VISITS_PREG_EDIT = right;
        // Reopening picks up patients inserted since the previous call; Locate then makes the
        // wanted one current before the card is opened.
        dm->cdsPatient->Close();
        dm->cdsPatient->Open();
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
        routines = std::make_unique<PregnancyCardRoutines>(*dm);
        routines->OpenCard(idp);
        routines->OpenConstParams(idp);
    }
    platform::db::ClientDataSet &card() { return routines->Card(); }
    platform::db::ClientDataSet &params() { return routines->ConstParams(); }
    QVariant cardValue(const char *column) { return card().FieldByName(QString::fromLatin1(column)).Value(); }
    QVariant stored(const char *column, int idp = kAnna)
    {
        // A bound parameter cannot stand for a column name, so the column goes into the text and
        // only the patient key is bound.
        return scalar(QStringLiteral("SELECT %1 FROM PAT_RREGNANCY WHERE IDP = ?").arg(QString::fromLatin1(column)),
                      {idp});
    }
    QVariant storedParam(const char *column, int idp = kAnna)
    {
        return scalar(
            QStringLiteral("SELECT %1 FROM PATIENT_CONST_PARAMS WHERE IDP = ?").arg(QString::fromLatin1(column)),
            {idp});
    }

    // Null until openCard has run; card and params dereference it without a check.
    std::unique_ptr<PregnancyCardRoutines> routines;
};
