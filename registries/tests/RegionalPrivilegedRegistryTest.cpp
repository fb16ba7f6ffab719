// The regional privileged-persons registry: file names, the two layouts
// byte for byte, the three selections and their records (SS, dates,
// categories, U_TYPE), the composed address, a clinic code missing, and the
// window headless with its archive and the DBF viewer's command.
#include "core/ProgramFolder.h"
#include "platform/db/testing/ByHand.h"
#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/zip/ZipReader.h"
#include "registries/RegionalPrivilegedRegistry.h"
#include "registries/RegisterRegistries.h"
#include "registries/TfmReeFarm.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using core::testing::PatientRow;
using platform::db::Params;
using Record = QMap<QString, QString>;

// Tests the regional privileged-persons registry from single rules up to its window. A run writes
// a pair of DBF files, P with one record per person and L with one record per privilege, and the
// fixture reads both back as text to compare them field by field. Tests put their rows and the
// clinic code in place first, because starting the data module writes the refresh date and sets
// the global clinic, and run() starts it when nobody has. Both files share one fate: an empty,
// refused or failing run leaves neither. The window tests repeat the main paths through the
// buttons.
const QString kClinicName = QStringLiteral("ГП №215 г. Тверь, взрослая");

// Holds the database, the output folder and the result of the last run. The usual order is
// patient() and privilege(), then run(), then checks on persons, privileges and messages.
class RegionalRegistryTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        // The clinic code and name are globals of the process, so they are kept here and put back
        // in TearDown; otherwise the next test would inherit this one's clinic.
        m_saved = {CurrentLpuCode, CurrentLpuShortName};
        ASSERT_TRUE(out.isValid());
    }
    void TearDown() override
    {
        std::tie(CurrentLpuCode, CurrentLpuShortName) = m_saved;
        DatamodTest::TearDown();
    }

    // A living man refreshed on 01.05.2024, the day the register was last
    // refreshed (set by run()); an empty SNILS or address is left NULL.
    PatientRow patient(int idp, const QString &last, const QDate &birthday = QDate(1960, 4, 1),
                       const QString &snils = QStringLiteral("123-456-789 01"),
                       const QDate &updated = QDate(2024, 5, 1),
                       const QString &address = QStringLiteral("г. Тверь, ул. Ленина, 1"))
    {
        PatientRow row(rows(), idp);
        row.name(last, QStringLiteral("Иван"), QStringLiteral("Петрович"))
            .birthday(birthday)
            .set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
            .set(QStringLiteral("UPDATE_DATE"), updated);
        if (!snils.isEmpty())
            row.set(QStringLiteral("SNILS_KOD"), snils);
        if (!address.isEmpty())
            row.set(QStringLiteral("FULL_ADDRESS"), address);
        // The row is handed back before it is inserted, so a test can add columns; without the
        // final insert() the patient does not exist.
        return row;
    }
    // An open dispensary record with privilege code `w1` unless it ended.
    void privilege(int id, int idp, const QString &w1, const QDate &begin, const QDate &end = {})
    {
        auto r = row(QStringLiteral("DISPENSARY"));
        r.set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp).set(QStringLiteral("W1"), w1);
        r.set(QStringLiteral("DATE_BEGIN"), begin);
        // No end date leaves DATE_END NULL, which is what makes the record an open one.
        if (end.isValid())
            r.set(QStringLiteral("DATE_END"), end);
        r.insert();
    }

    // Filled only when Build throws, because the registry object it comes from does not outlive
    // run().
    QString failureNote;
    // Runs the registry as of `today` and keeps its paths and records in the members. `children`
    // switches on the selection of children under three. The result is what Build returned, which
    // is true for an empty run as well.
    bool run(const QDate &today, bool children = false)
    {
        // A test that has to change the database after the start calls startModule() itself; the
        // module is then left as it is.
        if (!dm)
            startModule();
        registries::RegionalPrivilegedRegistry registry(*dm, out.path(), today);
        registry.IncludeChildren = children;
        registry.ShowBox = platform::ui::showBox;
        bool built = false;
        try {
            built = registry.Build(creator);
        } catch (...) {
            // The note has to be taken while the registry still exists. The exception goes on, so
            // that the test can expect it.
            failureNote = registry.FailureNote();
            throw;
        }
        personPath = registry.PersonPath();
        privilegePath = registry.PrivilegePath();
        // A file that is not there gives an empty list, so records of an earlier run cannot pass
        // for those of this one.
        persons = QFileInfo::exists(personPath) ? read(personPath) : QVector<Record>();
        privileges = QFileInfo::exists(privilegePath) ? read(privilegePath) : QVector<Record>();
        return built;
    }

    // The data module over the rows made so far; the clinic is the test's
    // (the start takes the database's own).
    void startModule()
    {
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET LAST_UPDATE_DATE = ?"), Params{kRefreshed});
        startWithoutLogin();
        CurrentLpuCode = clinic;
        CurrentLpuShortName = kClinicName;
    }

    // Every record as text, dates dd.MM.yyyy, logicals "T"/"F".
    static QVector<Record> read(const QString &path)
    {
        QVector<Record> out;
        platform::dbf::DbfTable t;
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        for (t.first(); !t.eof(); t.next()) {
            Record r;
            for (int i = 0; i < t.fieldCount(); ++i) {
                const platform::dbf::DbfField &f = t.field(i);
                // An empty date becomes an empty string, since an invalid QDate formats to
                // nothing; the expected records rely on this for open end dates.
                if (f.type == platform::dbf::DbfFieldType::Date)
                    r[f.name] = t.asDate(i).toString(QStringLiteral("dd.MM.yyyy"));
                else if (f.type == platform::dbf::DbfFieldType::Logical)
                    r[f.name] = t.isNull(i) ? QString() : (t.asBool(i) ? QStringLiteral("T") : QStringLiteral("F"));
                else
                    r[f.name] = t.asString(i).trimmed();
            }
            out.append(r);
        }
        return out;
    }
    // Finds the one record with this SS. None or several fail the test without stopping it, and
    // the caller gets an empty or the last matching record to go on with.
    static Record only(const QVector<Record> &records, const QString &ss)
    {
        Record found;
        int n = 0;
        for (const Record &r : records)
            if (r.value(QStringLiteral("SS")) == ss) {
                found = r;
                ++n;
            }
        EXPECT_EQ(n, 1) << ss.toStdString();
        return found;
    }
    // C_KAT, DATE_BL and DATE_EL of the L records of one SS, sorted.
    QStringList privilegesOf(const QString &ss) const
    {
        // An open privilege has no end date and so ends in a blank, as in "901 15.01.2020 "; the
        // expected strings keep that blank.
        QStringList out;
        for (const Record &r : privileges)
            if (r.value(QStringLiteral("SS")) == ss)
                out << r.value(QStringLiteral("C_KAT")) + QLatin1Char(' ') + r.value(QStringLiteral("DATE_BL"))
                           + QLatin1Char(' ') + r.value(QStringLiteral("DATE_EL"));
        // Sorted so that the tests do not depend on the order of the records in the file.
        out.sort();
        return out;
    }
    // The patient's substitute SS in clinic 215.
    static QString substitute(int idp) { return registries::RegionalPersonSs({}, 215, idp).ss; }

    // The same day as the default `updated` of patient(); the tests of the later selections depend
    // on the two being equal.
    const QDate kRefreshed{2024, 5, 1};
    // Copied to the global by startModule(), so a test must change it before the module starts.
    int clinic = 215;
    QTemporaryDir out;
    platform::dbf::DbfCreator creator;
    QString personPath, privilegePath;
    QVector<Record> persons, privileges;

