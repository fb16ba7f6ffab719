// The full lists' search without widgets: which boxes allow it, and the
// forward pass of its steps over DBF files the tests write.
#include "registers/FullListSearch.h"
#include "registers/tests/FullListFiles.h"

#include "platform/dbf/DbfTable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace registers;
using platform::dbf::DbfTable;
namespace files = full_list_files;

namespace {

// One row of the table below. The query's boxes are given in the order surname, first name,
// patronymic, series, number, as the rows' labels show.
struct AllowedCase
{
    // Printed only when the row fails, to tell which combination of boxes was judged wrongly.
    const char *what;
    FullListKind kind;
    FullListQuery query;
    bool allowed;
};

TEST(FullListFindAllowed, FollowsEachWindowsBoxes)
{
    const FullListKind ins = FullListKind::Insured, dlo = FullListKind::Privileged;
    const AllowedCase cases[] = {
        {"insured: number alone", ins, {"", "", "", "", "123"}, true},
        {"insured: surname and first name", ins, {"ИВАН", "ПЕТР", "", "", ""}, true},
        {"insured: surname alone", ins, {"ИВАН", "", "", "", ""}, false},
        {"insured: series alone", ins, {"", "", "", "АБ", ""}, false},
        {"privileged: series alone", dlo, {"", "", "", "АБ", ""}, false},
        {"privileged: number alone", dlo, {"", "", "", "", "123"}, false},
        {"privileged: series and number", dlo, {"", "", "", "АБ", "123"}, true},
        {"privileged: surname alone", dlo, {"Петров", "", "", "", ""}, true},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const AllowedCase &c : cases)
        EXPECT_EQ(FindAllowed(c.kind, c.query), c.allowed) << c.what;
    // Blanks alone are no criterion.
    EXPECT_FALSE(FindAllowed(ins, TrimmedQuery("  ", " ", "", "", "   ")));
}

class FullListSearchTest : public ::testing::Test
{
protected:
    // The result holds record numbers counted from 1, not vector indexes. The numbers in deleted
    // count the same way, so {6} marks the sixth record.
    QVector<int> insuredSearch(const QVector<files::Record> &records, const FullListQuery &query,
                               const QVector<int> &deleted = {})
    {
        return search(files::writeInsured(dir.path(), records, deleted), FullListKind::Insured, query);
    }
    QVector<int> privilegedSearch(const QVector<files::Record> &records, const FullListQuery &query)
    {
        return search(files::writePrivileged(dir.path(), records), FullListKind::Privileged, query);
    }
    // Goes through the steps as the window would, but with no window: the table is put on its
    // first record, from which FindRecords begins. The table is closed when it goes out of scope,
    // so the next search in the same test can write its file anew.
    QVector<int> search(const QString &file, FullListKind kind, const FullListQuery &query)
    {
        DbfTable table;
        table.open(file, DbfTable::Access::ReadOnly);
        table.first();
        return FindRecords(table, SearchSteps(kind, query));
    }
    // GoogleTest builds a new fixture for each test, so no test finds the DBF files of another.
    QTemporaryDir dir;
};

TEST_F(FullListSearchTest, AnOnlyMatchOnTheFirstRowIsFound)
{
    const QVector<files::Record> insured = {files::insured("ИВАН", "ПЕТР", "СЕРГ", "", "1111"),
                                            files::insured("СИДО", "ОЛЕГ", "", "", "2222")};
    // The first row is the edge case: a search that moved on before comparing would miss it and,
    // with no other match in the file, return nothing.
    EXPECT_EQ(insuredSearch(insured, {"ИВАН", "ПЕТР", "", "", ""}), QVector<int>{1});
    EXPECT_EQ(insuredSearch(insured, {"", "", "", "", "1111"}), QVector<int>{1});
    const QVector<files::Record> privileged = {files::privileged("Петров", "Иван", "", "ЯА", "1"),
                                               files::privileged("Сидоров", "Олег", "", "ЯБ", "2")};
    EXPECT_EQ(privilegedSearch(privileged, {"Петров", "", "", "", ""}), QVector<int>{1});
    EXPECT_EQ(privilegedSearch(privileged, {"", "", "", "ЯА", "1"}), QVector<int>{1});
}

TEST_F(FullListSearchTest, InsuredNamesMatchTheSurnameInAnyCaseAndTheBeginningOfTheLastName)
{
    const QVector<files::Record> rows = {
        files::insured("ИВАН", "ПЕТР", "СЕРГ", "", "1"),   // 1
        files::insured("иван", "петра", "ОЛЕГ", "", "2"),  // 2: lower case, longer first name
        files::insured("ИВАНОВ", "ПЕТР", "", "", "3"),     // 3: another surname
        files::insured("ИВАН", "ПЕТ", "", "", "4"),        // 4: first name too short
        files::insured("ИВАН", "ПЕТР", "СЕМЕ", "", "5"),   // 5
        files::insured("ИВАН", "ПЕТР", "СЕРГ", "", "6"),   // 6: deleted
    };
    // Row 2 matches because the surname ignores case and "петра" begins with "Петр". Row 3 fails
    // since the surname must be equal as a whole, row 4 since "ПЕТ" is shorter than what was
    // asked, and row 6 only because it is deleted.
    EXPECT_EQ(insuredSearch(rows, {"Иван", "Петр", "", "", ""}, {6}), (QVector<int>{1, 2, 5}));
    // With a patronymic the first name must be equal and the patronymic begin.
    EXPECT_EQ(insuredSearch(rows, {"Иван", "Петр", "Се", "", ""}, {6}), (QVector<int>{1, 5}));
    // The longer patronymic now drops row 5 as well, "СЕМЕ" not beginning with "СЕРГ". Row 6 has
    // the same names as row 1 and stays out by its deletion mark alone.
    EXPECT_EQ(insuredSearch(rows, {"ИВАН", "ПЕТР", "СЕРГ", "", ""}, {6}), QVector<int>{1});
}

TEST_F(FullListSearchTest, PrivilegedSurnameAloneFindsEachBeginningOnce)
{
    const QVector<files::Record> rows = {
        files::privileged("Петров", "Иван", "", "", ""),       // 1
        files::privileged("Иванов", "Петр", "", "", ""),       // 2
        files::privileged("ПЕТРОВСКИЙ", "Олег", "", "", ""),   // 3
        files::privileged("петров", "", "", "", ""),           // 4: also equal, for the name step
    };
    // Row 4 fits two steps, the beginning of the surname and the equal surname with an empty first
    // name, but must be listed once. Row 2 has the searched letters only in its first name.
    EXPECT_EQ(privilegedSearch(rows, {"Петров", "", "", "", ""}), (QVector<int>{1, 3, 4}));
}

TEST_F(FullListSearchTest, PrivilegedPolicySearchAlsoFindsAnEmptySurnameByTheNameStep)
{
    const QVector<files::Record> rows = {
        files::privileged("Петров", "Иван", "", "ЯА", "100"),  // 1
        files::privileged("", "", "", "ЯБ", "200"),            // 2: found by FM = "" and IM beginning with ""
        files::privileged("Сидоров", "Олег", "", "ЯА", "100"), // 3
        files::privileged("Орлов", "Олег", "", "ЯА", "1000"),  // 4: the number differs
    };
    // The name step runs first and stops at row 2. The policy step goes on from there and finds
    // row 3, while row 1 has the same policy but lies behind. Row 4 shows that the number is
    // compared whole, "1000" not being "100".
    EXPECT_EQ(privilegedSearch(rows, {"", "", "", "ЯА", "100"}), (QVector<int>{2, 3}));
}

TEST_F(FullListSearchTest, LaterStepsOnlyLookPastTheLastRowFound)
{
    // The number matches rows 1 and 3, the names row 2: one pass in list order.
    const QVector<files::Record> rows = {files::insured("СИДО", "ОЛЕГ", "", "", "777"),
                                         files::insured("ИВАН", "ПЕТР", "", "", "1"),
                                         files::insured("ОРЛО", "ИГОР", "", "", "777")};
    // The name step takes row 2, so the number step begins at row 3. Row 1 has the number 777 too
    // and is passed over.
    EXPECT_EQ(insuredSearch(rows, {"ИВАН", "ПЕТР", "", "", "777"}), (QVector<int>{2, 3}));
    // Nothing found by the names: the number step starts from the first row.
    EXPECT_EQ(insuredSearch(rows, {"НИКТ", "НИКТ", "", "", "777"}), (QVector<int>{1, 3}));
}

TEST_F(FullListSearchTest, FoundRowsAreCutToTheListsWidths)
{
    const QString file = files::writeInsured(
        dir.path(), {files::insured("ИВАНОВ", "ПЕТР", "", "", "1", {{"VPOLIC", 3}, {"DATEBDAY", QDate()}})});
    DbfTable table;
    table.open(file, DbfTable::Access::ReadOnly);
    const QVector<FoundRow> found = SearchFullList(table, FullListKind::Insured, {"ИВАНОВ", "ПЕТР", "", "", ""});
    ASSERT_EQ(found.size(), 1);
    // FIRSTNAME holds the surname here, despite its name. Six letters were written and searched
    // for, and the found row carries the first four.
    EXPECT_EQ(found[0].value("FIRSTNAME").toString(), QStringLiteral("ИВАН"));
    EXPECT_EQ(found[0].value("VPOLIC").toInt(), 3);
    // An empty date must stay null on its way through the file and the found row, not turn into
    // some default day.
    EXPECT_TRUE(found[0].value("DATEBDAY").isNull());
}

} // namespace
