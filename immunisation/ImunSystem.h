// The small routines the immunisation windows share: SQL literals for the
// statement texts of the scheme editor, the plan's date text, the key test of
// the number boxes, the day converter's arithmetic and the find dialog.
#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>

#include "platform/ui/data/DataSetGridModel.h"

class QComboBox;
namespace platform::db { class ClientDataSet; }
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

// A box with the text alone, captioned with the application's title: the
// immunisation windows' plain messages.
void ShowPlainMessage(const QString &text);

// A grid column of a field with its title.
platform::ui::DataSetGridModel::Column GridColumn(const char *field, const char *title, bool editable = false);

// The choices of a list box from an open dataset's rows (shown text, key as
// the item's data), none chosen; an inactive dataset gives no choices.
void FillChoices(QComboBox *box, const platform::db::ClientDataSet &rows, const char *key, const char *name);
// Chooses the item whose key is `key`; none when no item has it.
void ChooseKey(QComboBox *box, const QVariant &key);
// The chosen item's key; null when none is chosen.
QVariant ChosenKey(const QComboBox *box);

namespace platform::db { class Connection; }

// The transaction an editor holds on the main connection from its opening
// to its confirm or cancel (none is started while another is open: that
// one's owner ends it). Rolled back when the editor goes without ending it.
class HeldTransaction
{
public:
    explicit HeldTransaction(platform::db::Connection &db, bool startNow = true);
    ~HeldTransaction();
    HeldTransaction(const HeldTransaction &) = delete;
    HeldTransaction &operator=(const HeldTransaction &) = delete;

    bool Active() const;
    void Start();      // when none is open
    void Commit();     // throws when refused (the transaction stays open)
    void Rollback();

private:
    platform::db::Connection &m_db;
    bool m_own = false;
};

// A number from the database (a NUMERIC comes as platform::db::Numeric) as
// a double, and as the card's text with a decimal comma (empty for NULL).
double NumberOf(const QVariant &value);
QString DecimalText(const QVariant &value);
