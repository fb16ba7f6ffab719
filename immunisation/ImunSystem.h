// The small routines the immunisation windows share: SQL literals for the
// statement texts of the scheme editor, the plan's date text, the key test of
// the number boxes, the day converter's arithmetic and the find dialog.
#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>

namespace platform::ui { class DataGrid; }

// The SQL literal of a value written into a statement text.
// Quoted: "NULL" for an empty text, else the text between single quotes
// with its quotes doubled. Unquoted number: "NULL" when negative, else its
// whole value. Unquoted text (from an edit box): "NULL" for "0" and for an
// empty text, the text itself when it is a plain number ("00" stays "00"),
// and "NULL" for anything else, so a typed text cannot change the statement.
QString SqlLiteral(const QVariant &value, bool quoted);

// The date as "DD.MM.YYYY" with every character that is not a digit made a
// "."; empty for an invalid date.
QString DateToSqlText(const QDate &date);

// Backspace or a digit: the only keys the number boxes take that they do not
// handle themselves.
bool IsDigitKey(QChar key);

// Days counted from 30.12.1899 split into calendar years, months and days,
// and back: the arithmetic of the converter "Перевод даты".
struct YearsMonthsDays
{
    int years = 0;
    int months = 0;
    int days = 0;
};
YearsMonthsDays SplitDays(int days);
int JoinDays(int years, int months, int days);

// Opens "Фильтр и поиск" for the grid, modally.
void ShowFindDialog(platform::ui::DataGrid *grid);
