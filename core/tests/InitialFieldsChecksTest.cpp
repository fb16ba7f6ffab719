// Checks of the initial-values window's coded, doctor, ICD-10 and date fields.
#include "core/InitialFieldChecks.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace InitialFieldChecks;
using platform::db::ClientDataSet;
using platform::db::FieldType;

namespace {

// Exercises the checks behind the input fields: dropping the trailing point of an ICD-10 code,
// finding a name by code, matching a typed doctor code and refusing dates before 1890. The data
// sets are built in memory, without a database. The doctor tests share one list, where code 7
// belongs to two doctors and code 8 to one. matchDoctorCode narrows that list by a filter and
// calls the given function when a choice is needed, so the tests watch the result, the call and
// that the filter is gone afterwards.
void makeDoctors(ClientDataSet &ds)
{
    // AppendRecord fills fields in the order they are added here: four names, then F_ID, F_KOD and
    // F_KOD_PROFESSION. The 10, 7, 3 ending the first record are id 10, code 7, profession 3.
    for (const char *f : {"F_LAST_NAME", "F_FIRST_NAME", "F_MIDDLE_NAME", "F_NAME_PROFESSION"})
        ds.AddFieldDef(QString::fromLatin1(f), FieldType::String, 30);
    ds.AddFieldDef(QStringLiteral("F_ID"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("F_KOD"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("F_KOD_PROFESSION"), FieldType::Integer);
    ds.CreateDataSet();
    // Two doctors share code 7.
    ds.AppendRecord({QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Сергеевич"),
                     QStringLiteral("Терапевт"), 10, 7, 3});
    ds.AppendRecord({QStringLiteral("Петрова"), QStringLiteral("Анна"), QString(),
                     QStringLiteral("Хирург"), 11, 7, 4});
    ds.AppendRecord({QStringLiteral("Сидоров"), QString(), QString(), QStringLiteral("Лор"), 12, 8, 5});
}

TEST(InitialFieldChecksTest, IcdTrailingPoint)
{
    struct Case { const char *typed, *code; bool dropped, blank; };
    // One point is dropped, not all of them: "A00.." keeps one. A lone point stays as typed, yet
    // counts as blank.
    for (const Case &c : {Case{"A00.", "A00", true, false}, Case{" A00.1 ", "A00.1", false, false},
                          Case{".", ".", false, true}, Case{"  ", "", false, true},
                          Case{"A00..", "A00.", true, false}}) {
        const IcdCode r = normalizeIcd(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.code, QString::fromLatin1(c.code)) << c.typed;
        EXPECT_EQ(r.pointDropped, c.dropped) << c.typed;
        EXPECT_EQ(r.blank(), c.blank) << c.typed;
    }
}

TEST(InitialFieldChecksTest, LookupTellsMissingFromNullName)
{
    ClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("KOD_ALT"), FieldType::String, 6);
    ds.AddFieldDef(QStringLiteral("DISPLAY_NAME"), FieldType::String, 60);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("A00"), QStringLiteral("Холера")});
    ds.AppendRecord({QStringLiteral("B00"), QVariant()});
    const QString k = QStringLiteral("KOD_ALT"), n = QStringLiteral("DISPLAY_NAME");
    EXPECT_EQ(lookupName(ds, k, n, normalizeIcd(QStringLiteral("A00.")).code), QStringLiteral("Холера"));
    // B00 exists with a null name and gives an empty string; nullopt is kept for a code not found
    // and for a data set never opened.
    EXPECT_EQ(lookupName(ds, k, n, QStringLiteral("B00")), QString());
    EXPECT_EQ(lookupName(ds, k, n, QStringLiteral("Z99")), std::nullopt);
    ClientDataSet closed;
    EXPECT_EQ(lookupName(closed, k, n, QStringLiteral("A00")), std::nullopt);
}

