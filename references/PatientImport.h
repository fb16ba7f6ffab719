// The patients' workbook import behind "Импорт данных" (TFromImportFM),
// without its window: the 25 patient fields a workbook's columns can fill,
// the links between the two, the conversions of a cell, and the import
// itself into the data module's patient list.
//
// Each imported row is a new patient as the card makes one: its key from
// PATIENT_GEN_ID, IS_DEAD 0 and IS_UPDATE 1. The rows are posted into
// cdsPatient's change log and written after the last one, in one
// transaction that lets any number of rows be refused: the patient list's
// own reconcile handler reports each refused row, the others are kept.
#pragma once

#include "references/ImportData.h"

#include "platform/excel/WorkbookRange.h"
#include "platform/excel/WorkbookReader.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDatamod;
namespace platform::db { class ClientDataSet; }

// --- The conversions of the patient fields (each throws EImportData where
// the value does not convert; the field's default is stored then).

// "М"/"Мужской" and "Ж"/"Женский" in any letter case, blanks around ignored.
QVariant GenderConversion(const platform::excel::CellValue &value, const QVariant &defaultValue);
// A whole number: a number without a fraction, or a text that reads as one.
QVariant WholeNumberConversion(const platform::excel::CellValue &value, const QVariant &defaultValue);
// The code (F_KOD) of the row of `book` (a code-and-name book such as
// cdsNPunkt or cdsStreets) whose name equals the cell's text, ignoring
// case; the text is prepared as the text conversion does and cut to 100.
ImportConversion CodeByNameConversion(const platform::db::ClientDataSet *book);

class PatientImport
{
public:
    explicit PatientImport(TDatamod &dm);
    ~PatientImport();
    PatientImport(const PatientImport &) = delete;
    PatientImport &operator=(const PatientImport &) = delete;

    // The patient fields in the order the destination list shows them.
    static std::vector<TDestData> CreateDestFields(TDatamod &dm);

    // Empties the source and link lists and offers every destination again.
    void Reset();
    // Reset(), then opens the workbook and reads the headings of its one
    // named range. Throws EImportData with the message for the user.
    void Load(const QString &path);
    // Drops the range and closes the workbook (after an error, and when the
    // window goes).
    void Release();

    int RowCount() const { return m_rowCount; }
    int ColumnCount() const { return m_columnCount; }

    const QList<const TSourceData *> &Sources() const { return m_sources; }
    const QList<const TDestData *> &Dests() const { return m_dests; }
    const QList<TLinkData> &Links() const { return m_links; }
    QStringList SourceNames() const;
    QStringList DestCaptions() const;
    QStringList LinkTexts() const;

    // Set by an import, cleared by a load and by a failed import: the lists
    // stay as they are meanwhile.
    bool Imported() const { return m_imported; }
    // Sets the mark ahead of Import (the window freezes its lists first).
    void BeginImport() { m_imported = true; }
    bool RequiredLeft() const;

    // Source and destination by their rows in their lists (-1: none).
    void Link(int source, int dest);
    // Links the source to a field of its own of the same caption, else to
    // none ("(создать)"); such a link is passed over by the import.
    void AddUserField(int source);
    void Unlink(int link);
    void ClearLinks();

    struct Result
    {
        int posted = 0;          // rows posted into the change log
        int refused = 0;         // of those, refused by the database
        QList<int> skippedRows;  // range rows (2 = the first data row) that could not be posted
        int stored() const { return posted - refused; }
    };
    // Appends one patient per data row and writes them; `rowDone` runs after
    // each row (the window steps its progress bar and repaints). A failure of
    // the write as a whole (the connection, say) leaves nothing written,
    // clears the importing mark and escapes as platform::db::Error.
    Result Import(const std::function<void()> &rowDone = {});

private:
    void postRow(int row, const QList<TLinkData> &work);

    TDatamod &m_dm;
    platform::excel::WorkbookReader m_reader;
    platform::excel::WorkbookRange m_range;
    int m_rowCount = 0;
    int m_columnCount = 0;
    bool m_imported = false;

    // Owned pieces; the three lists point into them.
    std::vector<std::unique_ptr<TSourceData>> m_sourcePool;
    std::vector<std::unique_ptr<TDestData>> m_destPool;
    QList<const TSourceData *> m_sources;
    QList<const TDestData *> m_dests;
    QList<TLinkData> m_links;
};
