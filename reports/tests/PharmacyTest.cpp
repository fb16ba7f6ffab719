// The pharmacy tables completed from a pharmacy's DBF file, and the drug
// descriptions of "ZAM".
#include "reports/ReportPharmacy.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "reports/TTableF1FM.h"
#include "reports/tests/ReportsFixture.h"

#include <QDir>
#include <QProgressBar>

using namespace reports;
using reports::testing::shown;
using platform::dbf::DbfTable;
using platform::sheet::Workbook;

namespace {

// Writes small DBF files, applies them to a sheet whose cells hold the codes to look up, and
// checks which cells were filled, which were left alone and what was said. The records come from
// dbf(), the row numbers from body(), and ApplyPharmacyFile picks its columns by the table code it
// is given. One test goes through the table window to watch its progress bar, and the last checks
// a text function without the fixture.
class PharmacyTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        InitNewTable(book);
    }
    // A DBF file of `fields` ("NAME;T;Len;Dec") and records (texts by field).
    QString dbf(const QStringList &fields, const QList<QStringList> &records)
    {
        // The counter gives each call its own name, f1.dbf, then f2.dbf, so a test may keep
        // several files in the same folder.
        const QString path = QDir(home.path()).filePath(QStringLiteral("f%1.dbf").arg(++m_files));
        platform::dbf::DbfCreator creator;
        creator.addFields(fields);
        EXPECT_TRUE(creator.create(path));
        DbfTable t;
        t.open(path);
        for (const QStringList &r : records) {
            t.append();
            // Runs over the record's own texts, not over the fields, so a short record leaves its
            // last fields unset. Values go in by position, and a numeric field gets the text
            // converted: "150.5" is stored as 150.5.
            for (int i = 0; i < r.size(); ++i)
                if (t.field(i).type == platform::dbf::DbfFieldType::Numeric)
                    t.setFloat(i, r.at(i).toDouble());
                else
                    t.setString(i, r.at(i));
            t.post();
        }
        t.close();
        return path;
    }
    // Counts from 1, so body(1) is the row just below LastHeadRow. The global is read at each
    // call, not kept from SetUp.
    int body(int n) const { return LastHeadRow + n; }
    Workbook book;

private:
    int m_files = 0;
};

// Records fill these fields by position, so the order matters to each list of texts below. No
// record here is long enough to reach DATE_OUT.
const QStringList kAnswerFields = {QStringLiteral("S_LR;C;5"),   QStringLiteral("N_LR;N;10;0"),
                                   QStringLiteral("RNAME;C;20"), QStringLiteral("SL_ALL;N;10;2"),
                                   QStringLiteral("OWNPRICE;N;10;2"), QStringLiteral("KO_ALL;C;5"),
                                   QStringLiteral("DATE_OUT;C;10")};

} // namespace