private:
    std::tuple<int, QString> m_saved;
};

TEST(RegionalRegistryRules, FileNamesSsAndThirdBirthdays)
{
    // The date in the name is the first of the month, not the day of the run: 05.03.2024 gives
    // 01032024, so later runs in that month meet the same names. The clinic is padded to four
    // digits, and a longer code is written in full.
    const struct
    {
        int clinic;
        const char *p, *l;
    } names[] = {{215, "P021501032024.DBF", "L021501032024.DBF"}, {12345, "P1234501032024.DBF", "L1234501032024.DBF"}};
    for (const auto &n : names) {
        EXPECT_EQ(registries::RegionalRegistryFileName(QLatin1Char('P'), n.clinic, QDate(2024, 3, 5)),
                  QString::fromLatin1(n.p));
        EXPECT_EQ(registries::RegionalRegistryFileName(QLatin1Char('L'), n.clinic, QDate(2024, 3, 5)),
                  QString::fromLatin1(n.l));
    }

    // A dash before the last two digits is accepted and turned into a blank. Without a usable
    // SNILS the clinic, padded to three digits, and the patient, padded to eight, take its form: 5
    // and 12345 give 005 and 00012345, hence "005-000-123 45". A text such as "нет" is treated
    // like an empty one.
    const struct
    {
        QString snils;
        int clinic;
        int idp;
        QString ss;
        bool isSnils;
    } ss[] = {
        {QStringLiteral("123-456-789 01"), 215, 7, QStringLiteral("123-456-789 01"), true},
        {QStringLiteral("123-456-789-01"), 215, 7, QStringLiteral("123-456-789 01"), true},
        {QString(), 5, 12345, QStringLiteral("005-000-123 45"), false},
        {QStringLiteral("нет"), 215, 87654321, QStringLiteral("215-876-543 21"), false},
    };
    for (const auto &c : ss) {
        const registries::RegionalSs got = registries::RegionalPersonSs(c.snils, c.clinic, c.idp);
        EXPECT_EQ(got.ss, c.ss) << c.snils.toStdString();
        EXPECT_EQ(got.isSnils, c.isSnils) << c.snils.toStdString();
    }

    // 2027 has no 29 February, so the birthday falls on the 28th; going three years back from a
    // leap day ends on the 28th in the same way.
    EXPECT_EQ(registries::RegionalThirdBirthday(QDate(2024, 2, 29)), QDate(2027, 2, 28));
    EXPECT_EQ(registries::RegionalThirdBirthday(QDate(2021, 5, 10)), QDate(2024, 5, 10));
    EXPECT_EQ(registries::RegionalThreeYearsBefore(QDate(2024, 2, 29)), QDate(2021, 2, 28));
    EXPECT_EQ(registries::RegionalThreeYearsBefore(QDate(2024, 5, 10)), QDate(2021, 5, 10));
}

