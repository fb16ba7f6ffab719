// The branch flag and the branch package: the flag's question and what it
// writes, the rows each member takes by key and date, the members a
// database may lack, the schedule script beside the archive and the
// refusal of the default clinic.
#include "ExchangeFixture.h"

#include "core/routines/ScheduleScriptRoutines.h"
#include "exchange/BranchExchange.h"
#include "patients/api/MainWindowLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>

using namespace exchange::testing;

namespace {

// Runs the branch flag command and the branch export through the registry, then reads back what
// they left: settings, generators, archive members, folder rights and messages. runBranchExport
// supplies the archive path and the period, runs the export and returns that path, which
// memberNames and the inherited member open afterwards; keys reduces a member to its sorted key
// column. Answers to dialogs have to be queued before the command runs, because the command does
// not return until its windows are closed. Tests that export for clinic 215 store it before
// start(), which loads CurrentLpuCode.
class BranchExchangeTest : public ExchangeTest
{
protected:
    // A step of 0 makes GEN_ID return the current value without advancing it, so the check does
    // not disturb what it measures. The name is put into the text because SQL takes no parameter
    // for a generator name.
    qint64 generator(const char *name)
    {
        return scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QString::fromLatin1(name)))
            .toLongLong();
    }

    // Runs the export with the period's lower date and the archive chosen
    // in FILIAL; the dialog's caption and prompt go to `shown`.
    QString runBranchExport(const QDate &lower, QStringList *shown = nullptr)
    {
        // The name carries clinic code 215, so a test that looks for the archive has to set up
        // that clinic first.
        const QString zipPath = file(QStringLiteral("FILIAL/") + exchange::FilialArchiveName(215, QDate::currentDate()));
        messages.queueFile(zipPath);
        // The watcher has to exist before Run: the period dialog blocks Run, and only the
        // watcher's timer can fill it in from inside the dialog's own event loop.
        ModalWatch<TAGExportFM> period([&](TAGExportFM *d) {
            if (shown)
                *shown << d->windowTitle() << d->lbInfo->text();
            d->dteLowBound->setValue(lower);
            // The period ends one day after it begins, yet it does not cap the rows: with a lower
            // date of 1 February, a visit changed on 10 February is still expected.
            d->dteHighBound->setValue(lower.addDays(1));
            d->acBeginExport->trigger();
        });
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns one.
        EXPECT_TRUE(registry().Run(QStringLiteral("acExportFilialData"), nullptr));
        EXPECT_EQ(period.seen, 1);
        return zipPath;
    }

    // Gives the names in archive order. An archive that does not open gives an empty list, so the
    // caller's comparison fails instead of an exception being thrown, as member would do.
    static QStringList memberNames(const QString &zipPath)
    {
        platform::zip::ZipReader zip(zipPath);
        QStringList names;
        if (zip.open())
            for (const auto &m : zip.members())
                names << m.name;
        return names;
    }

    // Sorted, so that a comparison does not depend on the order in which the export wrote the
    // rows.
    static QList<qint64> keys(const platform::db::DataPacket &p, const char *field)
    {
        QList<qint64> out;
        for (int i = 0; i < p.Rows.size(); ++i)
            out << cell(p, i, field).toLongLong();
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST(BranchPackage, ArchiveNameAndMemberStatements)
{
    // Day and month are padded to two digits: 5 March 2024 becomes 05032024.
    EXPECT_EQ(exchange::FilialArchiveName(215, QDate(2024, 3, 5)), QStringLiteral("FILIAL_215_05032024.ZIP"));
    EXPECT_EQ(exchange::FilialMemberNames().size(), 23);
    // Both key comparisons are strict: above 1500000000 a row is taken whatever its date, below it
    // only from the lower date on, and the key 1500000000 itself meets neither condition.
    EXPECT_EQ(exchange::FilialMemberStatement(QStringLiteral("PATIENT")),
              QStringLiteral("SELECT * FROM PATIENT WHERE (IDP > 1500000000) or ((IDP < 1500000000) and "
                             "(DATE_INPUT >= :P_LOWER_DATE))"));
}

TEST_F(BranchExchangeTest, SettingTheFlagAsksFirstAndLeavesRaisedGeneratorsAlone)
{
    start();
    // One generator stands above the 1500000000 bound and the next far below it; both must read
    // the same after the flag is set.
    rows().execute(QStringLiteral("SET GENERATOR GEN_IDP TO 2000000000"));
    rows().execute(QStringLiteral("SET GENERATOR GEN_VISIT_ID TO 5"));
    int marked = 0;
    registry().SetLink(links::MarkFilialWorkstation, [&] { ++marked; });

    messages.queueAnswer(platform::ui::MessageButton::No);
    ASSERT_TRUE(registry().Run(QStringLiteral("acSetFilial"), nullptr));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().at(0).text, QStringLiteral("Вы действительно хотите установить признак ФИЛИАЛа ?"));
    EXPECT_EQ(messages.records().at(0).defaultButton, platform::ui::MessageButton::No);
    // The default passed is empty, so an empty result means that the refused command wrote no
    // flag.
    EXPECT_TRUE(stat().ReadString(QStringLiteral("FILIAL"), QStringLiteral("IS_FILIAL"), QString()).isEmpty());
    EXPECT_EQ(marked, 0);
    // Starts the record count afresh, so that in the second run index 0 is the question and index
    // 1 the closing message.
    messages.clear();

    messages.queueAnswer(platform::ui::MessageButton::Yes);
    ASSERT_TRUE(registry().Run(QStringLiteral("acSetFilial"), nullptr));
    EXPECT_EQ(generator("GEN_IDP"), 2000000000);
    EXPECT_EQ(generator("GEN_VISIT_ID"), 5);
    EXPECT_EQ(stat().ReadString(QStringLiteral("FILIAL"), QStringLiteral("IS_FILIAL"), QString()), QStringLiteral("1"));
    EXPECT_EQ(marked, 1);
    ASSERT_EQ(messages.records().size(), 2u);
    // Only the two ends are compared, since the text between them depends on where the settings
    // file lies.
    EXPECT_TRUE(messages.records().at(1).text.startsWith(QStringLiteral("В файле ")));
    EXPECT_TRUE(messages.records().at(1).text.endsWith(QStringLiteral("StatVellor.INI установлен признак ФИЛИАЛа.")));
    EXPECT_EQ(messages.records().at(1).caption, QStringLiteral("Сообщение"));
}