TEST(InitialFieldChecksTest, SharedDoctorCodeOffersExactlyThoseTwo)
{
    ClientDataSet ds;
    makeDoctors(ds);
    QList<qint64> offered;
    const DoctorMatch m = matchDoctorCode(ds, QStringLiteral(" 7 "), [&] {
        // Runs while the filter is on, so the walk meets ids 10 and 11 but not 12. The row that
        // Locate then leaves current is the one taken when true is returned.
        for (ds.First(); !ds.Eof(); ds.Next())
            offered << ds.FieldByName(QStringLiteral("F_ID")).AsLargeInt();
        ds.Locate(QStringLiteral("F_ID"), 11);
        return true;
    });
    EXPECT_EQ(offered, (QList<qint64>{10, 11}));
    EXPECT_EQ(m.kind, DoctorMatch::Taken);
    EXPECT_EQ(m.key, 11);
    EXPECT_EQ(m.code, 7);
    EXPECT_EQ(m.longName, QStringLiteral("Хирург (4) Петрова Анна"));
    // Without a middle name there is a single initial and no point; with both names, as in
    // DoctorNames, it is П.С.
    EXPECT_EQ(m.shortName, QStringLiteral("Петрова А"));
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 3);

    // Cancel takes nobody and still drops the filter.
    const DoctorMatch c = matchDoctorCode(ds, QStringLiteral("7"), [] { return false; });
    EXPECT_EQ(c.kind, DoctorMatch::Cancelled);
    EXPECT_FALSE(ds.Filtered());
}

TEST(InitialFieldChecksTest, DoctorCodeOutcomes)
{
    ClientDataSet ds;
    makeDoctors(ds);
    bool asked = false;
    const auto ask = [&] { asked = true; return true; };

    const DoctorMatch one = matchDoctorCode(ds, QStringLiteral("8"), ask);
    EXPECT_EQ(one.kind, DoctorMatch::Taken);
    EXPECT_EQ(one.key, 12);
    EXPECT_EQ(one.longName, QStringLiteral("Лор (5) Сидоров"));
    EXPECT_EQ(one.shortName, QStringLiteral("Сидоров"));
    EXPECT_FALSE(asked);

    EXPECT_EQ(matchDoctorCode(ds, QStringLiteral("99"), ask).kind, DoctorMatch::NotFound);
    // Filter syntax in the text must not reach the filter.
    for (const char *bad : {"7x", "7 OR F_KOD > 0", "", "1.5"})
        EXPECT_EQ(matchDoctorCode(ds, QString::fromLatin1(bad), ask).kind, DoctorMatch::NotNumber) << bad;
    // A single match, an unknown code and a text that is no number all end without asking for a
    // choice.
    EXPECT_FALSE(asked);
    EXPECT_FALSE(ds.Filtered());
}

TEST(InitialFieldChecksTest, DoctorNames)
{
    ClientDataSet ds;
    makeDoctors(ds);
    ds.First();
    EXPECT_EQ(doctorLongName(ds), QStringLiteral("Терапевт (3) Иванов Пётр Сергеевич"));
    EXPECT_EQ(doctorShortName(ds), QStringLiteral("Иванов П.С."));
}

TEST(InitialFieldChecksTest, DateLimit)
{
    EXPECT_EQ(dateError(QDate(1889, 12, 31)), kBadDate + QStringLiteral("\r31.12.1889"));
    EXPECT_EQ(dateError(QStringLiteral("31.12.1889")), kBadDate + QStringLiteral("\r31.12.1889"));
    EXPECT_EQ(dateError(QDate(1890, 1, 1)), std::nullopt);
    EXPECT_EQ(dateError(QStringLiteral("01.01.1890")), std::nullopt);
    // 31 February cannot be read as a date, so the message stands alone; a real date that is too
    // early is quoted after it.
    EXPECT_EQ(dateError(QStringLiteral("31.02.2020")), kBadDate);
    EXPECT_EQ(dateError(QVariant()), std::nullopt);
}

} // namespace