// The header a dBase III file of these definition lines has, written here
// from the lines themselves.
QByteArray expectedHeader(const QStringList &lines, const QDate &date, quint32 records)
{
    // Bytes that are not set below stay zero, and the comparison demands zeros there too.
    QByteArray h(32, '\0');
    h[0] = 0x03;
    // The year is stored in one byte counted from 1900, so 2024 becomes 124.
    h[1] = static_cast<char>(date.year() - 1900);
    h[2] = static_cast<char>(date.month());
    h[3] = static_cast<char>(date.day());
    qToLittleEndian<quint32>(records, h.data() + 4);
    // Starts at one for the deletion mark that precedes the fields of every record.
    int recordLength = 1;
    for (const QString &line : lines) {
        const QStringList p = line.split(QLatin1Char(';'));
        // One descriptor of 32 bytes per field: the name from byte 0, the type at 11, the length
        // at 16 and the decimals at 17.
        QByteArray d(32, '\0');
        // As many bytes are replaced as are put in, so the descriptor keeps its 32 bytes.
        d.replace(0, p[0].size(), p[0].toLatin1());
        d[11] = p[1].at(0).toLatin1();
        d[16] = static_cast<char>(p[2].toInt());
        d[17] = static_cast<char>(p[3].toInt());
        recordLength += p[2].toInt();
        h += d;
    }
    h += '\x0D';
    // Must come after the terminator is added, as the header length includes it. Twenty fields
    // give 32 + 640 + 1 = 673 bytes for P, eleven give 385 for L.
    qToLittleEndian<quint16>(static_cast<quint16>(h.size()), h.data() + 8);
    // Known only after the loop: 442 bytes for a P record and 262 for an L record, each with its
    // deletion mark.
    qToLittleEndian<quint16>(static_cast<quint16>(recordLength), h.data() + 10);
    h[29] = 0x65; // DOS code page 866
    return h;
}

