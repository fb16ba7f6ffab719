// Registry DBF files and the database rows the XML conversion reads: a
// clinic 34 without a hospital code, the clock, the contact and the user
// fixed, and the three fixture registries (outpatient, hospital, calls).
#pragma once

#include "RegistryDbTest.h"
#include "core/testing/DomainRows.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/CodePage.h"
#include "platform/xml/XmlCheck.h"
#include "registries/CallsRegistry.h"
#include "registries/RegistryLayout.h"
#include "registries/RegistryRun.h"
#include "registries/XmlRegistry.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <optional>

// Saves the global user and version, fixes them along with the folder and the conversion input,
// and restores or clears them afterwards. A test inserts reference rows and patients, creates a
// file with registryFile() or outpatientFile(), adds records to it with record(), and runs
// convert(); lines(), bytes() and wellFormed() then examine the result. The file has to come
// before the records, since they are appended to whatever table is open.
class XmlRegistryFixture : public RegistryDbTest
{
protected:
    XmlRegistryFixture() : RegistryDbTest(0, 34) {}

    void SetUp() override
    {
        RegistryDbTest::SetUp();
        if (HasFatalFailure())
            return;
        m_user = CurrentUser;
        m_version = ProgramVersion;
        CurrentUser.FIO = QStringLiteral("Петрова А.А.");
        ProgramVersion = QStringLiteral("5.2.0.7");
        // These sums are globals that outlive a test; a leftover would be carried into the next
        // account total, so they are zeroed here and in TearDown.
        SharedAmount = SecondAccountSum = ViewerRunningSum = 0;
        RegistryServiceJoin = false;
        // The slash is part of the value, because file names are joined to the folder without a
        // separator.
        RegistryFolder = out.path() + QLatin1Char('/');
        input.periodFinish = QDate(2024, 3, 31);
        input.account = QStringLiteral("15");
        input.accountDate = QDate(2024, 4, 2);
        input.today = QDate(2024, 4, 3);
        input.contact = QStringLiteral("Иванова И.И., 8(4822)000000");
        // A DBF header holds the date of its last update; fixing it keeps the files from depending
        // on the day the tests run.
        table.setUpdateDate(QDate(2024, 4, 2));
        // The department that doctor() assigns to each doctor.
        row(QStringLiteral("DEPARTMENT")).set("ID", 1).set("KOD", 1).set("NAME", QStringLiteral("Терапия")).insert();
    }
    void TearDown() override
    {
        if (table.isOpen())
            table.close();
        CurrentUser = m_user;
        ProgramVersion = m_version;
        RegistryKindText.clear();
        RegistryFolder.clear();
        RegistryFileName.clear();
        SharedAmount = SecondAccountSum = ViewerRunningSum = 0;
        RegistryDbTest::TearDown();
    }

    // A registry file of `layout` in the output folder, open in `table`, the
    // run values left as a run of `tag` leaves them.
    void registryFile(const QString &name, const QStringList &layout, const QString &tag)
    {
        // The table is closed and any old file of that name removed before the new one is created,
        // so one test can call this repeatedly and start each time from an empty file.
        if (table.isOpen())
            table.close();
        QFile::remove(out.filePath(name));
        platform::dbf::DbfCreator creator;
        creator.setUpdateDate(QDate(2024, 4, 2));
        creator.addFields(layout);
        // A failure here ends only this helper; the calling test runs on without an open table.
        ASSERT_TRUE(creator.create(out.filePath(name))) << creator.lastError().message().toStdString();
        table.setDatabaseName(RegistryFolder);
        table.setTableName(name);
        table.open();
        // The viewer and the conversion find the last registry through these globals, so they are
        // set once the file is open.
        RegistryFileName = name;
        RegistryKindText = tag;
    }
    void outpatientFile(const QString &name = QStringLiteral("a012_003415_240301.DBF"))
    {
        registryFile(name, registries::MainRegistryLayout(3), QStringLiteral("амб"));
    }
    // One record; dates as QDate, logical fields as bool, the rest as text.
    void record(const QVariantMap &values)
    {
        table.append();
        for (auto it = values.begin(); it != values.end(); ++it) {
            // The setter follows the exact type of the value. An int such as 5 goes in as the text
            // "5", and sums are given as strings like "100.5" to keep their exact spelling.
            if (it.value().metaType() == QMetaType::fromType<QDate>())
                table.setDate(it.key(), it.value().toDate());
            else if (it.value().metaType() == QMetaType::fromType<bool>())
                table.setBool(it.key(), it.value().toBool());
            else
                table.setString(it.key(), it.value().toString());
        }
        table.post();
        // Written out at once, so that a reader opening the file by name finds the record.
        table.flush();
    }
    // The usual outpatient record of patient `idp`: one visit of doctor 101
    // on 05.03.2024, "B01.026.001", 100.5.
    QVariantMap visitRecord(int idp)
    {
        // The patient's id goes into OTKAZ_NAME, and OTKAZ_FF gets eleven times that: patient 2
        // gives "2" and "22", so a mix-up of the two fields is visible. Doctor, specialty and
        // service code match usualReferences().
        return {
            {"NAME_1", QStringLiteral("Петров")}, {"NAME_2", QStringLiteral("Иван")},
            {"NAME_3", QStringLiteral("Петрович")}, {"POL", QStringLiteral("М")}, {"DAT_BORN", QDate(1980, 1, 2)},
            {"SNILS", QStringLiteral("12345678901")}, {"IS_WORKING", false}, {"COMPANY", 5}, {"VPOLIS", 3},
            {"POLIS_NUM", QStringLiteral("123456789")}, {"IDENT_M", QStringLiteral("A1-")}, {"LPU", QStringLiteral("0034")},
            {"HIST_NOM", QStringLiteral("15")}, {"DAT_POST", QDate(2024, 3, 5)}, {"DAT_WYPIS", QDate(2024, 3, 5)},
            {"DLIT", 1}, {"OTDEL", 5}, {"RSLT", 301}, {"ISHOD", 304}, {"REZULT", 30}, {"SUM1", "100.5"},
            {"SUM_DOP", 0}, {"SUM_DOPF", 0}, {"SUM_RAZN", 0}, {"FULL_SUM", "100.5"}, {"FOND", 1},
            {"COD_USL", QStringLiteral("B01.026.001")}, {"TER_OBSL", QStringLiteral("0000")}, {"NAPR_DIR", 0},
            {"OTKAZ", 0}, {"OTKAZ_NAME", QString::number(idp)}, {"OTKAZ_FF", QString::number(idp * 11)},
            {"MKB1", QStringLiteral("J06.9")}, {"HARZAB", 1}, {"USL_OK", 3}, {"FORM_MP", 3}, {"VIDP_AMB", 1},
            {"CEL", 1}, {"KODVR", 101}, {"SPEC", 27}, {"PRVS", 76}, {"PRVS21", 49}, {"BOMG", 0}, {"V019", 0},
        };
    }

