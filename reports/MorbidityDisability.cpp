// The morbidity dialog's fillers that count result rows rather than take a
// count: temporary disability from the visits ("VN1") and from the sick-leave
// records ("VN2"), injuries ("F57") and hospital stays by bed profile
// ("ПРОФИЛИ30"). Each query's rows are tested against every counted column
// of the body row in memory.
#include "reports/MorbidityFrame.h"

#include "platform/text/CodePage.h"
#include "reports/ReportTable.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace reports {

namespace {

// The cause conditions, chosen by a keyword in the upper-case name of a body
// row (column 2). The disease row's condition holds for the rows above the
// first "ВСЕГО" row; the care condition for the two care rows, the first of
// which the row with "УХОД" marks. A null condition sets nothing.
enum class Cause { Disease, Abortion, Sanatorium, Quarantine, Maternity, Care };
struct CauseRule
{
    Cause cause;
    const char *keyword;
    const char *vn1;
    const char *vn2;
};
const CauseRule kCauses[] = {
    {Cause::Disease, nullptr, " AND (T2.cause=0) ",
     " AND ((T1.KOD_MAIN=1) OR (T1.KOD_MAIN=2) OR (T1.KOD_MAIN=4) OR (T1.KOD_MAIN=6) "
     "OR (T1.KOD_MAIN=7) OR (T1.KOD_MAIN=10) OR (T1.KOD_MAIN=11) OR (T1.KOD_MAIN=14))"},
    {Cause::Abortion, "АБОРТЫ", " AND (T2.cause=3) ", nullptr},
    {Cause::Sanatorium, "САНАТОР", " AND (T2.cause=5) ", " AND (T1.KOD_MAIN=8) "},
    {Cause::Quarantine, "КАРАНТИН", " AND (T2.cause=2) ", " AND (T1.KOD_MAIN=3) "},
    {Cause::Maternity, "ОТПУСК ПО БЕР", " AND (T2.cause=4) ", " AND (T1.KOD_MAIN=5) "},
    {Cause::Care, "УХОД", " AND (T2.cause=1) ",
     " AND ((T1.KOD_MAIN=9) OR (T1.KOD_MAIN=12) OR (T1.KOD_MAIN=13) OR (T1.KOD_MAIN=15)) "},
};

const CauseRule &causeRule(Cause cause)
{
    for (const CauseRule &rule : kCauses)
        if (rule.cause == cause)
            return rule;
    return kCauses[0];
}

QString sexCondition(bool men)
{
    return QStringLiteral("AND(T3.GENDER=") + (men ? QStringLiteral("'Мужской'") : QStringLiteral("'Женский'"))
           + QLatin1Char(')');
}

// The sick-leave codes that a "1001" table counts in its total rows.
const QStringList kTable1001Codes = {QStringLiteral("Z03.8"), QStringLiteral("Z20.8"), QStringLiteral("Z29.0")};

// Whole days from one date to the other, both counted; nothing without both.
int spellDays(const QDate &from, const QDate &to)
{
    return from.isValid() && to.isValid() ? int(from.daysTo(to)) + 1 : 0;
}

bool within(const QDate &date, const QDate &from, const QDate &to)
{
    return date.isValid() && date >= from && date <= to;
}

QByteArray cp1251(const QString &text)
{
    return platform::text::encodeLossy(platform::text::CodePage::Cp1251, text);
}

// A counted column from 7 on of VN1, VN2 and F57: its age window, when it
// has age cells.
struct AgeColumn
{
    int column = 0;
    std::optional<BirthWindow> window;
    int lowest = 0, highest = 0;  // VN1's care rows compare CAREAGE with them
};

enum class Branch { Vn1, Vn2, F57, Profiles };

class DisabilityFiller : public MorbidityFrame
{
public:
    DisabilityFiller(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run,
                     Branch branch)
        : MorbidityFrame(book, db, run), m_branch(branch)
    {
    }

    void fill();

private:
    int firstCounted() const { return m_branch == Branch::Profiles ? 5 : 6; }
    QVector<AgeColumn> ageColumns(int from);
    QVector<IcdInterval> rowIntervals(int r, QVector<IcdInterval> &last);
    void disability(const QString &table);
    void injuries(const QString &table);
    void profiles(const QString &table);