TEST_F(BranchExchangeTest, MembersTakeBranchRowsAndRowsEnteredOrChangedSinceTheLowerDate)
{
    ownClinic(215);
    const auto patient = [&](int idp, const QDate &input) {
        core::testing::PatientRow(rows(), idp).name(QStringLiteral("П%1").arg(idp)).clinic(215)
            .set(QStringLiteral("DATE_INPUT"), input).insert();
    };
    // The four patients sit around both bounds, with 1 February as the lower date: 1500000005 goes
    // in by key despite 2020, 1200 is one day too early, 1201 is on the date and goes in, and
    // 1500000000 stays out although entered in March.
    patient(1500000005, QDate(2020, 5, 1));
    patient(1200, QDate(2024, 1, 31));
    patient(1201, QDate(2024, 2, 1));
    patient(1500000000, QDate(2024, 3, 1));
    // Visits are chosen by their change date, whatever their input date.
    core::testing::VisitRow(rows(), 10, 1201).handle(1).date(QDate(2020, 1, 1))
        .set(QStringLiteral("DATE_INPUT"), QDate(2020, 1, 1)).set(QStringLiteral("DATE_CHANGE"), QDate(2024, 2, 10))
        .insert();
    // The mirror of visit 10: entered after the lower date but last changed on 10 January, so it
    // is left out.
    core::testing::VisitRow(rows(), 11, 1201).handle(1).date(QDate(2024, 2, 10))
        .set(QStringLiteral("DATE_INPUT"), QDate(2024, 2, 10)).set(QStringLiteral("DATE_CHANGE"), QDate(2024, 1, 10))
        .insert();
    start();
    ASSERT_EQ(CurrentLpuCode, 215);

    QStringList shown;
    const QString zipPath = runBranchExport(QDate(2024, 2, 1), &shown);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Экспорт данных из филиала"),
                                  QStringLiteral("Задайте интервал дат экспортируемых данных")}));
    ASSERT_EQ(messages.records().size(), 2u);
    // The first record is the choice of file, which has to open in the FILIAL folder.
    EXPECT_EQ(messages.records().at(0).initialText, file(QStringLiteral("FILIAL/")));
    EXPECT_EQ(messages.records().at(1).text, QStringLiteral("Успешное завершение экспорта данных, файл :\n\n") + zipPath);

    QStringList expected;
    for (const QString &m : exchange::FilialMemberNames())
        expected << m + QStringLiteral(".XML");
    // The lists are compared in order too, so members must be packed in the order of
    // FilialMemberNames.
    EXPECT_EQ(memberNames(zipPath), expected);
    EXPECT_EQ(keys(member(zipPath, QStringLiteral("PATIENT.XML")), "IDP"), (QList<qint64>{1201, 1500000005}));
    EXPECT_EQ(keys(member(zipPath, QStringLiteral("VISIT.XML")), "IDV"), QList<qint64>{10});

    // The schedule script lies beside the archive; no member file is left.
    // Both name patients: only their owner may read them.
    EXPECT_EQ(QDir(file(QStringLiteral("FILIAL"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(zipPath).fileName(), QStringLiteral("raspis.txt")}));
    // Qt reports the rights of a file's owner under both the Owner and the User flags when the
    // owner is the current user, so both pairs are expected. Equality also fails on any group or
    // other right.
    for (const QString &path : {zipPath, file(QStringLiteral("FILIAL/raspis.txt"))})
        EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << path.toStdString();
}

