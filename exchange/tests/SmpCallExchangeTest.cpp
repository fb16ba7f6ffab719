// The ambulance-call package: the export's archive and members, both
// imports replacing the calls of the package's interval, the station's
// patient matching and registration, the plain import's skipped calls,
// the keys the calls take beside another desk's, the archives that are
// ignored and the users who may not import. A call is known by its number,
// which is its key in the database it came from.
#include "ExchangeFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/qelCommon.h"
#include "exchange/SmpCallExchange.h"
#include "platform/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QSet>

#include <functional>

using namespace exchange::testing;
using platform::db::DataPacket;

namespace {

class SmpCallExchangeTest : public ExchangeTest
{
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        core::testing::PatientRow(rows(), 7)
            .name(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Иванович"))
            .birthday(QDate(1950, 2, 1))
            .insert();
        start();
        calls = emptyLike(rows(), QStringLiteral("select * from SMP_CALLS where 1 = 0"));
        patients = emptyLike(rows(), QStringLiteral("select * from PATIENT where 1 = 0"));
    }

    void storedCall(int id, int patient, const QDate &input)
    {
        row(QStringLiteral("SMP_CALLS")).set(QStringLiteral("ID_SMP_CALLS"), id).set(QStringLiteral("PATIENT_ID"), patient)
            .set(QStringLiteral("CALL_NUMBER"), id).set(QStringLiteral("CALL_DATE"), input)
            .set(QStringLiteral("DATE_INPUT"), input).insert();
    }

    static DataPacket emptyLike(platform::db::Connection &c, const QString &sql)
    {
        DataPacket p;
        for (const auto &column : c.query(sql).columns)
            p.Fields << platform::db::PacketFieldOf(column);
        return p;
    }
    // A call of the package, entered on `input`, with a workbook when given.
    void packageCall(int id, int patient, const QDate &input, const QByteArray &blob = {})
    {
        platform::db::Row r(calls.Fields.size());
        r[calls.IndexOf(QStringLiteral("ID_SMP_CALLS"))] = id;
        r[calls.IndexOf(QStringLiteral("PATIENT_ID"))] = patient;
        r[calls.IndexOf(QStringLiteral("CALL_NUMBER"))] = id;
        r[calls.IndexOf(QStringLiteral("CALL_DATE"))] = input;
        r[calls.IndexOf(QStringLiteral("DATE_INPUT"))] = input;
        if (!blob.isEmpty())
            r[calls.IndexOf(QStringLiteral("FORMA_BLOB"))] = blob;
        calls.Rows << r;
    }
    // A patient of the package: patient 7's row under another key and name.
    void packagePatient(int idp, const QString &last, const QString &first, const QDate &birthday)
    {
        platform::db::Row r = rows().query(QStringLiteral("select * from PATIENT where IDP = 7")).rows.at(0);
        r[patients.IndexOf(QStringLiteral("IDP"))] = idp;
        r[patients.IndexOf(QStringLiteral("KOD_PATIENT"))] = QString::number(idp);
        r[patients.IndexOf(QStringLiteral("LAST_NAME"))] = last;
        r[patients.IndexOf(QStringLiteral("FIRST_NAME"))] = first;
        r[patients.IndexOf(QStringLiteral("BIRTHDAY"))] = birthday;
        patients.Rows << r;
    }
    // The calls' packet as packed, when not the packet of `calls`.
    QByteArray callsBytes;
    // The package of the interval as an archive; `extra` members are added.
    QString pack(const QDate &begin, const QDate &end, const QMap<QString, QByteArray> &extra = {})
    {
        DataPacket interval;
        for (const char *name : {"F_DATE_BEGIN", "F_DATE_END"}) {
            platform::db::DataPacketField f;
            f.Name = QString::fromLatin1(name);
            f.Type = QStringLiteral("dateTime");
            interval.Fields << f;
        }
        interval.Rows << platform::db::Row{QDateTime(begin, QTime(0, 0)), QDateTime(end, QTime(0, 0))};
        QDir(home.path()).mkpath(QStringLiteral("in"));
        const QString path = file(QStringLiteral("in/package.zip"));
        platform::zip::ZipWriter zip(path);
        zip.addData(QStringLiteral("SMP_CALLS.bin"), callsBytes.isEmpty() ? platform::db::WriteDataPacket(calls) : callsBytes);
        zip.addData(QStringLiteral("PATIENT.xml"), platform::db::WriteDataPacket(patients));
        zip.addData(QStringLiteral("PATIENT_CONST_PARAMS.xml"),
                    platform::db::WriteDataPacket(emptyLike(rows(), QStringLiteral("select * from PATIENT_CONST_PARAMS where 1 = 0"))));
        zip.addData(QStringLiteral("INTERVAL.xml"), platform::db::WriteDataPacket(interval));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            zip.addData(it.key(), it.value());
        EXPECT_TRUE(zip.write());
        return path;
    }
    void runImport(const char *command, const QString &archive)
    {
        messages.queueFile(archive);
        ASSERT_TRUE(registry().Run(QString::fromLatin1(command), nullptr));
    }

