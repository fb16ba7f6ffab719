// The run frame the morbidity dialog's fillers share: the template's control
// cells of the sheet being filled, the clinic sheets, the clearing of the
// body, the progress, the query text with its hospital and period
// conditions, the age windows of the columns, the interval lists, and the
// stops with their messages. Each filler is a frame with branches of its own
// (MorbidityForms.cpp, MorbidityDisability.cpp, Form12.cpp).
#pragma once

#include "platform/db/Errors.h"
#include "platform/db/Statement.h"
#include "platform/sheet/Workbook.h"
#include "reports/MorbidityForms.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <map>

namespace reports {

inline const QString kNoObjectCode = QStringLiteral("Не задан код объекта в идентификации заголовка");
inline const QString kNoQueryText = QStringLiteral("Не задан текст SQL-запроса!");
inline const QString kNoFirstRowIntervals = QStringLiteral("Не задан интервал МКБ в первой строке таблицы!");

// A stop whose message has been shown.
struct MorbidityStop
{
    MorbidityOutcome outcome = MorbidityOutcome::Stopped;
};

// One result row of a filler's query, its columns found by name (upper
// case). A column the query lacks reads as null.
class ResultRow
{
public:
    int index(const QString &upperName) const;
    QVariant value(int index) const;
    QDate date(int index) const { return value(index).toDate(); }
    double number(int index) const;
    int integer(int index) const { return qRound(number(index)); }
    QString text(int index) const;  // dates "DD.MM.YYYY", numbers with a comma

    std::map<QString, int> columns;
    QVector<QVariant> values;
};

class MorbidityFrame
{
public:
    MorbidityFrame(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run)
        : m_book(book), m_db(db), m_run(run), m_sheet(book.Sheet())
    {
    }

protected:
    // Cells of the sheet being filled.
    QString text(int r, int c) const;
    QString trimmed(int r, int c) const { return text(r, c).trimmed(); }
    double number(int r, int c) const;
    bool formula(int r, int c) const;
    void add(int r, int c, double amount);
    int firstBodyRow() const;
    int lastBodyRow() const;
    int bodyRows() const;
    int lastHeadCol() const;

    void useSheet(int s);
    void progress(int position, int maximum) const;
    // An information box, handed to the dialog.
    void tell(const QString &text) const;
    [[noreturn]] void stop(const QString &message, MorbidityOutcome outcome = MorbidityOutcome::Stopped) const;
    // "Ошибка в тексте SQL:  " and the database's message, captioned
    // "Обработка запроса"; the bar back to 0.
    void showQueryError(const platform::db::Error &e) const;
    [[noreturn]] void queryFailed(const platform::db::Error &e) const;

    // The body's constant cells from `firstCol` on, formulas kept; the body
    // from `firstRow` (default: the first body row).
    void clearBody(int firstCol, int firstRow = 0);
    // Rows `r1` and `r2`, columns `firstCol` to `lastCol`, likewise.
    void clearCells(int r1, int r2, int firstCol, int lastCol);
    // The not blank cells of rows 22 to 29 of column c, joined untrimmed.
    QString joined(int c) const;
    QString hospitalCondition() const;
    QString periodCondition(const QString &column) const;
    int age(int r, int c) const;
    // The years window of column c, the empty cells written "0" and "150".
    BirthWindow yearsWindow(int c);
    // "and(" or "AND(" + the birth-date column of (31,3) between the dates.
    QString ageCondition(const QString &opening, const QString &earliest, const QString &latest) const;
    bool noAgeCells(int c) const { return trimmed(31, c).isEmpty() && trimmed(32, c).isEmpty(); }
    QVector<IcdInterval> intervals(int r, const QString &cellText) const;
    // The sheets a clinic-sheet branch fills.
    QList<int> clinicSheets() const;
    // The first row's COUNTR (0 when none).
    double count(platform::db::Statement &st, const platform::db::Params &params);
    // Runs the statement and hands each result row on; a refused query
    // stops the run with the query box.
    template <class Each>
    void eachRow(platform::db::Statement &st, const platform::db::Params &params, Each each)
    {
        try {
            st.execute(params);
            ResultRow row;
            for (int i = 0; i < st.columns().size(); ++i)
                row.columns.emplace(st.columns()[i].name.toUpper(), i);
            while (st.fetch(row.values))
                each(row);
            st.close();
        } catch (const platform::db::Error &e) {
            st.close();
            queryFailed(e);
        }
    }

    platform::sheet::Workbook &m_book;
    platform::db::Connection &m_db;
    const MorbidityRun &m_run;
    int m_sheet = 1;
};

QString SqlStringLiteral(const QString &text);

// The filler of "VN1", "VN2", "F57" and "ПРОФИЛИ30" (throws MorbidityStop).
bool IsDisabilityCode(const QString &code);
void FillDisability(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run);
// "FORMA12": both passes of the section in (21,2); it always ends the run
// with the dialog closed.
void FillForm12(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run);

} // namespace reports