    // A patient with the columns the conversion reads; `values` add or replace.
    void patient(int idp, const QVariantMap &values = {})
    {
        QVariantMap all{{"IDP", idp}, {"LAST_NAME", QStringLiteral("Пациент%1").arg(idp)}, {"SOCIAL_STATUS_KOD", 5}};
        // Inserting a map replaces equal keys: passing SOCIAL_STATUS_KOD 7 overrides the default
        // 5, and other columns are added beside it.
        all.insert(values);
        auto r = row(QStringLiteral("PATIENT"));
        for (auto it = all.begin(); it != all.end(); ++it)
            r.set(it.key(), it.value());
        r.insert();
    }
    void profession(int kod, int kodd, int v021)
    {
        row(QStringLiteral("PROFESSION"))
            .set("ID", kod + 1000)
            .set("KOD", kod)
            .set("NAME", QStringLiteral("Специальность %1").arg(kod))
            .set("IS_PAYED_BY_OMS", 0)
            .set("KODD", kodd)
            .set("V021", v021)
            .insert();
    }
    void doctor(int id, int speciality, const QString &snils = {}, const QString &okato = {})
    {
        core::testing::DoctorRow d(rows(), id);
        d.speciality(speciality).department(1);
        // An empty argument leaves the column unset instead of storing an empty string.
        if (!snils.isEmpty())
            d.set("SNILS", snils);
        if (!okato.isEmpty())
            d.set("OKATO", okato);
        d.insert();
    }
    void nomenclature(const QString &code)
    {
        row(QStringLiteral("V001")).set("SCODE", code).set("NAME", code).set("REL", 1).insert();
    }
    void insurer(int id, int kod, int region, const QString &okato)
    {
        row(QStringLiteral("INSURANCE"))
            .set("ID", id)
            .set("KOD", kod)
            .set("NAME", QStringLiteral("СМО %1").arg(kod))
            .set("KOD_REGION", region)
            .set("OKATO", okato)
            .insert();
    }
    // The doctor 101 of specialty 27 that most records name.
    void usualReferences()
    {
        // 76 and 49 are the PRVS and PRVS21 values that visitRecord() writes for specialty 27, so
        // the record and the reference agree.
        profession(27, 76, 49);
        doctor(101, 27, QStringLiteral("11122233344"), QStringLiteral("2840100000"));
        nomenclature(QStringLiteral("B01.026.001"));
    }

    std::optional<QString> convert()
    {
        // The input is read at call time, so a test can change its fields between two conversions.
        input.showBox = platform::ui::showBox;
        registries::XmlRegistry conversion(*dm, table, input);
        return conversion.Execute();
    }
    // The converted file as text lines (CR LF split), decoded from 1251.
    QStringList lines(const QString &path)
    {
        QFile f(path);
        // An unreadable file gives an empty list, so checks on its content fail without a crash.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = f.readAll();
        QStringList list;
        for (const QByteArray &line : bytes.split('\n'))
            list << platform::text::fromCp1251(line);
        // A file ending in a line break splits into one empty piece too many: "a\r\nb\r\n" gives
        // three pieces and is returned as two lines.
        if (!list.isEmpty() && list.last().isEmpty())
            list.removeLast();
        for (QString &l : list)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        return list;
    }
    QByteArray bytes(const QString &path)
    {
        QFile f(path);
        // The marker keeps a missing file distinct from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool wellFormed(const QString &path)
    {
        QString error;
        const bool ok = platform::xml::IsWellFormedXmlFile(path, &error);
        // The failure is recorded here with the parser's message, so callers may ignore the
        // result.
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }

    platform::dbf::DbfTable table;
    registries::XmlRegistryInput input;

private:
    // The values found at the start, put back by TearDown.
    TUserInfo m_user;
    QString m_version;
};