    // The numbers of the stored calls.
    QList<int> storedCalls()
    {
        QList<int> out;
        for (const auto &r : rows().query(QStringLiteral("select CALL_NUMBER from SMP_CALLS order by 1")).rows)
            out << r.at(0).toInt();
        return out;
    }
    QVariant callValue(int number, const char *column)
    {
        return scalar(QStringLiteral("select %1 from SMP_CALLS where CALL_NUMBER = ?").arg(QString::fromLatin1(column)),
                      {number});
    }
    // The generator stands at every stored key or above.
    void expectGeneratorPastEveryKey()
    {
        EXPECT_GE(scalar(QStringLiteral("SELECT GEN_ID(GEN_SMP_CALLS_ID, 0) FROM RDB$DATABASE")).toLongLong(),
                  scalar(QStringLiteral("SELECT MAX(ID_SMP_CALLS) FROM SMP_CALLS")).toLongLong());
    }

    DataPacket calls;
    DataPacket patients;
    const QString success = QStringLiteral("Успешное завершение импорта СМП-данных.");
    // The end message of an import that left calls without a patient out.
    static QString skipped(int stored, int all, int withoutPatient)
    {
        return QStringLiteral("Импорт СМП-данных завершён с пропусками.\nЗаписано вызовов: %1 из %2.\n"
                              "Пропущено вызовов, чей пациент не найден: %3.")
            .arg(stored)
            .arg(all)
            .arg(withoutPatient);
    }
};

} // namespace

