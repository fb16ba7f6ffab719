// The examination protocol's work that needs no window: the new protocol
// workbook, the patient header and the call-card cells, the marker words and
// their fills, the protocol's storage by mode, and the template files.
//
// Layout (SideColumnCount 4): columns 1-4 the side (1 the marker word or a
// thesaurus section code, 2 the section type, 4 the section name), 5.. the
// body; rows 21-90 the accompanying text (the patient header lives there),
// 91-99 the title, 100.. the document.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; class Connection; struct DataPacket; }
namespace platform::sheet { class Workbook; }

namespace reports {

// ---- modes of the editor (ProtocolMode) ------------------------------------
enum ProtocolModes {
    ProtocolVisit = 0, ProtocolTemplate = 1, ProtocolStoreTemplate = 2, ProtocolChooseTemplate = 3,
    ProtocolCallCard = 4, ProtocolService = 5
};
// The mode the editor loads and saves by: 1, 4 and 5 as they are, else 0.
int ProtocolDocumentMode(int mode);
// The speciality code of the ambulance call card's template.
inline constexpr int kCallCardSpeciality = 900;

// ---- the workbook ------------------------------------------------------------
// Lays out a new protocol on the emptied workbook: one sheet, "Times New
// Roman" 10 (character set 204), rows 1-98 and columns 1-3 hidden, the
// layout counts 1 and 1 in A1, the selection at row 99, column 4.
void NewProtocolWorkbook(platform::sheet::Workbook &book);
// Replaces the workbook by a stored block (rows 1-50, columns 1-50 cleared
// first); a null or empty block lays out a new protocol when `newWhenEmpty`.
// False with *error when the block cannot be read (the workbook as it was).
bool ReadProtocolBlock(platform::sheet::Workbook &book, const QByteArray &block, bool newWhenEmpty,
                       QString *error = nullptr);

// ---- markers -----------------------------------------------------------------
QStringList ProtocolMarkers();
// The marker word `text` is (upper-cased, Cyrillic included); empty when none.
QString MarkerOf(const QString &text);
// After an edit of (row, col): a marker word typed there is written upper-case
// into column 1 of the row. True when it was.
bool NormaliseMarker(platform::sheet::Workbook &book, int row, int col);

// ---- the patient header and the call card -----------------------------------
// The texts a control shows by its name (the call window); empty for an
// unknown control.
using ControlText = std::function<QString(const QString &control)>;
// Writes the header into rows 21-47 from the current rows of cdsPatient and
// cdsOurHospitals, the current user and what the main window's card shows
// of the current patient (core/CurrentPatient.h).
void FillPatientHeader(TDatamod &dm, platform::sheet::Workbook &book);
// The call-card cells from the call window's control texts (a check box
// answers "1" when ticked), the current call's number, the patient's names
// and what the card shows of him.
void WriteCallCardCells(TDatamod &dm, platform::sheet::Workbook &book, const ControlText &call,
                        const QVariant &callNumber);

// "ЛС": the prescriptions of the visit's patient on the visit's day by the
// visit's doctor, "MNN, DOSE, LF, SIG" each, joined by "; " and a carriage
// return. A failure ends the list silently with what was gathered.
QString VisitPrescriptions(TDatamod &dm);
// "СОПУТСТВУЮЩИЙ": the visit's diagnoses other than `mainCode`, "CODE - name"
// each on its own line.
QString AccompanyingDiagnoses(TDatamod &dm, const QString &mainCode);

// ---- storage -----------------------------------------------------------------
// Where a document of a mode is stored and what it needs of its opener.
struct ProtocolKeys
{
    int mode = ProtocolVisit;
    int templateId = 0;  // mode 1
    int callId = 0;      // mode 4
    int serviceId = 0;   // mode 5
    int speciality = 0;  // mode 0: PROF
    // The stored block as the window read it (NULL: none stored). A save
    // writes only while the stored one is still this, and then takes the
    // block it wrote as read.
    QVariant read;
};
// Stores the block in one guarded transaction: mode 0 inserts VISIT_EH for the
// current visit of cdsVisit when cdsOneTable holds no row and updates it
// otherwise, then brings cdsOneTable in step. A document another workstation
// changed or deleted since it was read is refused (ProtocolConflictText), the
// stored one kept. Throws on failure (rolled back).
void SaveProtocolBlock(TDatamod &dm, ProtocolKeys &keys, const QByteArray &block);
// "Store as template": the template's block replaced by `block` while it is
// still `read` (what the template list read); refused as SaveProtocolBlock.
void StoreTemplateBlock(platform::db::Connection &db, int templateId, const QByteArray &block, const QVariant &read);
// The refusal of a save of a document of `mode` changed (or deleted, `gone`)
// at another workstation since it was read.
QString ProtocolConflictText(int mode, bool gone);

// ---- template files ----------------------------------------------------------
struct TemplateRow
{
    QVariant id, name, kodPattern, speciality;
    QByteArray blob;
};
inline const QString kAllTemplatesFile = QStringLiteral("Шаблоны документов.bin");
// The folder "Patterns" of the program folder.
QString PatternsFolder();
// The export file of one template: its display name must be a plain file
// name (no folder parts, no ".."); nullopt otherwise.
std::optional<QString> TemplateFilePath(const QString &folder, const QString &displayName);
// Writes the rows as a data packet of the five columns (replacing the file).
// Throws platform::db::Error on failure.
void WriteTemplateFile(const QString &path, const QVector<TemplateRow> &rows);
// Reads a template file; throws platform::db::Error on a damaged file or one
// without the template columns.
QVector<TemplateRow> ReadTemplateFile(const QString &path);
// The template rows of a packet read already; throws as above.
QVector<TemplateRow> TemplateRowsOf(const platform::db::DataPacket &packet);

} // namespace reports