    Branch m_branch;
};

void DisabilityFiller::fill()
{
    for (int s : clinicSheets()) {
        useSheet(s);
        if (m_book.NumSheets() > 3 && number(9, 3) == 0) {
            tell(kNoObjectCode);
            continue;
        }
        clearBody(firstCounted());
        progress(0, bodyRows());
        QString table = joined(2);
        if (table.trimmed().isEmpty())
            stop(kNoQueryText, MorbidityOutcome::CloseDialog);
        table += hospitalCondition();
        if (m_branch == Branch::Profiles) {
            profiles(table);
        } else {
            table += periodCondition(text(30, 3));
            if (m_branch == Branch::F57)
                injuries(table);
            else
                disability(table);
        }
        progress(0, bodyRows());
    }
}

QVector<AgeColumn> DisabilityFiller::ageColumns(int from)
{
    QVector<AgeColumn> out;
    for (int c = from; c <= lastHeadCol(); ++c) {
        AgeColumn column;
        column.column = c;
        if (!noAgeCells(c)) {
            column.window = yearsWindow(c);
            column.lowest = age(31, c);
            column.highest = age(32, c);
        }
        out << column;
    }
    return out;
}

// The intervals of column 5: a blank cell keeps those of the last row that
// had some, and the first body row must have its own.
QVector<IcdInterval> DisabilityFiller::rowIntervals(int r, QVector<IcdInterval> &last)
{
    if (!trimmed(r, 5).isEmpty())
        last = intervals(r, text(r, 5));
    else if (r == firstBodyRow())
        stop(kNoFirstRowIntervals);
    return last;
}

// VN1 and VN2: disease rows by their intervals until the first "ВСЕГО" row,
// then the total rows over the whole classifier with the cause of the last
// keyword, and at the end the two care rows from a query of their own.
void DisabilityFiller::disability(const QString &table)
{
    const bool vn1 = m_branch == Branch::Vn1;
    const auto condition = [vn1](Cause cause) {
        const CauseRule &rule = causeRule(cause);
        const char *text = vn1 ? rule.vn1 : rule.vn2;
        return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
    };
    const bool table1001 = !vn1 && text(98, 2).left(4) == QLatin1String("1001");
    const QString totalFrom = table1001 ? QStringLiteral("Z03.8") : QStringLiteral("A00");
    const QString totalTo = table1001 ? QStringLiteral("Z29.0") : QStringLiteral("Z99");
    const QString beginColumn = vn1 ? QStringLiteral("DATEOP") : QStringLiteral("DATE_BEGIN");
    const QString endColumn = vn1 ? QStringLiteral("DATEVN") : QStringLiteral("DATE_END");
    const QVector<AgeColumn> columns = ageColumns(7);

    // What one result row adds to body row r: the days in column 6, 1 in
    // each column from 7 on whose age window it falls in.
    const bool daysColumn = lastHeadCol() >= 6;
    const auto addCase = [&](int r, const ResultRow &row, const QDate &born, bool totalRow) {
        if (daysColumn && !formula(r, 6))
            add(r, 6, spellDays(row.date(row.index(beginColumn)), row.date(row.index(endColumn))));
        if (totalRow && table1001 && !kTable1001Codes.contains(row.text(row.index(QStringLiteral("MKB"))).trimmed()))
            return;
        for (const AgeColumn &c : columns) {
            if (formula(r, c.column))
                continue;
            if (!c.window || within(born, c.window->earliest, c.window->latest))
                add(r, c.column, 1);
        }
    };

    bool total = false;
    QString rowCondition;
    QString query;
    int careRow = 0;
    QVector<IcdInterval> list;
    for (int r = firstBodyRow(); r <= lastBodyRow(); ++r) {
        const QString name = text(r, 2).toUpper();
        if (name.contains(QStringLiteral("ВСЕГО")))
            total = true;
        if (!total)
            rowCondition = table + *condition(Cause::Disease);
        for (Cause cause : {Cause::Abortion, Cause::Sanatorium, Cause::Quarantine, Cause::Maternity}) {
            const auto own = condition(cause);
            if (own && name.contains(QString::fromUtf8(causeRule(cause).keyword)))
                rowCondition = table + *own;
        }
        if (careRow == 0 && name.contains(QString::fromUtf8(causeRule(Cause::Care).keyword)))
            careRow = r;

        const QString mark = trimmed(r, 4);
        const bool men = mark == QStringLiteral("м") || mark == QStringLiteral("М");
        const bool women = mark == QStringLiteral("ж") || mark == QStringLiteral("Ж");
        if (vn1)
            query = rowCondition + sexCondition(men);
        else if (men || women)
            query = rowCondition + sexCondition(men);
        else if (r == firstBodyRow())
            query = rowCondition;  // no sex mark yet: no sex condition

        const QVector<IcdInterval> own = rowIntervals(r, list);
        const QVector<IcdInterval> ranges = total ? QVector<IcdInterval>{{totalFrom, totalTo}} : own;
        platform::db::Statement st(m_db, query);
        for (const IcdInterval &i : ranges)
            eachRow(st, {{QStringLiteral("P_mkb1"), i.lower}, {QStringLiteral("P_mkb2"), i.upper}},
                    [&](const ResultRow &row) { addCase(r, row, row.date(row.index(QStringLiteral("BIRTHDAY"))), total); });
        progress(r - LastHeadRow, bodyRows());
    }

    if (careRow == 0)
        return;
    // The care rows hold care cases only.
    clearCells(careRow, careRow + 1, 6, m_book.LastCol());
    platform::db::Statement st(m_db, table + *condition(Cause::Care));
    const QString from = vn1 ? QStringLiteral("A00") : totalFrom;
    const QString to = vn1 ? QStringLiteral("Z99") : totalTo;
    eachRow(st, {{QStringLiteral("P_mkb1"), from}, {QStringLiteral("P_mkb2"), to}}, [&](const ResultRow &row) {
        int r = 0;
        if (vn1) {
            r = row.text(row.index(QStringLiteral("CARE_GENDER"))) == QStringLiteral("Мужчина") ? careRow : careRow + 1;
        } else {
            // A relative of neither sex counts in neither row.
            const QString sex = row.text(row.index(QStringLiteral("KIN_POLP"))).trimmed();
            if (sex == QStringLiteral("М"))
                r = careRow;
            else if (sex == QStringLiteral("Ж"))
                r = careRow + 1;
            else
                return;
        }
        if (!vn1) {
            addCase(r, row, row.date(row.index(QStringLiteral("KIN_BIRTHDAY"))), true);
            return;
        }
        if (daysColumn && !formula(r, 6))
            add(r, 6, spellDays(row.date(row.index(beginColumn)), row.date(row.index(endColumn))));
        const int careAge = row.integer(row.index(QStringLiteral("CAREAGE")));
        for (const AgeColumn &c : columns)
            if (!formula(r, c.column) && (!c.window || (careAge >= c.lowest && careAge <= c.highest)))
                add(r, c.column, 1);
    });
}

// F57: injuries by sex, interval, age and kind of injury.
void DisabilityFiller::injuries(const QString &table)
{
    struct InjuryColumn
    {
        AgeColumn age;
        std::optional<int> trauma;
    };
    QVector<InjuryColumn> columns;
    for (const AgeColumn &c : ageColumns(6)) {
        InjuryColumn column{c, std::nullopt};
        if (!trimmed(33, c.column).isEmpty())
            column.trauma = qRound(number(33, c.column));
        columns << column;
    }
    QVector<IcdInterval> list;
    for (int r = firstBodyRow(); r <= lastBodyRow(); ++r) {
        const QString mark = trimmed(r, 4);
        const QString query = table + sexCondition(mark == QStringLiteral("м") || mark == QStringLiteral("М"));
        platform::db::Statement st(m_db, query);
        for (const IcdInterval &i : rowIntervals(r, list))
            eachRow(st, {{QStringLiteral("P_mkb1"), i.lower}, {QStringLiteral("P_mkb2"), i.upper}},
                    [&](const ResultRow &row) {
                        const QDate born = row.date(row.index(QStringLiteral("BIRTHDAY")));
                        const int trauma = row.integer(row.index(QStringLiteral("TRAUMA")));
                        for (const InjuryColumn &c : columns) {
                            // A column without age cells counts nothing.
                            if (!c.age.window || formula(r, c.age.column))
                                continue;
                            if (within(born, c.age.window->earliest, c.age.window->latest)
                                && (!c.trauma || *c.trauma == trauma))
                                add(r, c.age.column, 1);
                        }
                    });
        progress(r - LastHeadRow, bodyRows());
    }
}

// ПРОФИЛИ30: stays by bed profile; admissions ("IN"), discharges ("OUT"),
// bed days and cost, by age and three filter columns.
void DisabilityFiller::profiles(const QString &table)
{
    enum class Kind { In, Out, Other };
    struct ProfileColumn
    {
        int column = 0;
        QByteArray lower[3], upper[3];
        bool countsResultFive = false;
        BirthWindow window;
        Kind kind = Kind::Other;
        QString amount;  // (37,c) as written: "bed_days", "cost", or blank
        bool excludeBedCases = false;
    };
    const bool filtersNamed = !trimmed(33, 3).isEmpty() && !trimmed(34, 3).isEmpty() && !trimmed(35, 3).isEmpty();
    QString filterColumns[3];
    for (int k = 0; k < 3; ++k)
        filterColumns[k] = trimmed(33 + k, 3).toUpper();
    const bool bedCases = trimmed(38, 3) == QLatin1String("PL_BOLN");
    QVector<ProfileColumn> columns;
    for (int c = firstCounted(); c <= lastHeadCol(); ++c) {
        ProfileColumn column;
        column.column = c;
        for (int k = 0; k < 3; ++k) {
            const QString value = trimmed(33 + k, c);
            column.lower[k] = value.isEmpty() ? QByteArray() : cp1251(value);
            column.upper[k] = value.isEmpty() ? cp1251(QStringLiteral("ЯЯЯЯЯЯЯ")) : column.lower[k];
        }
        column.countsResultFive = trimmed(33, c) == QLatin1String("5");
        column.window = yearsWindow(c);
        const QString kind = trimmed(30, c).toUpper();
        column.kind = kind == QLatin1String("IN") ? Kind::In : kind == QLatin1String("OUT") ? Kind::Out : Kind::Other;
        column.amount = text(37, c);
        column.excludeBedCases = bedCases && trimmed(38, c) == QStringLiteral("пп");
        columns << column;
    }

    const QDate start = m_run.start, finish = m_run.finish;
    const QDate yearStart(start.year(), 1, 1), yearEnd(finish.year(), 12, 31);
    platform::db::Statement st(m_db, table);
    for (int r = firstBodyRow(); r <= lastBodyRow(); ++r) {
        for (const IcdInterval &p : CodeIntervals(text(r, 4))) {
            platform::db::Params params{{QStringLiteral("P_N"), start},     {QStringLiteral("P_K"), finish},
                                        {QStringLiteral("P_prf1"), p.lower}, {QStringLiteral("P_prf2"), p.upper}};
            eachRow(st, params, [&](const ResultRow &row) {
                const QDate entered = row.date(row.index(QStringLiteral("DATE_ENTER")));
                const QDate left = row.date(row.index(QStringLiteral("DATE_LEAVE_OUT")));
                const QDate born = row.date(row.index(QStringLiteral("BIRTHDAY")));
                const int result = row.integer(row.index(QStringLiteral("RESULT")));
                const bool bedCase = row.integer(row.index(QStringLiteral("PL_BOLN"))) == 1;
                const double cost = row.number(row.index(QStringLiteral("COST")));
                // The stay's days within the years of the period.
                const QDate from = entered.isValid() && entered >= yearStart ? entered : yearStart;
                const QDate to = !left.isValid() ? finish : std::min(left, yearEnd);
                const double bedDays = from.daysTo(to) + (row.integer(row.index(QStringLiteral("HELPKIND"))) > 1 ? 1 : 0);
                QByteArray values[3];
                for (int k = 0; k < 3; ++k)
                    values[k] = cp1251(row.text(row.index(filterColumns[k])));
                const auto amountOf = [&](const QString &amount) -> std::optional<double> {
                    if (amount == QLatin1String("bed_days"))
                        return bedDays;
                    if (amount == QLatin1String("cost"))
                        return cost;
                    return std::nullopt;
                };
                for (const ProfileColumn &c : columns) {
                    if (formula(r, c.column))
                        continue;
                    bool common = filtersNamed && within(born, c.window.earliest, c.window.latest);
                    for (int k = 0; k < 3 && common; ++k)
                        common = values[k] >= c.lower[k] && values[k] <= c.upper[k];
                    if (!common)
                        continue;
                    const bool excluded = c.excludeBedCases && bedCase;
                    if (c.kind == Kind::In && within(entered, start, finish) && !excluded)
                        add(r, c.column, 1);
                    if (c.kind == Kind::Out) {
                        // A discharge's bed days and cost come from here alone.
                        if (within(left, start, finish) && (result != 5 || c.countsResultFive) && !excluded) {
                            if (c.amount.trimmed().isEmpty())
                                add(r, c.column, 1);
                            else if (const auto amount = amountOf(c.amount))
                                add(r, c.column, *amount);
                        }
                        continue;
                    }
                    if (!c.amount.trimmed().isEmpty())
                        if (const auto amount = amountOf(c.amount))
                            add(r, c.column, *amount);
                }
            });
        }
        progress(r - LastHeadRow, bodyRows());
    }
}

} // namespace

bool IsDisabilityCode(const QString &code)
{
    return code == QLatin1String("VN1") || code == QLatin1String("VN2") || code == QLatin1String("F57")
           || code == QStringLiteral("ПРОФИЛИ30");
}

void FillDisability(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run)
{
    Branch branch = Branch::Vn1;
    if (run.code == QLatin1String("VN2"))
        branch = Branch::Vn2;
    else if (run.code == QLatin1String("F57"))
        branch = Branch::F57;
    else if (run.code == QStringLiteral("ПРОФИЛИ30"))
        branch = Branch::Profiles;
    DisabilityFiller(book, db, run, branch).fill();
}

} // namespace reports