TEST_F(SmpCallExchangeTest, ExportPacksTheIntervalsCallsAndTheirPatients)
{
    EXPECT_EQ(exchange::SmpArchivePath(QStringLiteral("/p"), QDate(2024, 3, 5)), QStringLiteral("/p/SMP/SMP_05_03_2024.ZIP"));
    storedCall(1, 7, QDate(2024, 3, 1));
    storedCall(2, 7, QDate(2024, 3, 6));
    ModalWatch<TAGExportFM> period([&](TAGExportFM *d) {
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Задайте интервал дат"));
        d->dteLowBound->setValue(QDate(2024, 3, 1));
        d->dteHighBound->setValue(QDate(2024, 3, 5));
        d->acBeginExport->trigger();
    });
    ASSERT_TRUE(registry().Run(QStringLiteral("acSMPExport"), nullptr));

    const QString zipPath = exchange::SmpArchivePath(home.path(), QDate::currentDate());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Успешное завершение экспорта СМП-данных, файл :\n\n") + zipPath});
    platform::zip::ZipReader zip(zipPath);
    ASSERT_TRUE(zip.open());
    QStringList names;
    for (const auto &m : zip.members())
        names << m.name;
    EXPECT_EQ(names, exchange::SmpMemberFiles());
    const DataPacket packed = member(zipPath, QStringLiteral("SMP_CALLS.bin"));
    ASSERT_EQ(packed.Rows.size(), 1);
    EXPECT_EQ(cell(packed, 0, "ID_SMP_CALLS").toInt(), 1);
    // Every patient with a call, once per call, whatever its date.
    EXPECT_EQ(member(zipPath, QStringLiteral("PATIENT.xml")).Rows.size(), 2);
    EXPECT_EQ(QDir(file(QStringLiteral("SMP"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(zipPath).fileName()});
    // Patients' data: its owner alone reads it.
    EXPECT_EQ(QFile::permissions(zipPath), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(SmpCallExchangeTest, ImportByKeyReplacesEveryCallOfTheInterval)
{
    storedCall(1, 7, QDate(2024, 2, 29));
    storedCall(2, 7, QDate(2024, 3, 1));
    storedCall(3, 7, QDate(2024, 3, 6));
    storedCall(4, 7, QDate(2024, 3, 5));
    packageCall(20, 7, QDate(2024, 3, 2), QByteArray("workbook"));
    packageCall(21, 999, QDate(2024, 3, 2)); // no such patient here
    packageCall(22, 7, QDate(2024, 3, 3));
    const QString archive = pack(QDate(2024, 3, 1), QDate(2024, 3, 5));

    runImport("acSMPImport", archive);
    const QString oneSkipped = skipped(2, 3, 1);
    EXPECT_EQ(messages.texts(), QStringList{oneSkipped});
    EXPECT_EQ(storedCalls(), (QList<int>{1, 3, 20, 22}));
    EXPECT_EQ(callValue(20, "FORMA_BLOB").toByteArray(), QByteArray("workbook"));
    EXPECT_TRUE(callValue(22, "FORMA_BLOB").isNull());
    expectGeneratorPastEveryKey();
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("in/SMP_CALLS.bin")))) << "the member files are deleted";

    messages.clear();
    runImport("acSMPImport", archive);
    EXPECT_EQ(messages.texts(), QStringList{oneSkipped});
    EXPECT_EQ(storedCalls(), (QList<int>{1, 3, 20, 22}));
}

// The interval's calls are replaced only by calls the package brings: a
// package with no call, a call without its key or repeating one, or none
// of whose calls is stored keeps the stored calls, and one message says why.
TEST_F(SmpCallExchangeTest, APackageThatBringsNoCallKeepsTheIntervalsCalls)
{
    storedCall(2, 7, QDate(2024, 3, 1));
    storedCall(3, 7, QDate(2024, 3, 4));
    const struct
    {
        const char *what;
        std::function<void()> fill;
        QString told;
    } cases[] = {
        {"no call", [] {}, QStringLiteral("в файле нет ни одной записи для загрузки")},
        {"every call's patient unknown",
         [&] {
             packageCall(20, 998, QDate(2024, 3, 2));
             packageCall(21, 999, QDate(2024, 3, 2));
         },
         QStringLiteral("отклонено записей 2 из 2, прежние данные сохранены.\nПричина: пациент вызова не найден")},
        {"a call without its key",
         [&] {
             packageCall(20, 7, QDate(2024, 3, 2));
             packageCall(21, 7, QDate(2024, 3, 2));
             calls.Rows.last()[calls.IndexOf(QStringLiteral("ID_SMP_CALLS"))] = QVariant();
         },
         QStringLiteral("Причина: в записи нет ключа (ID_SMP_CALLS)")},
        {"a call twice",
         [&] {
             packageCall(20, 7, QDate(2024, 3, 2));
             packageCall(20, 7, QDate(2024, 3, 3));
         },
         QStringLiteral("Причина: ключ ID_SMP_CALLS «20» повторяется в файле")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        calls.Rows.clear();
        c.fill();
        messages.clear();
        runImport("acSMPImport", pack(QDate(2024, 3, 1), QDate(2024, 3, 5)));
        EXPECT_EQ(storedCalls(), (QList<int>{2, 3}));
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Вызовы СМП не загружены: ")))
            << messages.texts().first().toStdString();
        EXPECT_TRUE(messages.texts().first().contains(c.told)) << messages.texts().first().toStdString();
        EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("прежние данные сохранены")));
    }
}

// A package cut short, the archive or its calls' packet, is not read: the
// interval's calls stay and the message says why.
TEST_F(SmpCallExchangeTest, APackageCutShortKeepsTheIntervalsCalls)
{
    storedCall(2, 7, QDate(2024, 3, 1));
    packageCall(20, 7, QDate(2024, 3, 2));
    packageCall(21, 7, QDate(2024, 3, 3));
    const QByteArray whole = platform::db::WriteDataPacket(calls);
    const struct
    {
        const char *what;
        int archiveCut;
        QByteArray callsPacket;
        QString told;
    } cases[] = {
        {"the archive", 40, {}, QStringLiteral("Ошибка при разархивировании файла ")},
        {"the calls' packet", 0, whole.left(whole.size() / 2), QStringLiteral("Ошибка при импорте СМП-данных :")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        callsBytes = c.callsPacket;
        const QString archive = pack(QDate(2024, 3, 1), QDate(2024, 3, 5));
        ASSERT_TRUE(QFile::resize(archive, QFileInfo(archive).size() - c.archiveCut));
        messages.clear();
        runImport("acSMPImport", archive);
        EXPECT_EQ(storedCalls(), QList<int>{2});
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().first().startsWith(c.told)) << messages.texts().first().toStdString();
        messages.clear();
    }
}

