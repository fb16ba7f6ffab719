// The "Импорт данных" window design: reads the one named range of a
// workbook, offers the captions of its first row as source columns, links
// them to a member's destination fields and writes one row of the target
// dataset per further row. The members (reference, work kinds, drugs) give
// the fields and the per-row details.
//
// Unlike the old design the book is not emptied before the rows are read:
// the members that write the database replace the table in one transaction
// after the rows were read (ReplaceTable), and rows that could not be
// written are reported by number instead of being dropped silently.
#pragma once

#include "references/ImportData.h"
#include "references/ImportWindowLayout.h"

#include "platform/excel/WorkbookRange.h"
#include "platform/excel/WorkbookReader.h"

#include "platform/ui/MessageTypes.h"
#include "platform/ui/kit/Window.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
namespace platform::db { class ClientDataSet; }

class TImportDataFM : public platform::ui::kit::Window, private ImportWindowLayout
{
    Q_OBJECT
public:
    explicit TImportDataFM(QWidget *parent = nullptr);
    ~TImportDataFM() override;

    // Set by the caller before the window is shown.
    platform::db::ClientDataSet *TargetDataSet = nullptr;
    QString TargetTableName;

    // Set when an import ran; the caller reads it after the window closes.
    bool Imported() const { return m_imported; }
    // Range rows (2 = the first data row) that could not be written.
    const QList<int> &SkippedRows() const { return m_skippedRows; }

    // The commands, callable from tests as the buttons call them.
    void LoadSource(const QString &path);  // "..." after the file was chosen
    void acLoadSourceExecute();
    void acLinkExecute();
    void acDeleteExecute();
    void acClearExecute();
    void acAddUserFieldExecute();
    void acImportExecute();
    void UpdateActions() override;

    // For the members and tests: the lists' contents as shown.
    QStringList SourceNames() const;
    QStringList DestCaptions() const;
    QStringList LinkTexts() const;
    // Whether a link writes this destination field.
    bool IsLinked(const QString &fieldName) const;
    // Selects rows of the lists (as a click would).
    void SelectSource(int row);
    void SelectDest(int row);
    void SelectLink(int row);

    // The sentence after an import; the skipped rows follow it.
    static QString SkippedRowsText(const QList<int> &rows);
    // "Данные импортированы успешно!" with the rows skipped: said when the
    // rows are stored (by the window itself, or by the caller of a member
    // that only gathers them).
    platform::ui::Message ImportedBox() const;

protected:
    // The member's destination fields, in its order.
    virtual std::vector<TDestData> CreateDestFields() const = 0;
    // False (after showing its own message) stops the import at its start.
    virtual bool CheckRequiredLinks() { return true; }
    // Appends the row for a range row; errors escape and end the import.
    virtual void AppendRow();
    // Writes one converted value; may throw.
    virtual void WriteField(const TDestData &dest, const QVariant &value);
    // After every field of a row, inside the row's guard.
    virtual void FinishRow() {}
    // Members whose rows are written here replace the table with the
    // dataset's rows; the reference member leaves the writing to its caller.
    virtual bool WritesDatabase() const { return true; }

    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void rebuildDestList();
    void clearLists();
    void handleError(const QString &message);
    void runImport();
    bool ReplaceTable();
    void linkPair(int sourceRow, int destRow);
    void refreshLists();


    platform::excel::WorkbookReader m_reader;
    platform::excel::WorkbookRange m_range;
    int m_rowCount = 0;
    int m_columnCount = 0;

    // Owned pieces; the three lists hold pointers into them.
    std::vector<std::unique_ptr<TSourceData>> m_sourcePool;
    std::vector<std::unique_ptr<TDestData>> m_destPool;
    QList<const TSourceData *> m_sources;
    QList<const TDestData *> m_dests;
    QList<TLinkData> m_links;
    QList<TLinkData> m_work;

    bool m_imported = false;
    bool m_activated = false;
    QList<int> m_skippedRows;
};
