// The state the period dialog shares with the fund-file writers during one
// run, without widgets: the file's lines and the record's lines with their
// element writers, the record count and the registry total, the own code,
// the print's rows; and the registry number and the file names. "Today"
// and the GUID source are the state's, so that tests fix them; the boxes of
// a run are shown by the dialog's ShowBox.
#pragma once

#include "platform/ui/MessageTypes.h"
#include "platform/xml/XmlText.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDatamod;

namespace periodreports {

// The registry print's rows: named text columns, one row per record begun.
// Unknown fields read as empty and are not written.
class PrintTable
{
public:
    // Made anew with `columns`, empty.
    void Reset(const QStringList &columns);
    // Columns and rows dropped (the table closed).
    void Clear();
    bool IsOpen() const { return !m_columns.isEmpty(); }
    const QStringList &Columns() const { return m_columns; }
    int RowCount() const { return int(m_rows.size()); }
    void AppendRow();
    // A field of the last row.
    void SetField(const QString &field, const QString &value);
    QString Field(int row, const QString &field) const;

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
};

// The thirteen columns an examination run makes its print rows with.
const QStringList &ExamPrintColumns();

using platform::xml::XmlElementLine;
using platform::xml::XmlText;

class PeriodRunState
{
public:
    QStringList FileLines;
    QStringList CaseLines;
    int RecordNumber = 0;
    double RegistryTotal = 0;
    QString OwnMoCode;
    PrintTable PrintRows;

    std::function<QDate()> Today = [] { return QDate::currentDate(); };
    // A GUID in braces, as core's NewGuidString gives it.
    std::function<QString()> GuidSource;
    // The dialog's: shows a run's boxes as they come (without: the log).
    platform::ui::ShowBox ShowBox;
    // The dialog's: shows a run's list (caption, text) in the protocol
    // window (without: nowhere; the run keeps it).
    std::function<void(const QString &caption, const QString &text)> ShowProtocol;

    PeriodRunState();

    // One element line into FileLines; nothing for an empty value.
    void AddXmlElement(const QString &name, const QString &value);
    // Exactly one line into CaseLines: the element, or an empty line for an
    // empty value.
    void AddXmlElementAlways(const QString &name, const QString &value);
    // 36 characters, upper case, no braces; empty when no GUID was made.
    QString NewGuidText() const;
    // A box of the run, through ShowBox; the button pressed.
    platform::ui::MessageButton Tell(const platform::ui::Message &box) const;
    // The federal code of an identity document by its stored name.
    static int DocumentTypeCode(const QString &name);
};

// ---- Registry number and file names ------------------------------------------

// The prefix of an examination registry's file name by kind (3..8), the
// other-territory box, the orphans' item (0 "сироты и ДБПР", 1 "сироты и
// ДНТЖС") and the weekly box; empty for a kind without registry.
QString RegistryPrefix(int kind, bool otherTerritory, int orphanItem, bool weekly);

// "_" + own code + insurer part + "_" + YY MM NN of the period end.
QString RegistryStem(const QString &ownMoCode, const QString &insurer, const QDate &periodEnd, int number);

// The file name without extension: prefix + stem, for kind 12 "r" + the stem
// without its "_".
QString MakeRegistryName(int kind, const QString &prefix, const QString &stem);

// Re-reads the SYSTEM_OPTIONS row, takes the next number of `today`'s month
// after ACC4 and stores it at once. Refused: no number, ACC4 as another
// workstation left it, and the error's text for the caller's box.
struct AdvancedNumber
{
    std::optional<int> number;
    QString error;
};
AdvancedNumber AdvanceRegistryNumber(TDatamod &dm, const QDate &today);

} // namespace periodreports