TEST_F(PharmacyTest, PrescriptionsFindTheirAnswerBySeriesAndNumber)
{
    const QString path = dbf(kAnswerFields, {{QStringLiteral("7001"), QStringLiteral("1234"), QStringLiteral("Аптека 1"),
                                              QStringLiteral("150.5"), QStringLiteral("10"), QStringLiteral("2")},
                                             {QStringLiteral("ABCDE"), QStringLiteral("1234567"),
                                              QStringLiteral("Аптека 2"), QStringLiteral("99")}});
    // With no prescription in the table the call refuses and says so, even though the file holds
    // answers.
    EXPECT_FALSE(shown(ApplyPharmacyFile(book, QStringLiteral("LR1"), path)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Таблица пустая - нет выписанных рецептов!")});
    // Cleared here so that the single message counted at the end belongs to the failed LR4 run.
    messages.clear();

    book.SetTextRC(body(1), 10, QStringLiteral("7001"));
    // Matches the N_LR value 1234, so the number is not compared digit for digit as typed.
    book.SetTextRC(body(1), 11, QStringLiteral("0001234"));  // leading zeros
    book.SetTextRC(body(2), 10, QStringLiteral("7001"));
    book.SetTextRC(body(2), 11, QStringLiteral("99"));      // no answer
    book.SetTextRC(body(2), 13, QStringLiteral("как было"));
    reports::testing::ProgressLog bar;
    ASSERT_TRUE(shown(ApplyPharmacyFile(book, QStringLiteral("LR1"), path, bar.callback())));
    EXPECT_EQ(bar.maximum(), 2);
    EXPECT_EQ(bar.reached(), 2);
    EXPECT_TRUE(bar.hidden());
    EXPECT_EQ(book.TextRC(body(1), 13), QStringLiteral("Аптека 1"));
    EXPECT_DOUBLE_EQ(book.NumberRC(body(1), 16), 150.5);
    EXPECT_EQ(book.TextRC(body(1), 15), QStringLiteral("2"));
    // A prescription without an answer keeps the text it had; it is not blanked.
    EXPECT_EQ(book.TextRC(body(2), 13), QStringLiteral("как было"));

    InitNewTable(book);
    // LR4 keeps series and number in one cell joined by a hyphen, where LR1 has them in columns 10
    // and 11. The result columns differ too: the pharmacy goes to 15 here and to 13 in LR1.
    book.SetTextRC(body(1), 14, QStringLiteral("ABCDE-1234567"));
    ASSERT_TRUE(shown(ApplyPharmacyFile(book, QStringLiteral("LR4"), path)));
    EXPECT_EQ(book.TextRC(body(1), 15), QStringLiteral("Аптека 2"));
    EXPECT_DOUBLE_EQ(book.NumberRC(body(1), 16), 99);

    // "12x" is not a number, so the run ends with false and one message instead of skipping the
    // row.
    book.SetTextRC(body(1), 14, QStringLiteral("ABCDE-12x"));
    reports::testing::ProgressLog failed;
    EXPECT_FALSE(shown(ApplyPharmacyFile(book, QStringLiteral("LR4"), path, failed.callback())));
    EXPECT_TRUE(failed.hidden());  // also after the error
    EXPECT_EQ(messages.records().size(), 1u);
    messages.clear();
}

TEST_F(PharmacyTest, ZzListsEveryMatchButMarksOnlyTheLastRecordsRows)
{
    const QString path = dbf({QStringLiteral("NOMK_LS;C;10"), QStringLiteral("pr_1;C;5"), QStringLiteral("pr_2;C;5"),
                              QStringLiteral("pr_3;C;5")},
                             {{QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                              {QStringLiteral("B2"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}});
    // Both rows match a record. The codes are listed in column 17 for both, but the "1" in column
    // 6 stays only on the row of B2, the last record read. The fields pr_1 to pr_3 go to columns
    // 11 to 13, and column 14 is emptied.
    book.SetTextRC(body(1), 4, QStringLiteral("A1"));
    book.SetTextRC(body(2), 4, QStringLiteral("B2"));
    book.SetTextRC(body(2), 14, QStringLiteral("очистить"));
    book.SetSelection(body(1), 2, body(1), 2);
    reports::testing::ProgressLog bar;
    ASSERT_TRUE(shown(ApplyPharmacyFile(book, QStringLiteral("ZZ"), path, bar.callback())));
    EXPECT_EQ(bar.maximum(), 2);  // one step per record
    EXPECT_EQ(bar.reached(), 2);
    EXPECT_TRUE(bar.hidden());
    EXPECT_EQ(book.TextRC(body(1), 17), QStringLiteral("A1"));
    EXPECT_EQ(book.TextRC(body(2), 17), QStringLiteral("B2"));
    EXPECT_EQ(book.TextRC(body(1), 6), QString());
    EXPECT_EQ(book.TextRC(body(2), 6), QStringLiteral("1"));
    EXPECT_EQ(book.TextRC(body(1), 11), QStringLiteral("1"));
    EXPECT_EQ(book.TextRC(body(2), 13), QStringLiteral("6"));
    EXPECT_EQ(book.TextRC(body(2), 14), QString());
}

TEST_F(PharmacyTest, ZamLooksCodesUpByTheFieldsNamedAbove)
{
    const QString path = dbf({QStringLiteral("KOD;N;5;0"), QStringLiteral("NAME;C;20")},
                             {{QStringLiteral("12"), QStringLiteral("Аспирин")}});
    // Three cells stand above the codes: the field to return, the field to search by and the
    // selected header. So 12 is looked up in KOD and replaced by its NAME, while 13 has no record
    // and becomes "0".
    book.SetTextRC(body(1), 3, QStringLiteral("NAME"));
    book.SetTextRC(body(2), 3, QStringLiteral("KOD"));
    book.SetTextRC(body(4), 3, QStringLiteral("12"));
    book.SetTextRC(body(5), 3, QStringLiteral("13"));
    book.SetSelection(body(3), 3, body(3), 3);
    ASSERT_TRUE(shown(ApplyPharmacyFile(book, QStringLiteral("ZAM"), path)));
    EXPECT_EQ(book.TextRC(body(4), 3), QStringLiteral("Аспирин"));
    EXPECT_EQ(book.TextRC(body(5), 3), QStringLiteral("0"));

    // Without field names above the header, every code gets "0".
    book.SetTextRC(body(4), 4, QStringLiteral("12"));
    // The selection chooses the column to work on as well as the header row, so moving it to
    // column 4 leaves the results in column 3 out of this run.
    book.SetSelection(body(3), 4, body(3), 4);
    ASSERT_TRUE(shown(ApplyPharmacyFile(book, QStringLiteral("ZAM"), path)));
    EXPECT_EQ(book.TextRC(body(4), 4), QStringLiteral("0"));

    EXPECT_FALSE(shown(ApplyPharmacyFile(book, QStringLiteral("ZAM"), QDir(home.path()).filePath(QStringLiteral("нет.dbf")))));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Не удалось открыть таблицу данных.")));
    messages.clear();
}

TEST_F(PharmacyTest, TheWindowShowsTheBarWhileTheFileIsApplied)
{
    const QString path = dbf(kAnswerFields, {{QStringLiteral("7001"), QStringLiteral("1"), QStringLiteral("Аптека")}});
    // Three prescriptions against a file with one answer: the bar must count the table's rows,
    // giving 3, and not the file's records.
    addTemplate(32, QStringLiteral("LR1"), tableBlock([](Workbook &b) {
        for (int n = 1; n <= 3; ++n) {
            b.SetTextRC(LastHeadRow + n, 10, QStringLiteral("7001"));
            b.SetTextRC(LastHeadRow + n, 11, QString::number(n));
        }
    }));
    openTemplate(32);
    TTableF1FM window;
    window.FormShow();
    ASSERT_EQ(CurrentTableCode, QStringLiteral("LR1"));
    int shownAt = -1;
    // The bar is already hidden when the click returns, so its visibility has to be caught from
    // the signal, at the moment it reaches the maximum.
    QObject::connect(window.pbLoad, &QProgressBar::valueChanged, [&](int value) {
        // isVisibleTo tells whether the bar would show within the window, so the check does not
        // depend on the window itself being on screen.
        if (value == window.pbLoad->maximum())
            shownAt = window.pbLoad->isVisibleTo(&window) ? value : -1;
    });
    // The file question is answered from this queue, so the path must be queued before the click.
    messages.queueFile(path);
    window.sbAptekaClick();
    EXPECT_EQ(window.book().TextRC(LastHeadRow + 1, 13), QStringLiteral("Аптека"));
    EXPECT_EQ(shownAt, 3);
    EXPECT_EQ(window.pbLoad->maximum(), 3);
    EXPECT_TRUE(window.pbLoad->isHidden());
    EXPECT_EQ(window.pbLoad->value(), window.pbLoad->minimum() - 1);  // reset

    // A number that is not one ends the command: the bar goes all the same.
    window.book().SetTextRC(LastHeadRow + 2, 11, QStringLiteral("два"));
    messages.queueFile(path);
    window.sbAptekaClick();
    EXPECT_EQ(messages.texts().size(), 1);
    messages.clear();
    EXPECT_TRUE(window.pbLoad->isHidden());
    EXPECT_EQ(window.pbLoad->value(), window.pbLoad->minimum() - 1);
}

// Names and doses are split at the same sign, "+" or "/", and paired in order: "A/B" with "1/2"
// gives "A 1/B 2". A quantity of "0" drops its part of the text together with the unit.
TEST(DrugDescription, JoinsSubstancesDosesAndPacking)
{
    const QString zero = QStringLiteral("0");
    EXPECT_EQ(DrugDescription(QStringLiteral("N1+N2"), QStringLiteral("D1+D2"), QStringLiteral("3"), zero, zero, zero,
                              zero, QStringLiteral("2")),
              QStringLiteral("N1 D1+N2 D2 | 3 доз №2"));
    EXPECT_EQ(DrugDescription(QStringLiteral("A/B"), QStringLiteral("1/2"), zero, QStringLiteral("10"),
                              QStringLiteral("шт"), QStringLiteral("1"), QStringLiteral("уп"), QStringLiteral("5")),
              QStringLiteral("A 1/B 2 | 10 шт |1 уп №5"));
    // Empty texts are not "0", so no part is dropped and the separators and captions remain around
    // nothing.
    EXPECT_EQ(DrugDescription({}, {}, {}, {}, {}, {}, {}, {}), QStringLiteral("  |  доз |   |  №"));
}
