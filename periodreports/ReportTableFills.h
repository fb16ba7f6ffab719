// The fills of the open report table that the period dialog runs with
// ReportKind 0: the list of preferential prescriptions (LR1), the generic
// counting fills whose SQL, fields and conditions the table's author wrote
// into the service cells of the sheet (DAYS, INFO, INFF, COL, COLR), and
// the import of employers into the work places (PR). Windowless.
#pragma once

#include "platform/db/Params.h"
#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>

#include <functional>

class TDatamod;
namespace platform::db { class Connection; }
namespace platform::sheet { class Workbook; }

namespace periodreports {

struct TableFillInput
{
    QString code;          // upper-case table code
    int lastHeadRow = 0;
    QDate start, finish;
    QString codeBox;       // the dialog's EditSMO: a district, or PR's code filter
};

class ReportTableFill
{
public:
    ReportTableFill(TDatamod &dm, platform::sheet::Workbook &book, const TableFillInput &input);
    // The generic fills alone (DAYS, INFO, INFF, COL, COLR) over a connection.
    ReportTableFill(platform::db::Connection &db, platform::sheet::Workbook &book, const TableFillInput &input);

    // True when the dialog closes afterwards; false when an SQL error or
    // a refused district leaves it open.
    bool Run();

    std::function<void(int position, int maximum)> Progress;
    // Called between rows of the long fills so that the window repaints.
    std::function<void()> Pump;
    // The window's: shows the fill's boxes as they come (without: the log).
    platform::ui::ShowBox ShowBox;

private:
    struct Band;
    bool fillLr1();
    bool fillDays();
    bool fillInfo();
    bool fillInff();
    bool fillCol();
    bool fillColr();
    bool fillPr();

    QString baseText() const;
    QString columnText(int col) const;
    QString connectorOf(const QString &text) const;
    // The birth-date band of a column; empty when its age cells are blank.
    QString ageBand(int col, const QString &prefix, const QString &field, bool monthForm, bool colLower,
                    platform::db::Params &params);
    QString furtherConditions(int col, const QString &prefix, int nameCol, platform::db::Params &params) const;
    QString district(platform::db::Params &params) const;
    void clearValues(int firstCol, int lastCol, const std::function<bool(int)> &skip = {});
    bool blank(int row, int col) const;
    bool hasFormula(int row, int col) const;
    bool lastSheetMarked(int col) const;
    int bodyLast() const;
    int lastColumn() const;
    void step(int position, int maximum);
    void sqlError(const QString &query, const QString &error, bool withText);
    void tell(const platform::ui::Message &box) const;

    TDatamod *m_dm = nullptr;
    platform::db::Connection &m_db;
    platform::sheet::Workbook &m_book;
    TableFillInput m_in;
};

} // namespace periodreports