// One of the last three members that cannot be written (a full disk, here a
// folder in its place) fails the export with one message; no archive.
TEST_F(BranchExchangeTest, AnOptionalMemberThatCannotBeWrittenFailsTheExport)
{
    ownClinic(215);
    start();
    // A folder with the member's name makes opening it for writing fail even for an account that
    // ignores file permissions.
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("FILIAL/MO.XML"))));
    const QString zipPath = runBranchExport(QDate(2024, 2, 1));
    EXPECT_FALSE(QFile::exists(zipPath));
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_TRUE(messages.records().at(1).text.startsWith(QStringLiteral("Ошибка при формировании данных :")))
        << messages.records().at(1).text.toStdString();
    EXPECT_TRUE(messages.records().at(1).text.contains(QStringLiteral("MO.XML")));
}

TEST_F(BranchExchangeTest, DatabaseWithoutExaminationsExportsTheOtherMembers)
{
    ownClinic(215);
    start();
    // A FILIAL folder made open by another hand is owner-only after the export.
    const QString filial = file(QStringLiteral("FILIAL"));
    ASSERT_TRUE(QDir().mkpath(filial));
    // The folder starts out readable by group and others, so owner-only rights at the end can only
    // come from the export.
    ASSERT_TRUE(QFile::setPermissions(filial, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // An older database: no MEDOSM, nor the deletions that name it.
    for (const auto &r : rows().query(QStringLiteral("SELECT DISTINCT TRIM(RDB$DEPENDENT_NAME) FROM RDB$DEPENDENCIES "
                                                     "WHERE RDB$DEPENDED_ON_NAME = 'MEDOSM' AND RDB$DEPENDENT_TYPE = 2"))
                             .rows)
        rows().execute(QStringLiteral("DROP TRIGGER ") + r.at(0).toString());
    // Possible only after the loop has dropped the triggers, as Firebird refuses to drop a table
    // that something still depends on.
    rows().execute(QStringLiteral("DROP TABLE MEDOSM"));

    const QString zipPath = runBranchExport(QDate(2024, 2, 1));
    const QStringList names = memberNames(zipPath);
    // The full list of 23 less the one member whose table is gone.
    EXPECT_EQ(names.size(), 22);
    EXPECT_FALSE(names.contains(QStringLiteral("MO.XML")));
    EXPECT_TRUE(names.contains(QStringLiteral("DD.XML")));
    EXPECT_TRUE(messages.texts().last().startsWith(QStringLiteral("Успешное завершение экспорта данных")));
    EXPECT_EQ(QFileInfo(filial).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadUser | QFileDevice::WriteUser
                                                   | QFileDevice::ExeUser);
}

TEST_F(BranchExchangeTest, DefaultClinicRefusesTheExport)
{
    start();
    // Set after start(), which would otherwise load its own value over it.
    CurrentLpuCode = 1;
    // Run returns true although the export is refused: the refusal shows only in the message and
    // in the absent script.
    ASSERT_TRUE(registry().Run(QStringLiteral("acExportFilialData"), nullptr));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В качестве текущего ЛПУ выбрано используемое по умолчанию,\n"
                                                           "требуется установленное в Вашем ЛПУ")});
    EXPECT_FALSE(QFile::exists(ScheduleScriptRoutines::ScriptPath()));
}