TEST_F(SmpCallExchangeTest, StationMatchesPersonsAndRegistersUnknownOnesOnce)
{
    packagePatient(500, QStringLiteral("петров"), QStringLiteral("иван"), QDate(1950, 2, 1));
    packagePatient(501, QStringLiteral("Сидоров"), QStringLiteral("Пётр"), QDate(1960, 1, 1));
    packagePatient(502, QStringLiteral("Петров"), QStringLiteral("Иван"), QDate(1951, 1, 1));
    packagePatient(501, QStringLiteral("Сидоров"), QStringLiteral("Пётр"), QDate(1960, 1, 1));
    packageCall(30, 501, QDate(2024, 3, 2), QByteArray("card"));
    packageCall(31, 501, QDate(2024, 3, 2));
    packageCall(32, 500, QDate(2024, 3, 2));
    packageCall(33, 502, QDate(2024, 3, 2));
    packageCall(34, 600, QDate(2024, 3, 2)); // its patient is not in the package
    runImport("acSMPImportInSSMP", pack(QDate(2024, 3, 1), QDate(2024, 3, 5)));

    EXPECT_EQ(messages.texts(), QStringList{skipped(4, 5, 1)});
    EXPECT_EQ(storedCalls(), (QList<int>{30, 31, 32, 33}));
    EXPECT_EQ(callValue(32, "PATIENT_ID").toInt(), 7);
    const int sidorov = callValue(30, "PATIENT_ID").toInt();
    EXPECT_EQ(callValue(31, "PATIENT_ID").toInt(), sidorov);
    const int otherPetrov = callValue(33, "PATIENT_ID").toInt();
    EXPECT_NE(otherPetrov, 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAST_NAME || '/' || KOD_PATIENT FROM PATIENT WHERE IDP = ?"), {sidorov})
                  .toString(),
              QStringLiteral("Сидоров/") + QString::number(sidorov));
    EXPECT_EQ(callValue(30, "FORMA_BLOB").toByteArray(), QByteArray("card"));
}

// The package's keys are another database's. A call another desk entered
// with the generator's next key before the import moved it keeps its key;
// the package's calls take keys beside it, each with its own workbook, and
// the end message counts the call left out.
TEST_F(SmpCallExchangeTest, CallsTakeKeysNoOtherDeskHoldsAndKeepTheirWorkbooks)
{
    packageCall(1, 7, QDate(2024, 3, 2), QByteArray("first"));
    packageCall(2, 7, QDate(2024, 3, 3), QByteArray("second"));
    packageCall(3, 999, QDate(2024, 3, 3)); // no such patient here
    const QString archive = pack(QDate(2024, 3, 1), QDate(2024, 3, 5));

    platform::db::Connection other(QStringLiteral("OTHER"));
    other.connect(mainDb->params());
    const QVariant otherKey = other.scalar(QStringLiteral("SELECT F_ID FROM SMP_CALLS_GEN_ID"));
    ASSERT_EQ(otherKey.toInt(), 1) << "the package's first key";
    platform::db::testing::RowBuilder(other, QStringLiteral("SMP_CALLS"))
        .set(QStringLiteral("ID_SMP_CALLS"), otherKey).set(QStringLiteral("PATIENT_ID"), 7)
        .set(QStringLiteral("CALL_NUMBER"), 100).set(QStringLiteral("DATE_INPUT"), QDate(2024, 4, 1)).insert();

    runImport("acSMPImport", archive);
    EXPECT_EQ(messages.texts(), QStringList{skipped(2, 3, 1)});
    EXPECT_EQ(storedCalls(), (QList<int>{1, 2, 100}));
    EXPECT_EQ(callValue(100, "ID_SMP_CALLS"), otherKey);
    EXPECT_EQ(callValue(1, "FORMA_BLOB").toByteArray(), QByteArray("first"));
    EXPECT_EQ(callValue(2, "FORMA_BLOB").toByteArray(), QByteArray("second"));
    expectGeneratorPastEveryKey();
    // The other desk's next call takes its key without a clash.
    const QVariant next = other.scalar(QStringLiteral("SELECT F_ID FROM SMP_CALLS_GEN_ID"));
    platform::db::testing::RowBuilder(other, QStringLiteral("SMP_CALLS"))
        .set(QStringLiteral("ID_SMP_CALLS"), next).set(QStringLiteral("PATIENT_ID"), 7)
        .set(QStringLiteral("CALL_NUMBER"), 101).insert();
    EXPECT_EQ(storedCalls(), (QList<int>{1, 2, 100, 101}));
}