TEST_F(RegionalRegistryTest, AnEmptyRunSaysSoAndLeavesNoFiles)
{
    // Only the children's selection would find this child; last month's
    // files of the same names go all the same.
    patient(1, QStringLiteral("Малыш"), QDate(2023, 1, 1)).insert();
    for (const char *name : {"P021501032024.DBF", "L021501032024.DBF"}) {
        QFile old(QDir(out.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    // Finding nobody is a normal end, so the result is true and the message alone tells that there
    // is no registry.
    ASSERT_TRUE(run(QDate(2024, 3, 5)));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Льготников с заданными условиями отбора нет!\r      Реестр не сформирован!")});
    EXPECT_EQ(QFileInfo(personPath).fileName(), QStringLiteral("P021501032024.DBF"));
    EXPECT_EQ(QFileInfo(privilegePath).fileName(), QStringLiteral("L021501032024.DBF"));
    // Neither the new files nor the old ones remain, so a registry of an earlier run cannot be
    // taken for this one.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList());
}

TEST_F(RegionalRegistryTest, BothFilesInTheGivenLayouts)
{
    patient(1, QStringLiteral("Иванов")).insert();
    // One patient with one open code, so each file has exactly one record, the count that the
    // expected headers are built with.
    privilege(1, 1, QStringLiteral("901"), QDate(2020, 1, 15));
    ASSERT_TRUE(run(QDate(2024, 3, 5)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});

    const QStringList p = {"SS;C;14;0",      "SS_IST;L;1;0", "SN_POL;C;25;0",  "FAM;C;40;0",      "IM;C;40;0",
                           "OT;C;40;0",      "W;C;1;0",      "DR;D;8;0",       "SN_DOC;C;16;0",   "C_DOC;N;2;0",
                           "ADRES;C;200;0",  "OKATO_REG;N;5;0", "DB_EDV;D;8;0", "DE_EDV;D;8;0",   "C_KAT;C;3;0",
                           "DATE_RSB;D;8;0", "U_TYPE;N;2;0", "D_TYPE;C;3;0",   "C_OGRN;C;13;0",   "MCOD;C;4;0"};
    const QStringList l = {"SS;C;14;0",     "FAM;C;40;0",   "IM;C;40;0",     "OT;C;40;0",
                           "DR;D;8;0",      "C_KAT;C;3;0",  "NAME_DL;C;80;0", "SN_DL;C;16;0",
                           "DATE_BL;D;8;0", "DATE_EL;D;8;0", "MCOD;C;4;0"};
    for (const auto &[path, lines] : {std::pair{personPath, p}, std::pair{privilegePath, l}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The header takes the day of the run, 05.03.2024, while the file names carry the first of
        // the month.
        const QByteArray header = expectedHeader(lines, QDate(2024, 3, 5), 1);
        // Only the header is read; the contents of the records are checked by the tests below.
        EXPECT_EQ(f.read(header.size()), header) << path.toStdString();
    }
}

TEST_F(RegionalRegistryTest, AFailingSelectionRemovesBothFilesAndSaysSo)
{
    patient(1, QStringLiteral("Иванов")).insert();
    privilege(1, 1, QStringLiteral("901"), QDate(2020, 1, 15));
    // Started here while there is still one options row; the second is added afterwards, and run()
    // does not start the module again.
    startModule();
    // A second options row makes the children's look-up of the last refresh fail.
    rows().execute(QStringLiteral("INSERT INTO SYSTEM_OPTIONS (MY_HOSPITAL_KOD, LAST_UPDATE_DATE) VALUES (999, ?)"),
                   Params{kRefreshed});
    // The children's selection has to be on, because it is the one that fails. Patient 1 belongs
    // to the first selection, so there is something to take back.
    EXPECT_ANY_THROW(run(QDate(2024, 3, 5), true));
    // The routine says nothing itself: its caller shows the one box.
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_TRUE(failureNote.startsWith(QStringLiteral("Реестр не сформирован: файлы "))) << failureNote.toStdString();
    EXPECT_TRUE(failureNote.endsWith(QStringLiteral(" удалены."))) << failureNote.toStdString();
    // Both files are gone, which is what the note claims.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList());
}

TEST_F(RegionalRegistryTest, FirstSelectionGivesOnePersonRecordAndOnePrivilegeRecordPerOpenCode)
{
    patient(1, QStringLiteral("Иванов")).policy(QStringLiteral("ВС"), QStringLiteral("1234567")).insert();
    privilege(1, 1, QStringLiteral("901"), QDate(2020, 1, 15));
    privilege(2, 1, QStringLiteral("905"), QDate(2021, 2, 16));
    privilege(3, 1, QStringLiteral("910"), QDate(2022, 3, 17));
    privilege(4, 1, QStringLiteral("890"), QDate(2022, 3, 17)); // not a regional code
    // An ended record, and a patient whose own privilege is not regional.
    patient(2, QStringLiteral("Закончил"), QDate(1960, 4, 1), QString()).insert();
    privilege(5, 2, QStringLiteral("901"), QDate(2020, 1, 1), QDate(2023, 1, 1));
    patient(3, QStringLiteral("Федеральный"), QDate(1960, 4, 1), QString())
        .set(QStringLiteral("PRIVILEGE_KOD"), 500)
        .insert();
    privilege(6, 3, QStringLiteral("901"), QDate(2020, 1, 1));
    patient(4, QStringLiteral("Умер"), QDate(1960, 4, 1), QString()).set(QStringLiteral("IS_DEAD"), 1).insert();
    privilege(7, 4, QStringLiteral("901"), QDate(2020, 1, 1));

    ASSERT_TRUE(run(QDate(2024, 3, 5)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    // Four patients are seeded and only the first is taken: the others fall out by an ended
    // record, by PRIVILEGE_KOD 500 and by IS_DEAD.
    ASSERT_EQ(persons.size(), 1);
    const Record &r = persons[0];
    const QString begin = r.value(QStringLiteral("DB_EDV"));
    // The person record shows the beginning of one of the three open codes, and the test leaves it
    // open which one.
    EXPECT_TRUE(begin == QStringLiteral("15.01.2020") || begin == QStringLiteral("16.02.2021")
                || begin == QStringLiteral("17.03.2022"));
    // The single codes are in the L records only; the person record has 890 as its category.
    // C_OGRN holds the first 13 characters of the clinic's short name, here "ГП №215 г. Тв".
    // Without a document, SN_DOC and C_DOC stay empty.
    const Record expected{{"SS", "123-456-789 01"}, {"SS_IST", "T"}, {"SN_POL", "ВС 1234567"},
                          {"FAM", "Иванов"}, {"IM", "Иван"}, {"OT", "Петрович"}, {"W", "М"}, {"DR", "01.04.1960"},
                          {"SN_DOC", ""}, {"C_DOC", ""}, {"ADRES", "г. Тверь, ул. Ленина, 1"},
                          {"OKATO_REG", "69000"}, {"DB_EDV", begin}, {"DE_EDV", ""}, {"C_KAT", "890"},
                          {"DATE_RSB", begin}, {"U_TYPE", "1"}, {"D_TYPE", "000"},
                          {"C_OGRN", kClinicName.left(13).trimmed()}, {"MCOD", "0215"}};
    EXPECT_EQ(r, expected);
    EXPECT_EQ(privilegesOf(QStringLiteral("123-456-789 01")),
              (QStringList{"901 15.01.2020 ", "905 16.02.2021 ", "910 17.03.2022 "}));
    // Counts the whole file, so a record left by one of the patients who were not taken would
    // show.
    ASSERT_EQ(privileges.size(), 3);
    const Record &l = privileges[0];
    EXPECT_EQ(l.value("FAM") + l.value("IM") + l.value("OT"), QStringLiteral("ИвановИванПетрович"));
    EXPECT_EQ(l.value("DR"), QStringLiteral("01.04.1960"));
    // Joined so that one comparison proves both fields empty.
    EXPECT_EQ(l.value("NAME_DL") + l.value("SN_DL"), QString());
    EXPECT_EQ(l.value("MCOD"), QStringLiteral("0215"));

    // The text is stored in code page 866.
    platform::dbf::DbfTable t;
    t.open(personPath, platform::dbf::DbfTable::Access::ReadOnly);
    t.first();
    // The raw bytes are compared because asString gives decoded text and would hide a wrong code
    // page. The surname has six letters, so the seventh byte is the first blank of the padding.
    EXPECT_EQ(t.rawValue(t.fieldIndex(QStringLiteral("FAM"))).left(7),
              QByteArray("\x88\xA2\xA0\xAD\xAE\xA2\x20"));
}

TEST_F(RegionalRegistryTest, SubstituteSsForAPatientWithoutSnils)
{
    // Set before run(), which starts the module and takes the clinic from here; both the SS and
    // the file name depend on it.
    clinic = 5;
    patient(12345, QStringLiteral("Безснилсов"), QDate(1960, 4, 1), QString()).insert();
    privilege(1, 12345, QStringLiteral("901"), QDate(2020, 1, 15));
    patient(7, QStringLiteral("Снилсов")).insert();
    privilege(2, 7, QStringLiteral("902"), QDate(2020, 1, 15));
    ASSERT_TRUE(run(QDate(2024, 3, 5)));
    EXPECT_EQ(QFileInfo(personPath).fileName(), QStringLiteral("P000501032024.DBF"));
    // SS_IST tells whether the SS is a real SNILS: "F" marks the substitute made of clinic and
    // patient number.
    EXPECT_EQ(only(persons, QStringLiteral("005-000-123 45")).value("SS_IST"), QStringLiteral("F"));
    EXPECT_EQ(only(persons, QStringLiteral("123-456-789 01")).value("SS_IST"), QStringLiteral("T"));
    // The L record must carry the same SS as the person record, since that is how the tests tie a
    // privilege to its person.
    EXPECT_EQ(only(privileges, QStringLiteral("005-000-123 45")).value("C_KAT"), QStringLiteral("901"));
    EXPECT_EQ(only(privileges, QStringLiteral("123-456-789 01")).value("C_KAT"), QStringLiteral("902"));
    EXPECT_EQ(persons[0].value("MCOD"), QStringLiteral("0005"));
}

TEST_F(RegionalRegistryTest, ChildrenUnderThreeOnTheDayOfTheRun)
{
    const auto child = [this](int idp, const QDate &birthday) {
        patient(idp, QStringLiteral("Ребенок%1").arg(idp), birthday, QString()).insert();
    };
    // The run is on 10.05.2024, so the oldest birthday still taken is 10.05.2021. Child 1 is just
    // inside and child 2 one day too old; child 4 is born on the day of the run and child 5 a day
    // after it, which is too late.
    child(1, QDate(2021, 5, 10));
    child(2, QDate(2021, 5, 9));
    child(3, QDate(2024, 2, 29));
    child(4, QDate(2024, 5, 10));
    child(5, QDate(2024, 5, 11));
    // Refreshed before the register was: not taken.
    patient(6, QStringLiteral("Старый"), QDate(2023, 1, 1), QString(), QDate(2024, 4, 30)).insert();
    // Written by the first selection already: a 923 record, no second person record.
    patient(7, QStringLiteral("Льготник"), QDate(2022, 6, 1)).insert();
    privilege(1, 7, QStringLiteral("901"), QDate(2023, 1, 15));

    ASSERT_TRUE(run(QDate(2024, 5, 10), true));
    QStringList got;
    for (const Record &r : persons)
        got << r.value("SS") + QLatin1Char(' ') + r.value("DB_EDV") + QLatin1Char(' ') + r.value("DE_EDV")
                   + QLatin1Char(' ') + r.value("DATE_RSB") + QLatin1Char(' ') + r.value("U_TYPE");
    got.sort();
    // A child's dates run from the birthday to the third birthday. Child 1 turns three on the very
    // day of the run and is the only one with U_TYPE 2. Patient 7 keeps the person record of the
    // first selection, which begins with the privilege of 15.01.2023 and has no end.
    const QStringList expected = {
        QStringLiteral("123-456-789 01 15.01.2023  15.01.2023 1"),
        substitute(1) + QStringLiteral(" 10.05.2021 10.05.2024 10.05.2021 2"),
        substitute(3) + QStringLiteral(" 29.02.2024 28.02.2027 29.02.2024 1"),
        substitute(4) + QStringLiteral(" 10.05.2024 10.05.2027 10.05.2024 1"),
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(privilegesOf(substitute(3)), QStringList{QStringLiteral("923 29.02.2024 28.02.2027")});
    // The added 923 record takes its dates from the person record already written, not from the
    // birthday of 01.06.2022, and so has no end either.
    EXPECT_EQ(privilegesOf(QStringLiteral("123-456-789 01")),
              (QStringList{QStringLiteral("901 15.01.2023 "), QStringLiteral("923 15.01.2023 ")}));
    // Two records of patient 7 and one each of children 1, 3 and 4.
    EXPECT_EQ(privileges.size(), 5);
}

TEST_F(RegionalRegistryTest, OwnPrivilegesAndMilitaryCodesOfTheLastRefresh)
{
    // A child of own privilege 923 taken by the children's selection: no further L record.
    patient(1, QStringLiteral("Малыш"), QDate(2023, 3, 1), QString()).set(QStringLiteral("PRIVILEGE_KOD"), 923).insert();
    // Neither this patient nor the next has a dispensary record: the code in the patient's own row
    // is enough for this selection.
    patient(2, QStringLiteral("Военный"), QDate(1950, 1, 2), QString()).set(QStringLiteral("MILITARY_KOD"), 997).insert();
    patient(3, QStringLiteral("Льготный"), QDate(1955, 1, 3), QString()).set(QStringLiteral("PRIVILEGE_KOD"), 922).insert();
    // Not refreshed on the day of the last refresh.
    patient(4, QStringLiteral("Вчерашний"), QDate(1950, 1, 2), QString(), QDate(2024, 5, 2))
        .set(QStringLiteral("MILITARY_KOD"), 998)
        .insert();

    ASSERT_TRUE(run(QDate(2024, 5, 10), true));
    // Patients 1 to 3. Patient 4 was updated on 02.05.2024, a day after the last refresh, and is
    // still left out: the two days have to be equal, a later one is not enough.
    EXPECT_EQ(persons.size(), 3);
    // The child fits two selections, by age and by its own code 923, yet gets one record, which
    // ends on the third birthday.
    EXPECT_EQ(privilegesOf(substitute(1)), QStringList{QStringLiteral("923 01.03.2023 01.03.2026")});
    const Record military = only(persons, substitute(2));
    // With no dispensary record to take a beginning from, the birthday stands in for it; the end
    // and DATE_RSB stay empty.
    EXPECT_EQ(military.value("DB_EDV"), QStringLiteral("02.01.1950"));
    EXPECT_EQ(military.value("DE_EDV") + military.value("DATE_RSB"), QString());
    EXPECT_EQ(military.value("U_TYPE"), QStringLiteral("1"));
    EXPECT_EQ(privilegesOf(substitute(2)), QStringList{QStringLiteral("997 02.01.1950 ")});
    EXPECT_EQ(privilegesOf(substitute(3)), QStringList{QStringLiteral("922 03.01.1955 ")});
}

TEST_F(RegionalRegistryTest, AddressComposedFromTheBooks)
{
    // The region and the street are found in the books by KOD. Nothing is entered for settlement
    // 77, which shows how a missing name is handled.
    row(QStringLiteral("REGIONS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 69)
        .set(QStringLiteral("NAME"), QStringLiteral("Тверская обл.")).insert();
    row(QStringLiteral("STREETS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
        .set(QStringLiteral("NAME"), QStringLiteral("ул. Ленина")).insert();
    patient(1, QStringLiteral("Адресов"), QDate(1960, 4, 1), QStringLiteral("123-456-789 01"), QDate(2024, 5, 1),
            QStringLiteral("   "))
        .set(QStringLiteral("REGION_KOD"), 69)
        .set(QStringLiteral("NAS_PUNKT_KOD"), 77)
        .set(QStringLiteral("STREET_KOD"), 3)
        .set(QStringLiteral("HOUSE_NUMBER"), 12)
        .set(QStringLiteral("KORPUS_NAME"), QStringLiteral("А"))
        .set(QStringLiteral("FLAT_NUMBER"), 5)
        .insert();
    privilege(1, 1, QStringLiteral("901"), QDate(2020, 1, 15));
    ASSERT_TRUE(run(QDate(2024, 3, 5)));
    ASSERT_EQ(persons.size(), 1);
    // An address of blanks counts as empty, so it is put together from the codes. The settlement
    // that was not found leaves its place empty, hence the two commas in a row; house, building
    // and flat come straight from the patient's row.
    EXPECT_EQ(persons[0].value("ADRES"), QStringLiteral("Тверская обл.,, ул. Ленина, 12, кор. \"А\", кв.5"));
}

TEST_F(RegionalRegistryTest, WithoutAClinicCodeTheRunStopsAtTheFirstPerson)
{
    clinic = 0;
    patient(1, QStringLiteral("Иванов")).insert();
    privilege(1, 1, QStringLiteral("901"), QDate(2020, 1, 15));
    // Both selections are switched on, yet the message appears once: the run stops as a whole and
    // does not go on to the children. The result is true all the same.
    ASSERT_TRUE(run(QDate(2024, 3, 5), true));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не выбран код ЛПУ в меню \"Установки\"")});
    // The names are made even for code 0, but no file remains under them.
    EXPECT_EQ(QFileInfo(personPath).fileName(), QStringLiteral("P000001032024.DBF"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList());
}

// Adds what the window needs around it: a program folder, the registered commands and the link
// through which it gets the fixture's creator.
class RegionalRegistryWindowTest : public RegionalRegistryTest
{
protected:
    void SetUp() override
    {
        RegionalRegistryTest::SetUp();
        if (HasFatalFailure())
            return;
        SetProgramFolder(home.path());
        RegisterRegistries(registry());
        // The window writes through this creator, which lets a test look at it after the run.
        registry().SetLink(links::MainDbfCreator, [this] { return &creator; });
    }
    void TearDown() override
    {
        // The link's lambda points into this fixture, so it has to go before the fixture does.
        registry().SetLink(links::MainDbfCreator, nullptr);
        RegisterRegistries(registry());
        SetProgramFolder(QString());
        RegionalRegistryTest::TearDown();
    }
};

TEST_F(RegionalRegistryWindowTest, BuildsPacksAndOpensTheViewer)
{
    ASSERT_TRUE(registry().IsRegistered(QStringLiteral("miReestrFarm")));
    patient(1, QStringLiteral("Малыш"), QDate(2023, 3, 1), QString()).insert();
    // The window works with the running data module and run() is not used here, so the module is
    // started by hand after the rows are in.
    startModule();
    int viewed = 0;
    // Stands in for the viewer: it counts its calls and reports success.
    registry().RegisterCommand(QStringLiteral("acViewDBF"), [&viewed](QWidget *) { return ++viewed > 0; });

    TfmReeFarm fm;
    // Fixes the day before the click, since both the file names and the age limit follow from it.
    fm.Today = [] { return QDate(2024, 5, 10); };
    // The only patient is a child without a privilege code, so with this box off the registry
    // would be empty.
    fm.cb3g->setChecked(true);
    fm.bnExecute->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    EXPECT_EQ(read(file(QStringLiteral("P021501052024.DBF"))).size(), 1);
    EXPECT_EQ(read(file(QStringLiteral("L021501052024.DBF"))).size(), 1);
    // Written through the main window's creator.
    EXPECT_EQ(creator.fieldLines(), registries::RegionalPrivilegeLayout());

    // Packing: cancelled, then into the archive chosen in the program folder.
    messages.clear();
    // An empty answer is a cancelled file dialog. The answer must be queued before the click that
    // opens the dialog.
    messages.queueFile(std::nullopt);
    fm.BitBtn1->click();
    const QString archive = QDir(out.path()).filePath(QStringLiteral("rlgots.zip"));
    messages.queueFile(archive);
    fm.BitBtn1->click();
    // Two file dialogs and the closing message; the cancelled packing adds its dialog and nothing
    // more.
    ASSERT_EQ(messages.records().size(), 3u);
    // The dialog opens in the program folder, although the archive is then put elsewhere.
    EXPECT_EQ(messages.records()[0].initialText, home.path());
    EXPECT_EQ(messages.records()[2].text, QStringLiteral("Копирование архива завершено!"));
    platform::zip::ZipReader zip(archive);
    ASSERT_TRUE(zip.open().ok());
    QStringList members;
    for (const auto &m : zip.members())
        members << m.name;
    // The order inside the archive does not matter, only that it holds exactly the two files.
    members.sort();
    EXPECT_EQ(members, (QStringList{QStringLiteral("L021501052024.DBF"), QStringLiteral("P021501052024.DBF")}));

    fm.bView->click();
    EXPECT_EQ(viewed, 1);
}

TEST_F(RegionalRegistryWindowTest, AFailingRunSaysItsCauseAndTheFilesFateInOneBox)
{
    patient(1, QStringLiteral("Иванов")).insert();
    privilege(1, 1, QStringLiteral("901"), QDate(2020, 1, 15));
    startModule();
    // A second options row makes the children's look-up of the last refresh fail.
    rows().execute(QStringLiteral("INSERT INTO SYSTEM_OPTIONS (MY_HOSPITAL_KOD, LAST_UPDATE_DATE) VALUES (999, ?)"),
                   Params{kRefreshed});
    TfmReeFarm fm;
    fm.Today = [] { return QDate(2024, 3, 5); };
    fm.cb3g->setChecked(true);
    // Unlike run(), the click lets no exception out: the window catches it and shows the cause
    // together with the note about the removed files.
    fm.bnExecute->click();
    ASSERT_EQ(messages.texts().size(), 1);
    const QString text = messages.texts()[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка при формировании реестра"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" удалены."))) << text.toStdString();
    // The button must be usable after a failure, so that the registry can be run again without
    // reopening the window.
    EXPECT_TRUE(fm.bnExecute->isEnabled());
}

} // namespace