// A call reaches the fund under an identifier made from its key, so a
// re-imported call keeps the key it got at its first import, by either
// import; a call new to the package takes a new key, and a call stored
// outside the interval under a key the package's call had keeps it.
TEST_F(SmpCallExchangeTest, AReimportedCallKeepsTheKeyOfItsFirstImport)
{
    packagePatient(500, QStringLiteral("Петров"), QStringLiteral("Иван"), QDate(1950, 2, 1));
    for (const char *command : {"acSMPImport", "acSMPImportInSSMP"}) {
        SCOPED_TRACE(command);
        platform::db::testing::byHand(rows(), QStringLiteral("delete from SMP_CALLS"));
        calls.Rows.clear();
        const int patient = QByteArray(command) == "acSMPImport" ? 7 : 500;
        packageCall(20, patient, QDate(2024, 3, 2), QByteArray("workbook"));
        packageCall(21, patient, QDate(2024, 3, 3));
        const auto keys = [&] {
            QMap<int, qint64> out;
            for (const auto &r : rows().query(QStringLiteral("select CALL_NUMBER, ID_SMP_CALLS from SMP_CALLS")).rows)
                out.insert(r.at(0).toInt(), r.at(1).toLongLong());
            return out;
        };
        messages.clear();
        runImport(command, pack(QDate(2024, 3, 1), QDate(2024, 3, 5)));
        EXPECT_EQ(messages.texts(), QStringList{success});
        const QMap<int, qint64> first = keys();
        ASSERT_EQ(first.size(), 2);

        messages.clear();
        runImport(command, pack(QDate(2024, 3, 1), QDate(2024, 3, 5)));
        EXPECT_EQ(messages.texts(), QStringList{success});
        EXPECT_EQ(keys(), first);
        EXPECT_EQ(callValue(20, "FORMA_BLOB").toByteArray(), QByteArray("workbook"));

        // The call of key 21 moved out of the interval here: it stays, and
        // the package's call 21 takes a new key, as does a new call.
        platform::db::testing::byHand(rows(), QStringLiteral("update SMP_CALLS set DATE_INPUT = ?, CALL_NUMBER = 121 where CALL_NUMBER = 21"),
                       {QDate(2024, 4, 1)});
        packageCall(22, patient, QDate(2024, 3, 4));
        messages.clear();
        runImport(command, pack(QDate(2024, 3, 1), QDate(2024, 3, 5)));
        EXPECT_EQ(messages.texts(), QStringList{success});
        const QMap<int, qint64> third = keys();
        ASSERT_EQ(third.size(), 4);
        EXPECT_EQ(third.value(20), first.value(20));
        EXPECT_EQ(third.value(121), first.value(21));
        EXPECT_EQ(QSet<qint64>(third.begin(), third.end()).size(), 4);
        expectGeneratorPastEveryKey();

        // And keeps that key from then on.
        messages.clear();
        runImport(command, pack(QDate(2024, 3, 1), QDate(2024, 3, 5)));
        EXPECT_EQ(keys(), third);
    }
}

TEST_F(SmpCallExchangeTest, ArchivesOfAnotherShapeAndUsersOtherThanAdministratorsImportNothing)
{
    storedCall(2, 7, QDate(2024, 3, 1));
    packageCall(20, 7, QDate(2024, 3, 2));
    // A fifth file: the package is ignored without a word.
    runImport("acSMPImport",
              pack(QDate(2024, 3, 1), QDate(2024, 3, 5), {{QStringLiteral("README.txt"), QByteArray("x")}}));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(storedCalls(), QList<int>{2});
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("in/README.txt"))));

    // A member inside a folder is not extracted and not counted.
    runImport("acSMPImport", pack(QDate(2024, 3, 1), QDate(2024, 3, 5),
                                  {{QStringLiteral("sub/INTERVAL.xml"), QByteArray("x")}}));
    EXPECT_EQ(messages.texts(), QStringList{success});
    EXPECT_EQ(storedCalls(), QList<int>{20});
    EXPECT_FALSE(QDir(file(QStringLiteral("in/sub"))).exists());
    messages.clear();

    // Nobody but an administrator gets as far as the chooser.
    CurrentUser.UserType = 1;
    for (const char *command : {"acSMPImport", "acSMPImportInSSMP"})
        ASSERT_TRUE(registry().Run(QString::fromLatin1(command), nullptr));
    EXPECT_TRUE(messages.records().empty());
}
